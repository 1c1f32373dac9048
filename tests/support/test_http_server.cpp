/*
 * Runs an HTTP server on a thread of its own, where the listener and its connections live, while
 * the test thread reaches the files, options and request log through a state object that both
 * sides share. Starting moves the listener to that thread and waits until it listens; stopping
 * ends the thread, which takes the listener with it.
 */
#include "test_http_server.h"

#include "http_connection.h"
#include "http_server_state.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

TestHttpServer::TestHttpServer() : m_state(std::make_shared<HttpServerState>())
{
    m_thread.setObjectName(u"TestHttpServer"_s);
}

TestHttpServer::~TestHttpServer()
{
    stop();
}

bool TestHttpServer::start()
{
    if (m_listener)
        return true;
    m_thread.start();
    m_listener = new QTcpServer;
    // An engine opens up to 256 connections at once; a short backlog would cost SYN retries.
    m_listener->setListenBacklogSize(1024);
    // Moved before it listens, so the listening socket is set up on the thread whose event loop
    // serves it.
    m_listener->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_listener, &QObject::deleteLater);
    QTcpServer *listener = m_listener;
    std::shared_ptr<HttpServerState> state = m_state;
    QObject::connect(listener, &QTcpServer::newConnection, listener, [listener, state] {
        while (QTcpSocket *socket = listener->nextPendingConnection())
            new HttpConnection(socket, state, listener);
    });
    bool listening = false;
    // Blocks until listen() has run on m_thread, so the port read below is settled. The call needs
    // that thread's event loop, and made from m_thread itself it would deadlock.
    QMetaObject::invokeMethod(
        listener, [listener] { return listener->listen(QHostAddress::LocalHost, 0); }, Qt::BlockingQueuedConnection,
        &listening);
    if (!listening) {
        stop();
        return false;
    }
    m_port = listener->serverPort();
    return true;
}

void TestHttpServer::stop()
{
    if (!m_thread.isRunning())
        return;
    // The listener and its connections are deleted on their own thread as it finishes.
    m_thread.quit();
    m_thread.wait();
    m_listener = nullptr;
    m_port = 0;
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(u"http://127.0.0.1:"_s + QString::number(m_port) + path);
}

void TestHttpServer::addFile(const QString &path, const QByteArray &content, const Options &options)
{
    m_state->setFile(path, content, options);
}

void TestHttpServer::setOptions(const QString &path, const Options &options)
{
    const bool known = m_state->setOptions(path, options);
    // The options of an unknown path are dropped. Builds without assertions don't stop here, and
    // there known would otherwise go unused.
    Q_ASSERT_X(known, "TestHttpServer::setOptions", "path not served; addFile first");
    Q_UNUSED(known);
}

void TestHttpServer::removeFile(const QString &path)
{
    m_state->removeFile(path);
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    return m_state->requests();
}

QList<TestHttpServer::Request> TestHttpServer::requests(const QString &path) const
{
    QList<Request> result;
    for (const Request &r : m_state->requests()) {
        // The log holds decoded paths without a query, so "/a.bin?x=1" as path finds nothing.
        if (r.path == path)
            result.append(r);
    }
    return result;
}

void TestHttpServer::clearRequests()
{
    m_state->clearRequests();
}

int TestHttpServer::openConnections() const
{
    return m_state->openConnections();
}

int TestHttpServer::totalConnections() const
{
    return m_state->totalConnections();
}

int TestHttpServer::refusedRequests() const
{
    return m_state->refusedRequests();
}
