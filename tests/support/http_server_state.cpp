#include "http_server_state.h"

#include <QMutexLocker>

void HttpServerState::setFile(const QString& path, const QByteArray& content, const TestHttpOptions& options)
{
    QMutexLocker lock(&m_mutex);
    m_files.insert(path, Entry{content, options});
}

bool HttpServerState::setOptions(const QString& path, const TestHttpOptions& options)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    if (it == m_files.end())
        return false;
    // Fresh counters: "fail the first N" counts from the moment the test asks for it.
    // Responses in progress still end.
    *it = Entry{it->content, options, 0, 0, 0, it->active};
    return true;
}

void HttpServerState::removeFile(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_files.remove(path);
}

std::optional<HttpServerState::Hit> HttpServerState::hit(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    if (it == m_files.end())
        return std::nullopt;
    return Hit{it->content, it->options, ++it->hits};
}

bool HttpServerState::takeFault(const QString& path, Fault fault)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    if (it == m_files.end())
        return false;
    const int limit = fault == Fault::Drop ? it->options.dropCount : it->options.shortCount;
    int& done = fault == Fault::Drop ? it->drops : it->shorts;
    if (limit > 0 && done >= limit)
        return false;
    ++done;
    return true;
}

bool HttpServerState::beginResponse(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    if (it == m_files.end())
        return true;
    if (it->options.maxActive > 0 && it->active >= it->options.maxActive) {
        ++m_refused;
        return false;
    }
    ++it->active;
    return true;
}

void HttpServerState::endResponse(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_files.find(path);
    if (it != m_files.end() && it->active > 0)
        --it->active;
}

int HttpServerState::refusedRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_refused;
}

void HttpServerState::record(const TestHttpRequest& request)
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
