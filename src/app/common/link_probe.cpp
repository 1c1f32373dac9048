/*
 * Finds out what a link leads to before it is downloaded: final address, size, validator, content
 * coding, type and file name. getLinkInfo() sends a HEAD through probeRequest() and falls back to
 * a GET of one byte when HEAD is refused or reports a length of 0. The libcurl callbacks fill a
 * ProbeResult with the status line and headers, and the body is cut off at its first byte. Size is
 * an optional throughout, so an unknown size stays apart from a true 0. Transport failures and
 * refused statuses leave as LinkProbeError, some marked as worth another try.
 */
#include "app/common/link_probe.h"

#include "app/common/content_decoder.h"
#include "app/common/curl_profile.h"
#include "app/common/file_name_methods.h"
#include "app/common/logger.h"
#include "app/common/response_headers.h"
#include "app/common/safe_file_name.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

struct ProbeResult
{
    int status = 0;
    QByteArray reason;
    ResponseHeaders headers;
    // Set when the body callback ran, which tells our own stop of the transfer from a real write
    // error.
    bool sawBody = false;
    QString finalUrl;
    bool redirected = false;
};

size_t onProbeHeader(char *data, size_t size, size_t count, void *user)
{
    auto *result = static_cast<ProbeResult *>(user);
    const QByteArrayView line = QByteArrayView(data, qsizetype(size * count)).trimmed();
    // A non-zero return marks a status line. After redirects several responses pass through here,
    // and the status and reason of the last one remain.
    if (const int status = result->headers.addLine(line); status != 0) {
        result->status = status;
        // In "HTTP/1.1 404 Not Found" the second space is at 12, so the reason is "Not Found".
        // "HTTP/2 200" has no second space and gives an empty reason.
        const qsizetype second = line.indexOf(' ', line.indexOf(' ') + 1);
        result->reason = second > 0 ? line.sliced(second + 1).toByteArray() : QByteArray();
    }
    return size * count;
}

size_t onProbeBody(char *, size_t, size_t, void *user)
{
    // The one byte of the fallback GET is not needed: stop here, the headers are in.
    static_cast<ProbeResult *>(user)->sawBody = true;
    // Less than the offered size, so libcurl stops with CURLE_WRITE_ERROR; probeRequest() accepts
    // that code when sawBody is set.
    return 0;
}

int onProbeProgress(void *abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return abandon && static_cast<const std::atomic_bool *>(abandon)->load() ? 1 : 0;
}

// One blocking request, with a HEAD or a one-byte GET chosen by useGet. Any HTTP status counts as
// an answer and is left to the caller to judge; just a failure to get one throws.
ProbeResult probeRequest(const QString &url, const HeaderList &headers, bool verify,
                         const std::optional<QString> &proxy, bool followRedirects, bool useGet,
                         const std::atomic_bool *abandon)
{
    ensureCurlInitialised();
    CurlEasy easy(curl_easy_init());
    if (!easy)
        throw LinkProbeError(u"Cannot create an HTTP request"_s);
    ProbeResult result;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    // Bytes 0-0 are the first byte alone. A server that honours the range answers 206 and names
    // the total size in content-range; one that ignores it answers 200 with the full
    // content-length.
    const CurlSlist headerList = buildHeaderList(headers, useGet ? QByteArrayList{"range: bytes=0-0"} : QByteArrayList());
    applyRequestProfile(easy.get(), proxy, verify, std::chrono::seconds(30), followRedirects);
    curl_easy_setopt(easy.get(), CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, onProbeHeader);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &result);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, onProbeBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &result);
    curl_easy_setopt(easy.get(), CURLOPT_NOBODY, useGet ? 0L : 1L);
    // libcurl calls the progress callback only with NOPROGRESS off, so a caller without an abandon
    // flag pays nothing for it.
    if (abandon) {
        curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, onProbeProgress);
        curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, abandon);
        curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(easy.get());
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && result.sawBody)) {
        // The error buffer holds the more exact text when libcurl filled it; otherwise the general
        // text for the code is used.
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
        LinkProbeError error(u"Request to '%1' failed: %2"_s.arg(url, detail));
        // A connection the server reset or closed without an answer: a busy server, not a wrong link.
        if (code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING || code == CURLE_PARTIAL_FILE)
            error.worthRetrying(std::nullopt);
        throw error;
    }
    // libcurl owns this string and frees it with the handle, so it is copied into finalUrl before
    // the handle goes.
    char *effective = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
    long redirects = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_COUNT, &redirects);
    result.finalUrl = effective ? QString::fromUtf8(effective) : url;
    result.redirected = redirects > 0;
    return result;
}

