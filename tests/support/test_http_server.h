#pragma once

#include "test_http_options.h"
#include "test_http_request.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>

class HttpServerState;
class QTcpServer;

// An HTTP/1.1 server for tests, on its own thread, bound to 127.0.0.1 on a free port. It
// serves in-memory files registered per path and misbehaves per path as TestHttpOptions says.
// Every method may be called from the test thread while the server runs and none of them
// waits for network activity, so QSignalSpy::wait and QTRY_ loops keep running.
//
//   TestHttpServer server;
//   QVERIFY(server.start());
//   server.addFile(u"/a.bin"_s, data, {.dropAfter = 1000, .dropCount = 1});
//   ... server.url(u"/a.bin"_s) ...
//   QCOMPARE(server.requests(u"/a.bin"_s).last().rangeStart, 1000);
class TestHttpServer
{
public:
    using Options = TestHttpOptions;
    using Request = TestHttpRequest;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    bool start();
    // Closes the listener and every connection; also done by the destructor.
    void stop();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path; path may carry a query.
    QUrl url(const QString &path) const;

    // Serves content at path (percent-decoded, without query), replacing what was there.
    void addFile(const QString &path, const QByteArray &content, const Options &options = {});
    // New options for a served path; the path's request and fault counters start again.
    void setOptions(const QString &path, const Options &options);
    void removeFile(const QString &path);

    QList<Request> requests() const;
    QList<Request> requests(const QString &path) const;
    void clearRequests();

    // TCP connections open now, and accepted since start.
    int openConnections() const;
    int totalConnections() const;
    // Requests refused by a path's maxActive cap since start.
    int refusedRequests() const;

private:
    std::shared_ptr<HttpServerState> m_state;
    QThread m_thread;
    QTcpServer *m_listener = nullptr; // lives on m_thread
    quint16 m_port = 0;
};
