#pragma once

#include "engine/net/curl_profile.h"
#include "engine/net/request_profile.h"
#include "engine/probe/link_probe.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <expected>
#include <memory>
#include <optional>

// One request of a probe, HEAD or a GET of the first byte, as a curl handle: performed where
// it is made (perform) or by whoever drives several at once (handle, then finish).
class LinkProbeRequest final
{
public:
    enum class Method { Head, FirstByte };
    // Setting *abandon makes a performed request give up soon.
    static std::expected<std::unique_ptr<LinkProbeRequest>, LinkProbeError>
    create(const QString &url, const HeaderList &headers, const std::optional<QString> &proxy, Method method,
           const std::atomic_bool *abandon = nullptr);
    Q_DISABLE_COPY_MOVE(LinkProbeRequest)

    CURL *handle() const { return m_easy.get(); }
    // Blocks until the request has ended; the error as finish tells it.
    std::expected<LinkProbeAnswer, LinkProbeError> perform();
    // The answer of a request that ended with code; the error when none came.
    std::expected<LinkProbeAnswer, LinkProbeError> finish(CURLcode code);

private:
    LinkProbeRequest(const QString &url, const HeaderList &headers, const std::optional<QString> &proxy, Method method,
                     const std::atomic_bool *abandon);

    QString m_url;
    QByteArray m_urlBytes;
    CurlEasy m_easy;
    CurlSlist m_headerList;
    LinkProbeAnswer m_answer;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};
