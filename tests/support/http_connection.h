#pragma once

#include "http_server_state.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class QTcpSocket;

// One accepted TCP connection of the test server: reads requests one after another
// (keep-alive), answers each as its path's options say, and deletes itself once closed.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    HttpConnection(QTcpSocket *socket, std::shared_ptr<HttpServerState> state, QObject *parent);
    ~HttpConnection() override;

private:
    void connectSignalToSlot();
    void onSocketReadyRead();
    void onSocketBytesWritten();
    void onSocketDisconnected();
    void onDelayTimerTimeout();
    void onThrottleTimerTimeout();

    void processBuffer();
    void answer();
    void sendSimple(int status, const QList<QPair<QByteArray, QByteArray>> &headers = {});
    void sendHead(int status, QList<QPair<QByteArray, QByteArray>> headers);
    void pump();
    void finishResponse();
    void endCountedResponse();

    QTcpSocket *m_socket;
    std::shared_ptr<HttpServerState> m_state;
    int m_id;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_closing = false;

    // The request being answered.
    TestHttpRequest m_request;
    bool m_clientWantsClose = false;
    std::optional<HttpServerState::Hit> m_hit;
    QString m_countedPath; // the response counts against its path's cap until it ends

    // The body being sent: content[m_pos, m_end), closing the connection after it if asked.
    QByteArray m_content;
    qint64 m_pos = 0;
    qint64 m_end = 0;
    bool m_closeAfter = false;
    bool m_stalled = false; // the rest of the body never comes
    bool m_announceClose = false;
    qint64 m_rate = 0;
    qint64 m_sent = 0;
    QElapsedTimer m_clock;
    QTimer m_delayTimer;
    QTimer m_throttleTimer;
};
