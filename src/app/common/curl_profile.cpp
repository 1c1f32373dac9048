#include "app/common/curl_profile.h"

#include <algorithm>
#include <mutex>

void ensureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlSlist buildHeaderList(const HeaderList &headers, const QByteArrayList &extraLines)
{
    curl_slist *list = nullptr;
    for (const auto &[name, value] : headers)
        list = curl_slist_append(list, QByteArray(name + ": " + value).constData());
    for (const QByteArray &line : extraLines)
        list = curl_slist_append(list, line.constData());
    return CurlSlist(list);
}

void applyRequestProfile(CURL *easy, const std::optional<QString> &proxy, bool verify,
                         std::chrono::milliseconds timeout, bool followRedirects)
{
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    // The setting alone decides: an empty proxy turns off curl's own reading of http_proxy,
    // ALL_PROXY and the like, and an empty exception list its reading of no_proxy/NO_PROXY,
    // which would otherwise send a chosen proxy's requests direct.
    const QByteArray proxyText = proxy ? proxy->toUtf8() : QByteArray();
    curl_easy_setopt(easy, CURLOPT_PROXY, proxyText.constData());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(timeout.count()));
    const long idleSeconds = std::max<long>(1, long((timeout.count() + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
}
