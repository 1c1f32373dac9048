#pragma once

#include "engine/net/remote_validator.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/link_probe_error.h"

#include <QString>

#include <atomic>
#include <expected>
#include <memory>
#include <optional>

struct LinkInfo
{
    QString url; // the final address, after redirects
    QString fileName;
    qint64 fileSize = 0;    // 0 also when the server told no size
    bool sizeKnown = false; // the server told the size (which may be 0: an empty file)
    RemoteValidator validator;
    QByteArray contentEncoding; // the coding the probe's answer named; empty for none
    QByteArray contentType;     // as the server sent it; empty when it sent none
};

// What one request of a probe brought back.
struct LinkProbeAnswer
{
    int status = 0;
    QByteArray reason;
    ResponseHeaders headers;
    bool sawBody = false;
    QString finalUrl;
    bool redirected = false;
};

class LinkProbeRequest;

// The steps of one probe: HEAD, and a GET of the first byte when HEAD is refused or tells an
// empty file. Whoever sends the requests asks for the next one until the probe is done.
class LinkProbe final
{
public:
    LinkProbe(const QString &url, const HeaderList &headers, const QString &fileName,
              const std::optional<QString> &proxy);

    // The request to send now; call only while not done.
    std::expected<std::unique_ptr<LinkProbeRequest>, LinkProbeError>
    nextRequest(const std::atomic_bool *abandon = nullptr) const;
    // Takes the answer of the request last made; the error when the link failed.
    std::expected<void, LinkProbeError> answered(LinkProbeAnswer answer);
    bool isDone() const { return m_step == Step::Done; }
    // What the probe found; call once done.
    std::expected<LinkInfo, LinkProbeError> info() const;

private:
    enum class Step { Head, ConfirmEmpty, GetInstead, Done };

    QString m_url;
    HeaderList m_headers;
    QString m_fileName;
    std::optional<QString> m_proxy;
    Step m_step = Step::Head;
    LinkProbeAnswer m_answer;
    std::optional<qint64> m_size;
};

// Blocks until the server answered: HEAD (or GET of one byte when HEAD is refused),
// following redirects. Setting *abandon makes it give up soon.
// Without a proxy the connection is direct.
std::expected<LinkInfo, LinkProbeError> getLinkInfo(const QString &url, const HeaderList &headers,
                                                    const QString &fileName = QString(),
                                                    const std::optional<QString> &proxy = std::nullopt,
                                                    const std::atomic_bool *abandon = nullptr);
