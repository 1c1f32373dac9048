/*
 * Asks the release API for the latest release on a background thread and hands the outcome to
 * listeners as one map through gotResponse. run() builds the address from the API root, fetch()
 * makes a blocking GET with libcurl, and checkLatestRelease() turns the body, the status and the
 * running version into the map. A Transfer on fetch()'s stack is shared with the libcurl
 * callbacks, which collect the body in it and stop the request on an interruption. Failures travel
 * as UpdateCheckError and reach listeners as a map with an ERROR entry, so a failed run emits the
 * signal too.
 */
#include "app/common/get_update_thread.h"

#include "app/common/config.h"
#include "app/common/logger.h"
#include "app/common/update_check.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const char *const USER_AGENT = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                               "Chrome/112.0.0.0 Safari/537.36 Edg/112.0.1722.64";

// A release record is a few kilobytes; anything far larger is not one.
constexpr qsizetype MAX_BODY = 16 * 1024 * 1024;

// Read afresh for each request, so a changed setting applies to the next check. No value means a
// direct connection; text other than Off and Auto is passed to libcurl as the proxy address.
std::optional<QString> updateProxy()
{
    const QString setting = cfg.proxyServer.value().toString();
    if (setting == u"Off"_s)
        return std::nullopt;
    if (setting == u"Auto"_s) {
#ifdef Q_OS_WIN
        return std::nullopt;
#else
        if (!qEnvironmentVariableIsSet("http_proxy"))
            return std::nullopt;
        return qEnvironmentVariable("http_proxy");
#endif
    }
    return setting;
}

struct Transfer
{
    QByteArray body;
    const GetUpdateThread *thread = nullptr;
    bool tooLarge = false;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    // Tested before the append, so the buffer never grows past the limit; a body of exactly
    // MAX_BODY bytes still passes. Returning less than was offered makes libcurl end the transfer
    // with a write error, and the flag tells fetch() why.
    if (transfer->body.size() + qsizetype(bytes) > MAX_BODY) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

// A non-zero result makes libcurl abort, which fetch() then reports like any other failed
// transfer.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Lets the owner's destructor end a slow check at once.
    return static_cast<Transfer *>(user)->thread->isInterruptionRequested() ? 1 : 0;
}

struct EasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};

// GET url; the body, whatever the status. Throws UpdateCheckError ("NetworkError").
QByteArray fetch(const QString &url, const GetUpdateThread *thread, int *status)
{
    // curl_global_init is not thread-safe in every libcurl build, so checks running side by side
    // must not both enter it from here.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        throw UpdateCheckError(u"NetworkError"_s, u"cannot create an HTTP request"_s);
    Transfer transfer;
    transfer.thread = thread;
    char detail[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    const std::optional<QString> proxy = updateProxy();
    // An empty proxy also keeps libcurl from taking one from the environment.
    const QByteArray proxyBytes = proxy ? proxy->toUtf8() : QByteArray("");

    CURL *handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, urlBytes.constData());
    // Both lists are needed: this one covers the first address, the next one the redirects, so a
    // server cannot redirect the request to a file or another scheme.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, USER_AGENT);
    curl_easy_setopt(handle, CURLOPT_PROXY, proxyBytes.constData());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    // No overall limit, but a dead connection must not hold the thread for ever.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    // Together with the next line: a transfer slower than 1 byte per second for 60 seconds is
    // aborted.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
    // Keeps libcurl from using signals for its timeouts, which is not safe in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // The progress callback is not called while NOPROGRESS keeps its default of 1; without this
    // line an interruption would go unnoticed.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(handle);
    // Must come before the result check: libcurl sees just a write error here, which would hide
    // the real reason.
    if (transfer.tooLarge)
        throw UpdateCheckError(u"NetworkError"_s, u"the answer is larger than %1 bytes"_s.arg(MAX_BODY));
    // An HTTP error status such as 404 is not a failure here; it goes to the caller through
    // *status with its body.
    if (result != CURLE_OK) {
        QString message = QString::fromUtf8(curl_easy_strerror(result));
        if (detail[0] != '\0')
            message += u" ("_s + QString::fromUtf8(detail).trimmed() + u')';
        throw UpdateCheckError(u"NetworkError"_s, message);
    }
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    *status = int(code);
    return transfer.body;
}

} // namespace

GetUpdateThread::GetUpdateThread(QObject *parent) : GetUpdateThread(defaultApiRoot(), parent) {}

GetUpdateThread::GetUpdateThread(const QString &apiRoot, QObject *parent) : QThread(parent), m_apiRoot(apiRoot)
{
    setObjectName(u"GetUpdateThread"_s);
}

GetUpdateThread::~GetUpdateThread()
{
    // The request must precede wait(): onProgress polls the flag, and without it the join could
    // last as long as the transfer.
    requestInterruption();
    wait();
}

QString GetUpdateThread::defaultApiRoot()
{
    const QString host = QStringLiteral(ORBALIN_UPDATE_API_HOST);
    return host.contains(u"://"_s) ? host : u"https://"_s + host;
}

QString GetUpdateThread::latestReleaseUrl(const QString &apiRoot)
{
    return apiRoot + u"/repos/"_s + QStringLiteral(ORBALIN_UPDATE_OWNER) + u'/' + QStringLiteral(ORBALIN_UPDATE_REPO)
           + u"/releases/latest"_s;
}

void GetUpdateThread::run()
{
    QVariantMap content;
    try {
        // The inner try gives other exceptions the kind "Error" and lets an UpdateCheckError
        // through unchanged, so the outer handler has one type to deal with.
        try {
            int status = 0;
            const QByteArray body = fetch(latestReleaseUrl(m_apiRoot), this, &status);
            content = checkLatestRelease(body, VERSION, status);
        } catch (const UpdateCheckError &) {
            throw;
        } catch (const std::exception &error) {
            throw UpdateCheckError(u"Error"_s, QString::fromUtf8(error.what()));
        }
    } catch (const UpdateCheckError &error) {
        SPDLOG_ERROR("获取更新失败：{}", error.text());
        content = {{u"ERROR"_s, QString(u"获取更新失败："_s + error.text())}};
    }
    Q_EMIT gotResponse(content);
}
