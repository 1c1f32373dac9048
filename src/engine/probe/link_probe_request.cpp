/*
 * Carries out one probe request on a curl easy handle. The constructor sets the handle up, and the
 * callbacks fill m_answer while curl runs: headers set the status and reason, and the first body
 * data stops the transfer. finish then turns curl's end code into an answer or an error. The
 * handle holds raw pointers into the request object, so that object must stay in place and outlive
 * the transfer.
 */
#include "engine/probe/link_probe_request.h"

#include "engine/probe/link_probe_error.h"

using namespace Qt::StringLiterals;

namespace {

// Gets one header line per call. For "HTTP/1.1 404 Not Found" the second space is at 12 and the
// reason is "Not Found"; "HTTP/2 200" has no second space and gives an empty one. After a redirect
// the later status line overwrites the earlier.
size_t onProbeHeader(char *data, size_t size, size_t count, void *user)
{
    auto *answer = static_cast<LinkProbeAnswer *>(user);
    const QByteArrayView line = QByteArrayView(data, qsizetype(size * count)).trimmed();
    if (const int status = answer->headers.addLine(line); status != 0) {
        answer->status = status;
        const qsizetype second = line.indexOf(' ', line.indexOf(' ') + 1);
        answer->reason = second > 0 ? line.sliced(second + 1).toByteArray() : QByteArray();
    }
    // Any other count would make curl abort the transfer.
    return size * count;
}

size_t onProbeBody(char *, size_t, size_t, void *user)
{
    // The one byte of the fallback GET is not needed: stop here, the headers are in.
    static_cast<LinkProbeAnswer *>(user)->sawBody = true;
    // Taking 0 bytes makes curl end with CURLE_WRITE_ERROR, which finish accepts because sawBody
    // is set.
    return 0;
}

// A non-zero result makes curl abort the transfer, which finish then reports as an error.
int onProbeProgress(void *abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return abandon && static_cast<const std::atomic_bool *>(abandon)->load() ? 1 : 0;
}

} // namespace

std::expected<std::unique_ptr<LinkProbeRequest>, LinkProbeError>
LinkProbeRequest::create(const QString &url, const HeaderList &headers, const std::optional<QString> &proxy,
                         Method method, const std::atomic_bool *abandon)
{
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<LinkProbeRequest> request(new LinkProbeRequest(url, headers, proxy, method, abandon));
    if (!request->m_easy)
        return std::unexpected(LinkProbeError(u"Cannot create an HTTP request"_s));
    return request;
}

LinkProbeRequest::LinkProbeRequest(const QString &url, const HeaderList &headers, const std::optional<QString> &proxy,
                                   Method method, const std::atomic_bool *abandon)
    : m_url(url),
      m_urlBytes(url.toUtf8())
{
    ensureCurlInitialised();
    m_easy.reset(curl_easy_init());
    if (!m_easy)
        return;
    CURL *easy = m_easy.get();
    const bool head = method == Method::Head;
    // A server may ignore the range and send the whole file; onProbeBody then stops it at the
    // first data.
    m_headerList = buildHeaderList(headers, head ? QByteArrayList() : QByteArrayList{"range: bytes=0-0"});
    applyRequestProfile(easy, proxy, std::chrono::seconds(30));
    curl_easy_setopt(easy, CURLOPT_URL, m_urlBytes.constData());
    // curl does not copy this list, so m_headerList has to keep it alive.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onProbeHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &m_answer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onProbeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &m_answer);
    curl_easy_setopt(easy, CURLOPT_NOBODY, head ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    if (abandon) {
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProbeProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, abandon);
        // curl calls no progress function unless this is switched off.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }
}

std::expected<LinkProbeAnswer, LinkProbeError> LinkProbeRequest::perform()
{
    return finish(curl_easy_perform(m_easy.get()));
}

std::expected<LinkProbeAnswer, LinkProbeError> LinkProbeRequest::finish(CURLcode code)
{
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && m_answer.sawBody)) {
        // curl may leave the buffer empty; the general text for the code stands in then.
        const QString detail = m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer)
                                                : QString::fromUtf8(curl_easy_strerror(code));
        LinkProbeError error(u"Request to '%1' failed: %2"_s.arg(m_url, detail));
        // A connection the server reset or closed without an answer: a busy server, not a wrong link.
        if (code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING
            || code == CURLE_PARTIAL_FILE)
            error.worthRetrying(std::nullopt);
        return std::unexpected(error);
    }
    char *effective = nullptr;
    curl_easy_getinfo(m_easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
    long redirects = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_REDIRECT_COUNT, &redirects);
    m_answer.finalUrl = effective ? QString::fromUtf8(effective) : m_url;
    m_answer.redirected = redirects > 0;
    // Moves the answer out, so finish can be called just once per request.
    return std::move(m_answer);
}
