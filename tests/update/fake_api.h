/*
 * Serves HTTP inside the test's own thread. The constructor listens on loopback, each accepted
 * socket feeds onReadyRead, and that gathers bytes until a request head is complete, records it
 * and answers from the public fields. The fields are read when a request arrives, so set them
 * before the client starts. Since the sockets need the event loop, a test has to keep events
 * turning while it waits.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

// A stand-in for the release API on 127.0.0.1: answers every request with one
// status and body (or a redirect) and keeps the request heads it saw.
class FakeApi : public QObject
{
public:
    int status = 200;
    QByteArray body;
    QByteArray redirectFrom; // a path answered with 302 to redirectTo
    QByteArray redirectTo;
    bool silent = false; // keep every connection open without an answer
    QList<QByteArray> requests;

    FakeApi()
    {
        // Port 0 lets the system pick a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString root() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

private:
    QTcpServer m_server;

    void onReadyRead(QTcpSocket *socket)
    {
        // A head may come in pieces, so the part read so far stays on its own socket.
        QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        socket->setProperty("head", head);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        head.truncate(end);
        socket->setProperty("head", QByteArray());
        requests.append(head);
        if (silent)
            return;
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.value(1);
        QByteArray answer;
        // Matching the end of the path spares the test the full prefix. The redirect target must
        // not end the same way, or the client would go in circles.
        if (!redirectFrom.isEmpty() && target.endsWith(redirectFrom)) {
            answer = "HTTP/1.1 302 Found\r\nLocation: " + redirectTo
                     + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            answer = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: application/json\r\n"
                     + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }
        socket->write(answer);
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};
