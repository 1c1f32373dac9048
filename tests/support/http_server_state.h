#pragma once

#include "test_http_options.h"
#include "test_http_request.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <optional>

// What the test thread and the server thread share: the served files with their options
// and fault counters, the request log and the connection counts. Every method locks.
class HttpServerState
{
public:
    struct Hit
    {
        QByteArray content;
        TestHttpOptions options;
        QByteArray etag;         // derived from the content
        QByteArray lastModified; // derived from the content
        QByteArray encoded;      // the content in options.encodeWhenOffered's coding
    };
    enum class Fault { Drop, Short, Fail };

    void setFile(const QString &path, const QByteArray &content, const TestHttpOptions &options);
    bool setOptions(const QString &path, const TestHttpOptions &options);
    void removeFile(const QString &path);

    // What is served at path now; nothing when no file is.
    std::optional<Hit> hit(const QString &path);
    // True when the fault still applies to this response, counting it.
    bool takeFault(const QString &path, Fault fault);
    // Counts a GET of path; false when it is beyond the path's getsServed.
    bool takeServedGet(const QString &path);
    // Starts a response of path within its maxActive cap; false (counted as refused) when
    // the cap is reached. Every true is matched by one endResponse.
    bool beginResponse(const QString &path);
    void endResponse(const QString &path);
    int refusedRequests() const;

    void record(const TestHttpRequest &request);
    QList<TestHttpRequest> requests() const;
    void clearRequests();

    int connectionOpened();
    void connectionClosed();
    int openConnections() const;
    int totalConnections() const;

private:
    struct Entry
    {
        QByteArray content;
        TestHttpOptions options;
        QByteArray etag{};
        QByteArray lastModified{};
        QByteArray encoded{};
        int drops = 0;
        int shorts = 0;
        int fails = 0;
        int gets = 0;
        int active = 0;
    };

    mutable QMutex m_mutex;
    QHash<QString, Entry> m_files;
    QList<TestHttpRequest> m_requests;
    std::atomic<int> m_open{0};
    std::atomic<int> m_total{0};
    int m_refused = 0;
};
