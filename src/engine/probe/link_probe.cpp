/*
 * Finds a link's size, name, type and validator with at most two requests. A small state machine
 * does it: a HEAD goes first, and its answer either settles the probe or leads to a one-byte GET,
 * whose answer ends it. nextRequest builds the request for the current step, answered takes the
 * reply and moves the step on, and info turns the kept answer and size into a LinkInfo.
 * getLinkInfo drives these in a blocking loop; another driver must keep the same order.
 */
#include "engine/probe/link_probe.h"

#include "engine/net/content_decoder.h"
#include "engine/net/curl_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe_request.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/log_format.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// A 404 gives "Client error '404 Not Found' for url '...'". Reason and address go in through one
// arg call: with separate calls, a percent sign and digit in the reason could be taken for a
// placeholder.
QString statusError(const LinkProbeAnswer &result)
{
    const int status = result.status;
    const QString kind = status >= 500 ? u"Server error"_s : status >= 400 ? u"Client error"_s : u"Unexpected status"_s;
    return u"%1 '%2 %3' for url '%4'"_s.arg(kind).arg(status).arg(QString::fromLatin1(result.reason), result.finalUrl);
}

// Gives none for a missing, non-numeric, overflowing or negative length, so that a bad header
// reads as an unknown size and not as 0.
std::optional<qint64> parseSize(const std::optional<QByteArray> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

// "bytes 0-0/12345" and "bytes */0" give the total; an unknown one ("*") none.
std::optional<qint64> totalFromContentRange(const std::optional<QByteArray> &text)
{
    if (!text)
        return std::nullopt;
    // In "bytes 0-0/12345" the slash is at index 9, so "12345" is parsed; "*" is no number, and
    // parseSize gives none.
    const qsizetype slash = text->lastIndexOf('/');
    return slash < 0 ? std::nullopt : parseSize(text->mid(slash + 1));
}

} // namespace

LinkProbe::LinkProbe(const QString &url, const HeaderList &headers, const QString &fileName,
                     const std::optional<QString> &proxy)
    : m_url(url),
      m_headers(headers),
      m_fileName(fileName),
      m_proxy(proxy)
{
}

// Changes no state, so asking twice before answered gives the same request again. Done would also
// yield the GET, which is why the caller has to check isDone first.
std::expected<std::unique_ptr<LinkProbeRequest>, LinkProbeError>
LinkProbe::nextRequest(const std::atomic_bool *abandon) const
{
    return LinkProbeRequest::create(m_url, m_headers, m_proxy,
                                    m_step == Step::Head ? LinkProbeRequest::Method::Head
                                                         : LinkProbeRequest::Method::FirstByte,
                                    abandon);
}

