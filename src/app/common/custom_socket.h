#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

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

    // Listens at once; the outcome is only logged.
    explicit OrbalinSocketServer(QObject *parent = nullptr, quint16 port = defaultPort);
    ~OrbalinSocketServer() override;

    // The one message every client gets, right after it is accepted.
    static QString versionMessage();
    // Web pages may open sockets to the loopback too; only extensions and local programs get in.
    static bool isAllowedOrigin(const QString &origin);
    // The engine speaks http and https only; anything else must never become a task.
    static bool isDownloadableLink(const QString &url);

    // Stops listening and deletes the server and this object on the next event-loop turn.
    void close();

    bool isListening() const;
    quint16 serverPort() const;
    QList<QWebSocket *> connectedClients() const { return clients; }

signals:
    void receiveUrl(const QString &url);

public slots:
    void onNewConnection();
    void onClientDisconnected();
    void processTextMessage(const QString &message);

private:
    void onServerOriginAuthenticationRequired(QWebSocketCorsAuthenticator *authenticator);

    QPointer<QWebSocketServer> server;
    QList<QWebSocket *> clients;
};
