/*
 * Serves one client connection of the test HTTP server, with the misbehaviour that tests configure
 * per path. Arriving bytes collect in a buffer; a complete request is cut off, looked up and
 * recorded in the shared server state, then answered at once or after a delay. The answer fixes
 * the head and the span of the body, and a pump writes that span as the throttle and the socket's
 * queue allow. When it is done the connection closes or turns to the next buffered request, so one
 * response runs at a time.
 */
#include "http_connection.h"

#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

namespace {

using Header = QPair<QByteArray, QByteArray>;

constexpr qint64 kMaxHeadSize = 64 * 1024;
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kMaxQueued = 256 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// "bytes=a-b" or "bytes=a-"; anything else (suffix, several ranges) counts as no range.
void parseRange(const QByteArray &value, qint64 &start, qint64 &end)
{
    // -1 in both means no range. They are set again only after the last check, so an early return
    // leaves no half-read range; an open end such as "bytes=100-" gives 100 and -1.
    start = end = -1;
    const QByteArray v = value.trimmed();
    if (!v.startsWith("bytes=") || v.contains(','))
        return;
    const QByteArray bounds = v.mid(6).trimmed();
    const qsizetype dash = bounds.indexOf('-');
    if (dash <= 0)
        return;
    bool ok = false;
    const qint64 a = bounds.left(dash).trimmed().toLongLong(&ok);
    if (!ok || a < 0)
        return;
    const QByteArray rest = bounds.mid(dash + 1).trimmed();
    qint64 b = -1;
    if (!rest.isEmpty()) {
        b = rest.toLongLong(&ok);
        if (!ok || b < a)
            return;
    }
    start = a;
    end = b;
}

// True when an Accept-Encoding value lists the coding (q=0 aside).
bool offers(const QByteArray &acceptEncoding, const QByteArray &coding)
{
    for (const QByteArray &item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        if (parts.first().trimmed().toLower() == coding && !item.contains("q=0"))
            return true;
    }
    return false;
}

// Replaces the first header of that name, whatever its case, so a configured value takes the place
// of a built one instead of being sent beside it.
void setHeader(QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append(Header{name, value});
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, std::shared_ptr<HttpServerState> state, QObject *parent)
    : QObject(parent),
      m_socket(socket),
      m_state(std::move(state))
{
    m_socket->setParent(this);
    m_id = m_state->connectionOpened();
    m_delayTimer.setSingleShot(true);
    m_throttleTimer.setInterval(10);
    connectSignalToSlot();
    // Bytes that came before readyRead was connected bring no signal of their own, so they are
    // read here.
    if (m_socket->bytesAvailable() > 0)
        onSocketReadyRead();
}

// Runs after a disconnect or while the connection is still open. The socket is cut off first
// because, as a child, it is destroyed later and must not call into this object; m_closing keeps
// the state from counting the close twice.
HttpConnection::~HttpConnection()
{
    endCountedResponse();
    disconnect(m_socket, nullptr, this, nullptr);
    if (!m_closing)
        m_state->connectionClosed();
}

void HttpConnection::connectSignalToSlot()
{
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onSocketReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onSocketBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::onSocketDisconnected);
    connect(&m_delayTimer, &QTimer::timeout, this, &HttpConnection::onDelayTimerTimeout);
    connect(&m_throttleTimer, &QTimer::timeout, this, &HttpConnection::onThrottleTimerTimeout);
}

void HttpConnection::onSocketReadyRead()
{
    m_buffer += m_socket->readAll();
    processBuffer();
}

void HttpConnection::onSocketBytesWritten()
{
    // While the delay runs there is no response yet, and pump() would find nothing left to send
    // and finish one that never began.
    if (m_busy && !m_delayTimer.isActive())
        pump();
}

void HttpConnection::onSocketDisconnected()
{
    if (m_closing)
        return;
    m_closing = true;
    m_delayTimer.stop();
    m_throttleTimer.stop();
    endCountedResponse();
    m_state->connectionClosed();
    deleteLater();
}