std::expected<void, LinkProbeError> LinkProbe::answered(LinkProbeAnswer answer)
{
    switch (m_step) {
    case Step::Head:
        m_answer = std::move(answer);
        // Done is the default; the two cases below that need a GET set another step.
        m_step = Step::Done;
        if (m_answer.status >= 200 && m_answer.status < 300) {
            m_size = parseSize(m_answer.headers.value("content-length"));
            // A missing length compares unequal to 0, so it ends the probe with the size unknown
            // instead of asking again.
            if (m_size == 0) {
                // Some servers answer every HEAD with a length of 0: a GET tells whether the file is empty.
                SPDLOG_INFO("HEAD {} reports an empty file, confirming with a one-byte GET", m_url);
                m_step = Step::ConfirmEmpty;
            }
        } else {
            // Signed storage links often refuse HEAD but serve GET: ask for the first byte instead.
            SPDLOG_INFO("HEAD {} answered {}, probing with a one-byte GET", m_url, m_answer.status);
            m_step = Step::GetInstead;
        }
        return {};
    case Step::ConfirmEmpty:
        m_step = Step::Done;
        if (answer.status == 206 || answer.status == 416)
            m_size = totalFromContentRange(answer.headers.value("content-range"));
        else if (answer.status >= 200 && answer.status < 300)
            m_size = parseSize(answer.headers.value("content-length"));
        // Only a 2xx answer replaces the one from HEAD. After a 416 or another failure the headers
        // of the HEAD are kept, and the probe still succeeds.
        if (answer.status >= 200 && answer.status < 300)
            m_answer = std::move(answer);
        else if (answer.status != 416)
            m_size.reset(); // no answer to trust: read one stream until it ends
        return {};
    case Step::GetInstead: {
        m_step = Step::Done;
        m_answer = std::move(answer);
        const int status = m_answer.status;
        if (status == 206 || status == 416) // 416: no first byte, the file is empty
            m_size = totalFromContentRange(m_answer.headers.value("content-range"));
        else if (status >= 200 && status < 300)
            m_size = parseSize(m_answer.headers.value("content-length"));
        // An empty optional also differs from 0, so a 416 passes only when its content-range gave
        // a total of 0; without that it is a failure like a 404.
        if ((status < 200 || status >= 300) && m_size != 0) {
            LinkProbeError error(statusError(m_answer), TaskError::fromHttpStatus(status, QString()).kind, status);
            // A server that is busy now says so, often with the time to come back.
            if (status == 503 || status == 429) {
                const std::optional<QByteArray> after = m_answer.headers.value("retry-after");
                error.worthRetrying(after ? parseRetryAfter(*after, QDateTime::currentDateTimeUtc()) : std::nullopt);
            }
            return std::unexpected(error);
        }
        return {};
    }
    case Step::Done:
        return {};
    }
    return {};
}

std::expected<LinkInfo, LinkProbeError> LinkProbe::info() const
{
    const LinkProbeAnswer &result = m_answer;
    LinkInfo info;
    info.url = result.finalUrl;
    // An unknown size becomes 0 here, so fileSize means something only together with sizeKnown.
    info.fileSize = m_size.value_or(0);
    info.sizeKnown = m_size.has_value();
    info.validator = RemoteValidator::fromHeaders(result.headers);
    info.contentEncoding = ContentDecoder::normalised(result.headers.value("content-encoding").value_or(QByteArray()));
    info.contentType = result.headers.value("content-type").value_or(QByteArray());
    // A name from the caller is returned unchanged, before any deriving, so a link that yields no
    // name cannot fail the probe then.
    if (!m_fileName.isEmpty()) {
        info.fileName = m_fileName;
        return info;
    }
    // The name comes from the address as it was written, not as a URL class would rewrite it.
    const std::expected<QString, LinkProbeError> derived = deriveFileName(result.redirected ? result.finalUrl : m_url,
                                                                          result.headers);
    if (!derived)
        return std::unexpected(derived.error());
    info.fileName = safeDerivedFileName(*derived);
    if (info.fileName != *derived)
        SPDLOG_WARN("Unsafe file name \"{}\" from {} saved as \"{}\"", *derived, info.url, info.fileName);
    return info;
}

std::expected<LinkInfo, LinkProbeError> getLinkInfo(const QString &url, const HeaderList &headers,
                                                    const QString &fileName, const std::optional<QString> &proxy,
                                                    const std::atomic_bool *abandon)
{
    LinkProbe probe(url, headers, fileName, proxy);
    // Runs once or twice: answered moves Head on to Done or to a GET step, and either GET step on
    // to Done. The request lives for one round.
    while (!probe.isDone()) {
        const std::expected<std::unique_ptr<LinkProbeRequest>, LinkProbeError> request = probe.nextRequest(abandon);
        if (!request)
            return std::unexpected(request.error());
        std::expected<LinkProbeAnswer, LinkProbeError> answer = (*request)->perform();
        if (!answer)
            return std::unexpected(answer.error());
        if (const std::expected<void, LinkProbeError> step = probe.answered(std::move(*answer)); !step)
            return std::unexpected(step.error());
    }
    return probe.info();
}
