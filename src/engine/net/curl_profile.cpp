/*
 * Sets up curl for the request code: one-time initialisation, the certificates to trust, header
 * lists and the options requests share. The certificate paths are one process-wide pair behind a
 * mutex; they start from the environment and can be replaced. applyRequestProfile hands the pair
 * to a curl handle, while trustedCertificates reports what that handle would end up trusting, so
 * the two must treat empty paths alike.
 */
#include "engine/net/curl_profile.h"

#include <QFile>

#include <algorithm>
#include <mutex>

namespace {

std::mutex trustMutex;

TrustedCertificates &trustPaths()
{
    // The environment is read once, at the first call, so later changes to these variables have no
    // effect.
    static TrustedCertificates paths{qgetenv("SSL_CERT_FILE"), qgetenv("SSL_CERT_DIR")};
    return paths;
}

} // namespace

void setTrustedCertificates(const QString &caFile)
{
    const std::lock_guard lock(trustMutex);
    // Replaces the pair as a whole, so a folder from SSL_CERT_DIR is dropped as well. An empty
    // caFile leaves both empty, which means curl's built-in choice.
    trustPaths() = {QFile::encodeName(caFile), QByteArray()};
}

TrustedCertificates trustedCertificates()
{
    TrustedCertificates trust;
    {
        // Copied under the lock so that file and folder come from the same setting; the curl calls
        // below run without it.
        const std::lock_guard lock(trustMutex);
        trust = trustPaths();
    }
    if (trust.file.isEmpty() && trust.dir.isEmpty()) {
        ensureCurlInitialised();
        CurlEasy easy(curl_easy_init());
        char *file = nullptr;
        char *dir = nullptr;
        curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &file);
        curl_easy_getinfo(easy.get(), CURLINFO_CAPATH, &dir);
        // The texts belong to the handle, so they are copied before easy goes out of scope. A null
        // pointer becomes an empty array.
        trust = {QByteArray(file), QByteArray(dir)};
    } else if (trust.file.isEmpty()) {
        // With only a folder set, applyRequestProfile leaves CURLOPT_CAINFO alone and curl's
        // default bundle stays in force, so it is reported too.
        CurlEasy easy(curl_easy_init());
        char *file = nullptr;
        curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &file);
        trust.file = QByteArray(file);
    }
    return trust;
}

void ensureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlSlist buildHeaderList(const HeaderList &headers, const QByteArrayList &extraLines)
{
    curl_slist *list = nullptr;
    // curl_slist_append copies the line, so the temporary may die right after the call.
    for (const auto &[name, value] : headers)
        list = curl_slist_append(list, QByteArray(name + ": " + value).constData());
    for (const QByteArray &line : extraLines)
        list = curl_slist_append(list, line.constData());
    return CurlSlist(list);
}

void applyRequestProfile(CURL *easy, const std::optional<QString> &proxy, std::chrono::milliseconds timeout)
{
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        // curl copies the texts.
        const std::lock_guard lock(trustMutex);
        const TrustedCertificates &trust = trustPaths();
        if (!trust.file.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, trust.file.constData());
        if (!trust.dir.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAPATH, trust.dir.constData());
    }
    // The setting alone decides: an empty proxy turns off curl's own reading of http_proxy,
    // ALL_PROXY and the like, and an empty exception list its reading of no_proxy/NO_PROXY,
    // which would otherwise send a chosen proxy's requests direct.
    const QByteArray proxyText = proxy ? proxy->toUtf8() : QByteArray();
    curl_easy_setopt(easy, CURLOPT_PROXY, proxyText.constData());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(timeout.count()));
    // Rounded up to whole seconds, as curl takes no finer unit here: 2500 ms gives 3. At least 1,
    // because 0 would turn the idle check off.
    const long idleSeconds = std::max<long>(1, long((timeout.count() + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
}