void HttpConnection::onDelayTimerTimeout()
{
    answer();
}

void HttpConnection::onThrottleTimerTimeout()
{
    pump();
}

// Takes one complete request out of the buffer. What follows it stays there until finishResponse()
// calls again, so pipelined requests are answered in order.
void HttpConnection::processBuffer()
{
    if (m_busy || m_closing)
        return;
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (m_buffer.size() > kMaxHeadSize) {
            m_busy = true;
            m_closeAfter = true;
            m_announceClose = true;
            sendSimple(400);
        }
        return;
    }
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    TestHttpRequest request;
    request.connection = m_id;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    const QByteArray version = first.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        auto it = request.headers.find(name);
        if (it == request.headers.end())
            request.headers.insert(name, value);
        else
            *it += ", " + value;
    }
    const qint64 bodyLength = request.header("content-length").toLongLong();
    // Nothing has been removed yet, so the next bytes parse the head again. With headEnd 100 and a
    // body of 20, 124 bytes are needed, the 4 being the line ends that close the head.
    if (m_buffer.size() < headEnd + 4 + bodyLength)
        return; // a request body still on its way; it is read and discarded
    m_buffer.remove(0, headEnd + 4 + bodyLength);

    // Absolute form (as sent to a proxy) is served like origin form.
    QByteArray pathPart = request.target;
    if (pathPart.startsWith("http://") || pathPart.startsWith("https://")) {
        // Skips the "//" so that the slash found is the path's; a target with a host and no path
        // becomes "/".
        const qsizetype slash = pathPart.indexOf('/', pathPart.indexOf("//") + 2);
        pathPart = slash < 0 ? QByteArray("/") : pathPart.mid(slash);
    }
    const qsizetype query = pathPart.indexOf('?');
    if (query >= 0)
        pathPart.truncate(query);
    request.path = QUrl::fromPercentEncoding(pathPart);
    if (request.headers.contains("range"))
        parseRange(request.header("range"), request.rangeStart, request.rangeEnd);

    m_request = request;
    m_clientWantsClose = request.header("connection").toLower().contains("close") || version == "HTTP/1.0";
    m_busy = true;
    m_closeAfter = m_clientWantsClose;
    m_announceClose = m_clientWantsClose;
    m_hit = m_state->hit(request.path);
    // Recorded before the delay, so a test can see a request that has no answer yet.
    m_state->record(request);
    if (m_hit && m_hit->options.delayMs > 0)
        m_delayTimer.start(m_hit->options.delayMs);
    else
        answer();
}

