#pragma once

#include "app/common/captured_download.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class QWebSocket;
class QWebSocketCorsAuthenticator;
class QWebSocketServer;

// Local WebSocket server the companion browser extension hands its captured downloads to.
class OrbalinSocketServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 14370;
    // Far above any captured-download message; stops a client from filling memory.
    static constexpr qint64 maxMessageSize = 64 * 1024;
    static constexpr int maxClients = 16;
    // A port held by another program is tried again this often, without a word in the log.
    static constexpr std::chrono::milliseconds listenRetryInterval{10000};

    // Listens at once; a port in use is logged once and tried again until it is free.
    explicit OrbalinSocketServer(QObject *parent = nullptr, quint16 port = defaultPort,
                                 std::chrono::milliseconds retryInterval = listenRetryInterval);
    ~OrbalinSocketServer() override;

    // The one message every client gets, right after it is accepted.
    static QString versionMessage();
    // The answer to a captured download: {"type":"ack","id":…,"accepted":…,"reason":"…"}.
    static QString ackMessage(const QJsonValue &id, const CaptureAnswer &answer);
    // Web pages may open sockets to the loopback too; only extensions and local programs get in.
    static bool isAllowedOrigin(const QString &origin);
    // The engine speaks http and https only; anything else must never become a task.
    static bool isDownloadableLink(const QString &url);

    // Tells the client that offered the download whether the program took it.
    void acknowledge(const CapturedDownload &download, const CaptureAnswer &answer);

    // Stops listening and deletes the server and this object on the next event-loop turn.
    void close();

    bool isListening() const;
    quint16 serverPort() const;
    QList<QWebSocket *> connectedClients() const { return clients; }

Q_SIGNALS:
    // Each captured download of any client; answer it with acknowledge().
    void receiveUrl(const CapturedDownload &download);
    // The port was busy and is ours now (true), or the other way round.
    void listeningChanged(bool listening);

public Q_SLOTS:
    void onNewConnection();
    void onClientDisconnected();
    void processTextMessage(const QString &message);

private:
    bool listen();
    void onServerOriginAuthenticationRequired(QWebSocketCorsAuthenticator *authenticator);
    void refuse(QWebSocket *client, const QJsonObject &message, const QString &reason);

    QPointer<QWebSocketServer> server;
    QList<QWebSocket *> clients;
    quint16 m_port;
    QTimer m_retryTimer;
    quint64 m_lastClient = 0;
};
