#pragma once

#include "core/browser/captured_download.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>

class QWebSocket;
class QWebSocketCorsAuthenticator;
class QWebSocketServer;

// Local WebSocket server the companion browser extension hands its captured downloads to. It
// listens on both loopback addresses, lets in only the extension's own origin, and gives nothing
// to a client, and takes nothing from it, before both have proven the pairing secret.
class BrowserSocketServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 14370;
    // Far above any captured-download message; stops a client from filling memory.
    static constexpr qint64 maxMessageSize = 64 * 1024;
    // Paired clients; a new one beyond takes the place of the one quiet the longest.
    static constexpr int maxClients = 16;
    // Clients still pairing; beyond, new connections are closed at once.
    static constexpr int maxPairingClients = 32;
    // A port held by another program is tried again this often, without a word in the log.
    static constexpr std::chrono::milliseconds listenRetryInterval{10000};
    // How long a client has to prove the secret.
    static constexpr std::chrono::milliseconds pairingTimeout{5000};
    // An offer older than this is refused: the extension, which waits a little longer for an
    // answer, may already have handed the download back to the browser.
    static constexpr std::chrono::milliseconds maxOfferAge{10000};
    // A paired client that sends nothing, not even its heartbeat (every 5 s), for this long is closed.
    static constexpr std::chrono::milliseconds idleTimeout{30000};

    // Listens at once; a port in use is logged once and tried again until it is free. An empty
    // secret pairs no one.
    explicit BrowserSocketServer(const QByteArray &secret, QObject *parent = nullptr, quint16 port = defaultPort,
                                 std::chrono::milliseconds retryInterval = listenRetryInterval);
    ~BrowserSocketServer() override;

    // The one message every client gets, right after it has proven the secret.
    static QString versionMessage();
    // The answer to a captured download: {"type":"ack","id":…,"accepted":…,"reason":"…"}.
    static QString ackMessage(const QJsonValue &id, const CaptureAnswer &answer);
    // Only the extension's own origins, exactly as the browser writes them: web pages and other
    // extensions may open sockets to the loopback too, and a local program sends none.
    static bool isAllowedOrigin(const QString &origin, const QStringList &extensionIds);
    // The engine speaks http and https only; anything else must never become a task.
    static bool isDownloadableLink(const QString &url);

    // The extension IDs let in: the built-in one unless set otherwise.
    void setExtensionIds(const QStringList &ids);
    QStringList extensionIds() const { return m_extensionIds; }
    void setTimeouts(std::chrono::milliseconds pairing, std::chrono::milliseconds idle);

    // Tells the client that offered the download whether the program took it.
    void acknowledge(const CapturedDownload &download, const CaptureAnswer &answer);

    // Stops listening and deletes the server and this object on the next event-loop turn.
    void close();

    bool isListening() const;
    quint16 serverPort() const;
    // The paired clients.
    QList<QWebSocket *> connectedClients() const { return clients; }
    int pairingClientCount() const { return int(m_pairing.size()); }

Q_SIGNALS:
    // Each captured download of a paired client; answer it with acknowledge().
    void receiveUrl(const CapturedDownload &download);
    // The port was busy and is ours now (true), or the other way round.
    void listeningChanged(bool listening);

public Q_SLOTS:
    void onNewConnection();
    void onClientDisconnected();
    void processTextMessage(const QString &message);

private:
    struct Pairing
    {
        QByteArray serverChallenge; // empty until the client's hello
        QByteArray clientChallenge;
    };

    bool listen();
    void onServerOriginAuthenticationRequired(QWebSocketCorsAuthenticator *authenticator);
    void refuse(QWebSocket *client, const QJsonObject &message, const QString &reason);
    void pair(QWebSocket *client, const QString &message);
    void admit(QWebSocket *client);
    void dropClient(QWebSocket *client, const char *why);
    void touch(QWebSocket *client);

    QByteArray m_secret;
    QStringList m_extensionIds;
    QSet<QString> m_refusedOrigins; // told in the log already
    // 127.0.0.1 and [::1], on one port.
    QList<QPointer<QWebSocketServer>> m_servers;
    QList<QWebSocket *> clients;
    QHash<QWebSocket *, Pairing> m_pairing;
    quint16 m_port;
    QString m_listenError;
    QTimer m_retryTimer;
    quint64 m_lastClient = 0;
    std::chrono::milliseconds m_pairingTimeout = pairingTimeout;
    std::chrono::milliseconds m_idleTimeout = idleTimeout;
    QElapsedTimer m_clock;
};