// Goes through the configured behaviours in a fixed order and the first that applies answers:
// unknown path, response cap, failure, redirect, HEAD status, wrong method, used-up GETs. What
// remains is served as the whole body or a part of it.
void HttpConnection::answer()
{
    if (!m_hit) {
        sendSimple(404);
        return;
    }
    const TestHttpOptions &o = m_hit->options;
    const bool head = m_request.method == "HEAD";
    if (!m_state->beginResponse(m_request.path)) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!o.capRetryAfter.isEmpty())
            headers.append(Header{"Retry-After", o.capRetryAfter});
        // Refused responses leave m_countedPath empty, so they are not counted out later. With no
        // capStatus the client gets a close without an answer.
        if (o.capStatus != 0) {
            sendSimple(o.capStatus, headers);
        } else {
            m_socket->disconnectFromHost();
        }
        return;
    }
    m_countedPath = m_request.path;
    if (o.failCount > 0 && (o.failMethod.isEmpty() || o.failMethod == m_request.method)
        && m_state->takeFault(m_request.path, HttpServerState::Fault::Fail)) {
        sendSimple(o.failStatus);
        return;
    }
    if (o.redirectStatus != 0) {
        sendSimple(o.redirectStatus, {{"Location", o.location}});
        return;
    }
    if (head && o.headStatus != 0) {
        sendSimple(o.headStatus);
        return;
    }
    if (!head && m_request.method != "GET") {
        sendSimple(405, {{"Allow", "GET, HEAD"}});
        return;
    }
    if (!head && !m_state->takeServedGet(m_request.path)) {
        sendSimple(o.goneStatus);
        return;
    }

    // The representation: the content, or its coding when the client offers that coding.
    const bool forced = !o.forceCoding.isEmpty() && !head;
    const bool encoded = forced
                         || (!o.encodeWhenOffered.isEmpty()
                             && offers(m_request.header("accept-encoding"), o.encodeWhenOffered));
    const QByteArray &body = encoded ? m_hit->encoded : m_hit->content;
    const qint64 size = body.size();
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!o.noContentType)
        headers.append(Header{"Content-Type", "application/octet-stream"});
    if (encoded)
        headers.append(Header{"Content-Encoding", forced ? o.forceCoding : o.encodeWhenOffered});
    const QByteArray etag = o.weakEtag ? "W/" + m_hit->etag : m_hit->etag;
    if (!o.noEtag)
        headers.append(Header{"ETag", etag});
    if (!o.noLastModified)
        headers.append(Header{"Last-Modified", m_hit->lastModified});
    int status = 200;
    qint64 from = 0;
    qint64 to = size;  // exclusive
    qint64 limit = -1; // body bytes actually sent; -1 = all
    bool length = true;
    // If-Range: the part only while the file is the one the client names, else all of it.
    const QByteArray ifRange = m_request.header("if-range");
    // Without If-Range a part is allowed. A weak tag never matches, so a client that sends one
    // gets the whole file with 200.
    const bool sameFile = ifRange.isEmpty() || (!o.noEtag && !o.weakEtag && ifRange == etag)
                          || (!o.noLastModified && ifRange == m_hit->lastModified);

    if (o.omitContentLength || forced) {
        // Without a length the end of the body is known only by the close, so the connection can't
        // be kept.
        length = false;
        m_closeAfter = true;
        m_announceClose = true;
    } else if (m_request.hasRange() && !o.ignoreRange && sameFile) {
        // Also catches an empty body, where each start is past the end; below, size - 1 is
        // therefore at least 0, as std::clamp needs.
        if (m_request.rangeStart >= size) {
            sendSimple(416, {{"Content-Range", "bytes */" + QByteArray::number(size)}});
            return;
        }
        // Both ends are inclusive here. With size 1000, "bytes=100-" and a partialMax of 50,
        // askedEnd goes from 999 to 149.
        qint64 askedEnd = m_request.rangeEnd < 0 ? size - 1 : std::min(m_request.rangeEnd, size - 1);
        if (o.partialMax > 0)
            askedEnd = std::min(askedEnd, m_request.rangeStart + o.partialMax - 1);
        // A shifted answer keeps the asked length and labels its real start honestly.
        from = std::clamp(m_request.rangeStart + o.rangeShift, qint64(0), size - 1);
        // The end is exclusive. For bytes 100-199 of 1000 with a shift of 10, from is 110 and to
        // is 210, labelled 110-209; near the end of the file the part gets shorter.
        to = std::min(size, from + askedEnd - m_request.rangeStart + 1);
        status = 206;
        headers.append(Header{"Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to - 1)
                                                   + '/' + QByteArray::number(size)});
        if (o.shortBy > 0 && !head && m_state->takeFault(m_request.path, HttpServerState::Fault::Short)) {
            // Content-Length still states the full part, so 100 bytes with a shortBy of 30 send 70
            // and then close. m_announceClose stays as it was, so the head gives no hint of it.
            limit = std::max(qint64(0), to - from - o.shortBy);
            m_closeAfter = true;
        }
    }
    if (!o.ignoreRange && !o.omitContentLength && !forced)
        headers.append(Header{"Accept-Ranges", "bytes"});
    if (length)
        headers.append(Header{"Content-Length", QByteArray::number(head && o.headSaysEmpty ? 0 : to - from)});
    // Applied after the built headers so that a test can override them; Connection is added later,
    // in sendHead().
    for (const auto &h : o.headers)
        setHeader(headers, h.first, h.second);
    if (o.dropAfter >= 0 && !head && m_state->takeFault(m_request.path, HttpServerState::Fault::Drop)) {
        limit = limit < 0 ? o.dropAfter : std::min(limit, o.dropAfter);
        m_closeAfter = true;
    }

    sendHead(status, headers);
    m_content = body;
    m_pos = from;
    m_end = head ? from : from + (limit < 0 ? to - from : std::min(limit, to - from));
    // A stall shortens the span and keeps pump() from finishing, so the connection stays busy
    // until it is closed. It applies only when bytes would be left over.
    m_stalled = !head && o.stallAfter >= 0 && o.stallAfter < m_end - from;
    if (m_stalled)
        m_end = from + o.stallAfter;
    m_rate = o.throttle;
    m_sent = 0;
    m_clock.start();
    if (m_rate > 0)
        m_throttleTimer.start();
    pump();
}