QString statusError(const ProbeResult &result)
{
    const int status = result.status;
    const QString kind = status >= 500 ? u"Server error"_s : status >= 400 ? u"Client error"_s : u"Unexpected status"_s;
    return u"%1 '%2 %3' for url '%4'"_s.arg(kind).arg(status).arg(QString::fromLatin1(result.reason), result.finalUrl);
}

// No value for a missing, malformed or negative number. 0 is a valid result and means an empty
// file, so callers must not treat it as unknown.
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
    // The text after the last slash is parsed: "bytes 0-0/12345" yields 12345, while "*" is no
    // number and yields no value.
    const qsizetype slash = text->lastIndexOf('/');
    return slash < 0 ? std::nullopt : parseSize(text->mid(slash + 1));
}

} // namespace

// A given fileName is used as it is; otherwise one is derived from the answer. Throws when neither
// HEAD nor GET gives a usable status, except for a 416 that tells of an empty file.
LinkInfo getLinkInfo(const QString &url, const HeaderList &headers, const QString &fileName, bool verify,
                     const std::optional<QString> &proxy, bool followRedirects, const std::atomic_bool *abandon)
{
    ProbeResult result = probeRequest(url, headers, verify, proxy, followRedirects, false, abandon);
    std::optional<qint64> size;
    if (result.status >= 200 && result.status < 300) {
        size = parseSize(result.headers.value("content-length"));
        if (size == 0) {
            // Some servers answer every HEAD with a length of 0: a GET tells whether the file is empty.
            SPDLOG_INFO("HEAD {} reports an empty file, confirming with a one-byte GET", url);
            // The answer to this GET decides the size: 206 and 416 tell it in content-range,
            // another 2xx in content-length.
            ProbeResult confirmed = probeRequest(url, headers, verify, proxy, followRedirects, true, abandon);
            if (confirmed.status == 206 || confirmed.status == 416)
                size = totalFromContentRange(confirmed.headers.value("content-range"));
            else if (confirmed.status >= 200 && confirmed.status < 300)
                size = parseSize(confirmed.headers.value("content-length"));
            // A 2xx answer also replaces the HEAD's headers, so validator, type and name come from
            // the GET. After a 416 the HEAD's result stays, as a 416 describes an error and not
            // the file.
            if (confirmed.status >= 200 && confirmed.status < 300)
                result = std::move(confirmed);
            else if (confirmed.status != 416)
                size.reset(); // no answer to trust: read one stream until it ends
        }
    } else {
        // Signed storage links often refuse HEAD but serve GET: ask for the first byte instead.
        SPDLOG_INFO("HEAD {} answered {}, probing with a one-byte GET", url, result.status);
        result = probeRequest(url, headers, verify, proxy, followRedirects, true, abandon);
        if (result.status == 206 || result.status == 416) // 416: no first byte, the file is empty
            size = totalFromContentRange(result.headers.value("content-range"));
        else if (result.status >= 200 && result.status < 300)
            size = parseSize(result.headers.value("content-length"));
        if ((result.status < 200 || result.status >= 300) && size != 0) {
            LinkProbeError error(statusError(result), TaskError::fromHttpStatus(result.status, QString()).kind,
                                 result.status);
            // A server that is busy now says so, often with the time to come back.
            if (result.status == 503 || result.status == 429) {
                // The header may hold seconds or a date, so the current time goes along to turn a
                // date into a wait.
                const std::optional<QByteArray> after = result.headers.value("retry-after");
                error.worthRetrying(after ? parseRetryAfter(*after, QDateTime::currentDateTimeUtc()) : std::nullopt);
            }
            throw error;
        }
    }
    LinkInfo info;
    info.url = result.finalUrl;
    // An unknown size is stored as 0 too; sizeKnown must be asked before 0 is read as an empty
    // file.
    info.fileSize = size.value_or(0);
    info.sizeKnown = size.has_value();
    info.validator = RemoteValidator::fromHeaders(result.headers);
    info.contentEncoding = ContentDecoder::normalised(result.headers.value("content-encoding").value_or(QByteArray()));
    info.contentType = result.headers.value("content-type").value_or(QByteArray());
    if (!fileName.isEmpty()) {
        info.fileName = fileName;
        return info;
    }
    // The name comes from the address as it was written, not as a URL class would rewrite it.
    const QString derived = deriveFileName(result.redirected ? result.finalUrl : url, result.headers);
    // The derived name is chosen by the server or the link, so it passes through this step before
    // it can become part of a path.
    info.fileName = safeDerivedFileName(derived);
    if (info.fileName != derived)
        SPDLOG_WARN("Unsafe file name \"{}\" from {} saved as \"{}\"", derived, info.url, info.fileName);
    return info;
}
