/*
 * Keeps what a test HTTP server serves: an entry per path with content, options, derived headers,
 * an encoded body and counters of faults, GETs and running responses. setFile and setOptions fill
 * the derived parts through describe and encode; hit hands out a copy, while the take and begin
 * methods advance the counters and return the verdict. One mutex guards the entries, the request
 * log and the refused count; the two connection counts are atomics and take no lock.
 */
#include "http_server_state.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMutexLocker>

#include <brotli/encode.h>
#include <zlib.h>

namespace {

// A coding not named here, the empty one included, gives an empty array.
QByteArray encode(const QByteArray &content, const QByteArray &coding)
{
    if (coding == "deflate")
        return qCompress(content).mid(4); // the zlib stream without Qt's length prefix
    if (coding == "gzip" || coding == "raw-deflate") {
        z_stream stream{};
        // Window bits 31 are 15 plus 16, which asks zlib for a gzip wrapper; -15 gives a bare
        // stream without header or checksum.
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, coding == "gzip" ? 31 : -15, 8, Z_DEFAULT_STRATEGY);
        // deflateBound covers the worst case, so the single Z_FINISH call below can complete;
        // total_out then gives the real length.
        QByteArray out(qsizetype(deflateBound(&stream, uLong(content.size()))), Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.constData()));
        stream.avail_in = uInt(content.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        out.truncate(qsizetype(stream.total_out));
        deflateEnd(&stream);
        return out;
    }
    if (coding == "br") {
        size_t size = BrotliEncoderMaxCompressedSize(size_t(content.size()));
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                              size_t(content.size()), reinterpret_cast<const uint8_t *>(content.constData()), &size,
                              reinterpret_cast<uint8_t *>(out.data()));
        out.truncate(qsizetype(size));
        return out;
    }
    return QByteArray();
}

// What a test server says about a content: the ETag and Last-Modified change with it.
void describe(const QByteArray &content, const TestHttpOptions &options, QByteArray &etag, QByteArray &lastModified,
              QByteArray &encoded)
{
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Md5);
    etag = '"' + digest.toHex().left(16) + '"';
    // The first two digest bytes move a fixed base in steps of 256 seconds: bytes 1 and 2 add
    // 65536 + 512, giving 1600066048.
    const qint64 seconds = 1600000000 + qint64(quint8(digest.at(0))) * 65536 + qint64(quint8(digest.at(1))) * 256;
    lastModified =
        QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
    // A bare deflate stream for the forced coding, the zlib one servers rarely send.
    encoded = !options.forceCoding.isEmpty()
                  ? (options.forceCoding == "gzip" || options.forceCoding == "deflate" || options.forceCoding == "br"
                         ? encode(content,
                                  options.forceCoding == "deflate" ? QByteArray("raw-deflate") : options.forceCoding)
                         : content)
                  : encode(content, options.encodeWhenOffered);
}

} // namespace

// Hashing and compressing touch only the local entry, so they run before the lock is taken. An
// entry already at path is replaced whole, and its counters, the active one included, restart at
// zero.
void HttpServerState::setFile(const QString &path, const QByteArray &content, const TestHttpOptions &options)
{
    Entry entry{content, options};
    describe(content, options, entry.etag, entry.lastModified, entry.encoded);
    QMutexLocker lock(&m_mutex);
    m_files.insert(path, entry);
}

bool HttpServerState::setOptions(const QString &path, const TestHttpOptions &options)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    if (it == m_files.end())
        return false;
    // Fresh counters: "fail the first N" counts from the moment the test asks for it.
    // Responses in progress still end.
    const int active = it->active;
    *it = Entry{it->content, options};
    it->active = active;
    describe(it->content, options, it->etag, it->lastModified, it->encoded);
    return true;
}

void HttpServerState::removeFile(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_files.remove(path);
}

std::optional<HttpServerState::Hit> HttpServerState::hit(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    if (it == m_files.end())
        return std::nullopt;
    // A copy, so the caller can use it without the lock while the entry is changed or removed.
    return Hit{it->content, it->options, it->etag, it->lastModified, it->encoded};
}

bool HttpServerState::takeFault(const QString &path, Fault fault)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    if (it == m_files.end())
        return false;
    // A limit of zero or less never runs out, and each call then returns true. With dropCount 2,
    // the first two calls return true and the third false.
    const int limit = fault == Fault::Drop    ? it->options.dropCount
                      : fault == Fault::Short ? it->options.shortCount
                                              : it->options.failCount;
    int &done = fault == Fault::Drop ? it->drops : fault == Fault::Short ? it->shorts : it->fails;
    if (limit > 0 && done >= limit)
        return false;
    ++done;
    // Holds only on the call that uses up the limit; without a limit the content is never
    // replaced.
    if (fault == Fault::Drop && done == limit && !it->options.contentAfterDrops.isEmpty()) {
        // The file is replaced on the server while the last dropped response is on its way.
        it->content = it->options.contentAfterDrops;
        describe(it->content, it->options, it->etag, it->lastModified, it->encoded);
    }
    return true;
}

bool HttpServerState::takeServedGet(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    if (it == m_files.end() || it->options.getsServed < 0)
        return true;
    // The old count is compared: getsServed 2 serves the GETs that find 0 and 1, and 0 serves
    // none.
    return it->gets++ < it->options.getsServed;
}

bool HttpServerState::beginResponse(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    if (it == m_files.end())
        return true;
    if (it->options.maxActive > 0 && it->active >= it->options.maxActive) {
        ++m_refused;
        return false;
    }
    // Counted without a cap too, so that one set later through setOptions sees the responses
    // already running.
    ++it->active;
    return true;
}

void HttpServerState::endResponse(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    // The path may have been removed or set anew since its response began; the check keeps the
    // count from going below zero.
    if (it != m_files.end() && it->active > 0)
        --it->active;
}

int HttpServerState::refusedRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_refused;
}

void HttpServerState::record(const TestHttpRequest &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
}

QList<TestHttpRequest> HttpServerState::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void HttpServerState::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

// The total never goes down, so each connection gets a different number, starting at 1.
int HttpServerState::connectionOpened()
{
    ++m_open;
    return ++m_total;
}

void HttpServerState::connectionClosed()
{
    --m_open;
}

int HttpServerState::openConnections() const
{
    return m_open;
}

int HttpServerState::totalConnections() const
{
    return m_total;
}
