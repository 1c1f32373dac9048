/*
 * Asks the release API for the latest release on a worker thread and reports one result by signal.
 * run builds the address, fetch performs a blocking curl GET, and checkLatestRelease judges the
 * body together with the HTTP status. The two curl callbacks share one Transfer on fetch's stack:
 * onBody fills it, and onProgress uses its thread pointer to see an interruption request.
 * Transport failures, oversized answers and standard exceptions become an UpdateCheckError, so
 * receivers handle a single result type.
 */
#include "core/update/get_update_thread.h"

#include "core/logging/logger.h"
#include "core/settings/config.h"
#include "core/settings/proxy_setting.h"
#include "core/update/update_check.h"
#include "engine/net/curl_profile.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/readable_size.h"

#include <curl/curl.h>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Only the user-agent of the shared profile: the release API needs no more.
QByteArray userAgent()
{
    for (const auto &[name, value] : Headers) {
        if (name == "user-agent")
            return value;
    }
    return {};
}

// A release record is a few kilobytes; anything far larger is not one.
constexpr qsizetype MAX_BODY = 16 * 1024 * 1024;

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
    // Tested before the append, so body never grows beyond MAX_BODY, 16777216 bytes; an answer of
    // exactly that size still passes. Returning 0 for a non-empty block makes curl stop with a
    // write error.
    if (transfer->body.size() + qsizetype(bytes) > MAX_BODY) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

// A non-zero return makes curl abort the transfer, which curl_easy_perform then reports as an
// error.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Lets the owner's destructor end a slow check at once.
    return static_cast<Transfer *>(user)->thread->isInterruptionRequested() ? 1 : 0;
}

// What the user is told when no answer came.
QString transferFailureText(CURLcode code)
{
    // Only the wording for the user is chosen here; the technical text is built in fetch. An abort
    // by onProgress falls under default.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return u"无法连接到更新服务器，请检查网络连接或代理设置"_s;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return u"无法与更新服务器建立安全连接"_s;
    default:
        return u"与更新服务器的连接出错"_s;
    }
}

// What a GET brought back: the body, whatever the status.
struct Fetched
{
    QByteArray body;
    int status = 0;
};

// GET url; a Network error when no answer came.
std::expected<Fetched, UpdateCheckError> fetch(const QString &url, const GetUpdateThread *thread)
{
    ensureCurlInitialised();
    const CurlEasy easy(curl_easy_init());
    if (!easy)
        return std::unexpected(UpdateCheckError{UpdateCheckError::Kind::Network, u"cannot create an HTTP request"_s,
                                                u"无法发出更新查询"_s});
    Transfer transfer;
    transfer.thread = thread;
    char detail[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray agent = userAgent();

    CURL *handle = easy.get();
    // The proxy is resolved at every check; verified certificates; no overall limit,
    // but a dead connection must not hold the thread for ever.
    applyRequestProfile(handle, getProxy(), std::chrono::seconds(30));
    curl_easy_setopt(handle, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // curl calls the progress function only with NOPROGRESS set to 0; without this line an
    // interruption request would go unseen during the transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(handle);
    // Looked at before result: the stop in onBody also makes result an error, and the user would
    // be told of a connection problem instead.
    if (transfer.tooLarge)
        return std::unexpected(UpdateCheckError{UpdateCheckError::Kind::Json,
                                                u"the answer is larger than %1 bytes"_s.arg(MAX_BODY),
                                                u"更新服务器的回答无法识别"_s});
    if (result != CURLE_OK) {
        QString message = QString::fromUtf8(curl_easy_strerror(result));
        if (detail[0] != '\0')
            message += u" ("_s + QString::fromUtf8(detail).trimmed() + u')';
        return std::unexpected(UpdateCheckError{UpdateCheckError::Kind::Network, message, transferFailureText(result)});
    }
    // curl writes a long through this pointer, so the variable must not be an int.
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return Fetched{transfer.body, int(code)};
}

} // namespace

GetUpdateThread::GetUpdateThread(QObject *parent) : GetUpdateThread(defaultApiRoot(), parent)
{
}

GetUpdateThread::GetUpdateThread(const QString &apiRoot, QObject *parent) : QThread(parent), m_apiRoot(apiRoot)
{
    // gotResponse is emitted on the worker thread, so receivers living elsewhere get it queued,
    // which needs the argument type registered.
    qRegisterMetaType<UpdateCheckResult>();
    setObjectName(u"GetUpdateThread"_s);
}

GetUpdateThread::~GetUpdateThread()
{
    // A QThread must not be destroyed while running. The request makes onProgress end a transfer,
    // and wait() then blocks until run has returned.
    requestInterruption();
    wait();
}

QString GetUpdateThread::defaultApiRoot()
{
    const QString host = QStringLiteral(ORBALIN_UPDATE_API_HOST);
    // A bare host gets https; a value that already names a scheme is used unchanged.
    return host.contains(u"://"_s) ? host : u"https://"_s + host;
}

QString GetUpdateThread::latestReleaseUrl(const QString &apiRoot)
{
    return apiRoot + u"/repos/"_s + QStringLiteral(ORBALIN_UPDATE_OWNER) + u'/' + QStringLiteral(ORBALIN_UPDATE_REPO)
           + u"/releases/latest"_s;
}

void GetUpdateThread::run()
{
    UpdateCheckResult result;
    // Qt and the standard library may still throw (out of memory): the check fails then, the
    // program carries on.
    try {
        const std::expected<Fetched, UpdateCheckError> fetched = fetch(latestReleaseUrl(m_apiRoot), this);
        result = fetched ? checkLatestRelease(fetched->body, VERSION, fetched->status)
                         : UpdateCheckResult(std::unexpected(fetched.error()));
    } catch (const std::exception &error) {
        result = std::unexpected(UpdateCheckError{UpdateCheckError::Kind::Unexpected, QString::fromUtf8(error.what()),
                                                  u"检查更新时出现意外错误"_s});
    }
    if (!result)
        SPDLOG_ERROR("获取更新失败：{}", result.error().text());
    // Reached on success, on error and after a caught exception, so the receiver gets an answer in
    // each of these cases.
    Q_EMIT gotResponse(result);
}