void HttpConnection::sendSimple(int status, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QList<QPair<QByteArray, QByteArray>> all = headers;
    const QByteArray body = m_request.method == "HEAD" || status < 200 || status == 304
                                ? QByteArray()
                                : "status " + QByteArray::number(status) + '\n';
    all.append(Header{"Content-Type", "text/plain"});
    all.append(Header{"Content-Length", QByteArray::number(m_request.method == "HEAD" ? 0 : body.size())});
    if (m_hit) {
        for (const auto &h : m_hit->options.headers)
            setHeader(all, h.first, h.second);
    }
    sendHead(status, all);
    m_content = body;
    m_pos = 0;
    m_end = body.size();
    m_rate = 0;
    pump();
}

void HttpConnection::sendHead(int status, QList<QPair<QByteArray, QByteArray>> headers)
{
    if (m_announceClose)
        headers.append(Header{"Connection", "close"});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Server: orbalin-test\r\n";
    for (const auto &h : headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    m_socket->write(head);
}

void HttpConnection::pump()
{
    if (!m_busy || m_closing)
        return;
    while (m_pos < m_end) {
        qint64 n = std::min(kChunk, m_end - m_pos);
        if (m_rate > 0) {
            // The budget is averaged from the start of the body: at 262144 bytes/s, 10 ms allow
            // 2621 bytes, and with 2000 sent 621 remain.
            const qint64 allowed = m_rate * m_clock.elapsed() / 1000 - m_sent;
            n = std::min(n, allowed);
            if (n <= 0)
                return; // the throttle timer comes back
        } else if (m_socket->bytesToWrite() >= kMaxQueued) {
            return; // bytesWritten comes back
        }
        const qint64 written = m_socket->write(m_content.constData() + m_pos, n);
        if (written <= 0)
            return;
        m_pos += written;
        m_sent += written;
    }
    if (!m_stalled)
        finishResponse();
}

void HttpConnection::endCountedResponse()
{
    if (m_countedPath.isEmpty())
        return;
    m_state->endResponse(m_countedPath);
    // Clearing the path makes further calls do nothing, so finish, disconnect and destruction may
    // each call this.
    m_countedPath.clear();
}

void HttpConnection::finishResponse()
{
    endCountedResponse();
    m_throttleTimer.stop();
    m_content.clear();
    m_hit.reset();
    m_busy = false;
    // The flag goes back to true so that requests still in the buffer are not answered on a
    // closing connection.
    if (m_closeAfter) {
        // Everything queued is still sent before the FIN.
        m_busy = true;
        m_socket->disconnectFromHost();
        return;
    }
    // A request already in the buffer brings no new readyRead, so it has to be picked up here.
    processBuffer();
}
