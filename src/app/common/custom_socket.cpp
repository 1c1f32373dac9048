/*
 * Runs a WebSocket server on the loopback address that takes download links from a browser
 * extension. A connection passes the origin check and the client limit, then gets the version
 * message and joins the client list. Each text message is parsed and checked, and a good link
 * leaves as receiveUrl. The answer comes back later through acknowledge(), matched to its client
 * by serial number and to its message by id.
 */
#include "app/common/custom_socket.h"

#include "app/common/config.h"
#include "app/common/log_text.h"
#include "app/common/logger.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr char peerProperty[] = "orbalinPeer";
// Downloads carry this serial rather than a socket pointer, since the client may be gone before
// its answer is ready.
constexpr char serialProperty[] = "orbalinClient";

QString jsonText(const QJsonValue &value)
{
    // A one-element array is the shortest way to get QJson's serialisation of a lone value.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets: ["x"] is five characters, and the middle three are the quoted
    // x.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Valid JSON that is a lone value ("5", "null") rather than text that is no JSON at all.
bool isBareJsonValue(const QString &message)
{
    QJsonParseError error;
    // "5" becomes [5], one element; "1,2" gives two and empty text none, so neither counts as a
    // lone value.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + message.toUtf8() + "]", &error);
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1;
}

} // namespace

OrbalinSocketServer::OrbalinSocketServer(QObject *parent, quint16 port, std::chrono::milliseconds retryInterval)
    : QObject(parent), m_port(port)
{
    // Owned like this object, by the same parent; the destructor cleans up when there is none.
    server = new QWebSocketServer(u"Orbalin Socket Server"_s, QWebSocketServer::NonSecureMode, parent);
    server->setMaxPendingConnections(maxClients);
    // Without this connection the server would accept every origin.
    connect(server, &QWebSocketServer::originAuthenticationRequired, this,
            &OrbalinSocketServer::onServerOriginAuthenticationRequired);

    m_retryTimer.setInterval(retryInterval);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        // Reached only after the first listen() in the constructor failed. When that one succeeds
        // no signal goes out, and isListening() tells the caller.
        if (listen()) {
            m_retryTimer.stop();
            Q_EMIT listeningChanged(true);
        }
    });
    if (!listen()) {
        SPDLOG_ERROR("Failed to listen on ws://127.0.0.1:{}: {}; trying again every {} s", port,
                     server->errorString(), std::chrono::duration_cast<std::chrono::seconds>(retryInterval).count());
        m_retryTimer.start();
    }

    connect(server, &QWebSocketServer::newConnection, this, &OrbalinSocketServer::onNewConnection);
    clients.clear();
}

OrbalinSocketServer::~OrbalinSocketServer()
{
    if (server && !server->parent())
        delete server;
}

bool OrbalinSocketServer::listen()
{
    // Only programs on this machine can connect. With port 0 the system picks a free one, which
    // serverPort() then reports.
    if (!server->listen(QHostAddress::LocalHost, m_port))
        return false;
    SPDLOG_INFO("Server started on ws://{}:{}", server->serverAddress().toString(), server->serverPort());
    return true;
}

QString OrbalinSocketServer::versionMessage()
{
    // The text is put together by hand, so each value goes through jsonText() for its quotes and
    // escapes.
    return u"{\"type\": \"version\", \"ClientVersion\": "_s % jsonText(VERSION)
        % u", \"LatestExtensionVersion\": "_s % jsonText(LATEST_EXTENSION_VERSION) % u"}"_s;
}

QString OrbalinSocketServer::ackMessage(const QJsonValue &id, const CaptureAnswer &answer)
{
    // An accepted download with id 7 gives
    // {"type":"ack","id":7,"accepted":true,"reason":"probed"}. The size and validator in the
    // answer are not sent.
    return u"{\"type\":\"ack\",\"id\":"_s % jsonText(id) % u",\"accepted\":"_s
        % (answer.accepted ? u"true"_s : u"false"_s) % u",\"reason\":"_s % jsonText(answer.reason) % u"}"_s;
}

bool OrbalinSocketServer::isAllowedOrigin(const QString &origin)
{
    // Browsers send an origin with each WebSocket handshake, so an empty one comes from another
    // kind of program.
    if (origin.isEmpty())
        return true;
    static const QString extensionScheme = u"chrome-extension://"_s;
    // The bare scheme with nothing after it is refused.
    return origin.startsWith(extensionScheme, Qt::CaseInsensitive) && origin.size() > extensionScheme.size();
}

bool OrbalinSocketServer::isDownloadableLink(const QString &url)
{
    // Blanks and control characters are never part of a link the browser sends; they would only
    // turn up in log lines and request lines.
    if (std::any_of(url.cbegin(), url.cend(), [](QChar c) { return c.unicode() <= 0x20 || (!c.isPrint() && !c.isSurrogate()); }))
        return false;
    const QUrl link(url, QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    return link.isValid() && (scheme == "http"_L1 || scheme == "https"_L1) && !link.host().isEmpty();
}

void OrbalinSocketServer::acknowledge(const CapturedDownload &download, const CaptureAnswer &answer)
{
    // If the client has left in the meantime, nothing matches and the answer is dropped.
    for (QWebSocket *client : std::as_const(clients)) {
        if (client->property(serialProperty).toULongLong() == download.client) {
            client->sendTextMessage(ackMessage(download.id, answer));
            return;
        }
    }
}

void OrbalinSocketServer::close()
{
    // Stopped first, or a tick before the deferred deletion could start the server listening
    // again.
    m_retryTimer.stop();
    if (server) {
        server->close();
        server->deleteLater();
    }
    // Deletion waits for the event loop, so close() may be called from a slot that this object's
    // own signal started.
    deleteLater();
}

bool OrbalinSocketServer::isListening() const
{
    return server && server->isListening();
}

quint16 OrbalinSocketServer::serverPort() const
{
    return server ? server->serverPort() : 0;
}

void OrbalinSocketServer::onServerOriginAuthenticationRequired(QWebSocketCorsAuthenticator *authenticator)
{
    const bool allowed = isAllowedOrigin(authenticator->origin());
    authenticator->setAllowed(allowed);
    if (!allowed)
        SPDLOG_WARN("Refused WebSocket connection from origin {}", logText(authenticator->origin()));
}

void OrbalinSocketServer::onNewConnection()
{
    QWebSocket *client = server->nextPendingConnection();
    if (!client)
        return;
    // Kept for the disconnection line: a closed socket no longer knows its peer.
    const QString peer = client->peerAddress().toString() % u':' % QString::number(client->peerPort());
    client->setProperty(peerProperty, peer);
    SPDLOG_DEBUG("New client connected: {}", peer);

    // A refused socket never enters the client list and has no message handler; it deletes itself
    // once the connection is closed.
    if (clients.size() >= maxClients) {
        SPDLOG_WARN("Refused client {}: already {} clients connected", peer, clients.size());
        connect(client, &QWebSocket::disconnected, client, &QObject::deleteLater);
        client->close(QWebSocketProtocol::CloseCodePolicyViolated, u"Too many clients"_s);
        return;
    }

    // The socket arrives as a child of the server; from here on it belongs to this object.
    client->setParent(this);
    // Counted up before use, so each accepted client gets a number of its own and a late answer
    // cannot reach a newer client.
    client->setProperty(serialProperty, ++m_lastClient);
    client->setMaxAllowedIncomingMessageSize(maxMessageSize);
    // Both limits are needed, because one message may be spread over several frames. Going over
    // closes the connection with the code that onClientDisconnected() reports.
    client->setMaxAllowedIncomingFrameSize(maxMessageSize);
    connect(client, &QWebSocket::textMessageReceived, this, &OrbalinSocketServer::processTextMessage);
    connect(client, &QWebSocket::disconnected, this, &OrbalinSocketServer::onClientDisconnected);
    client->sendTextMessage(versionMessage());
    clients.append(client);
}

void OrbalinSocketServer::onClientDisconnected()
{
    auto *client = qobject_cast<QWebSocket *>(sender());
    // Removing the socket doubles as a check that it was an accepted client, so each one is
    // handled here once.
    if (!client || !clients.removeOne(client))
        return;
    const QString peer = client->property(peerProperty).toString();
    if (client->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        SPDLOG_WARN("Closed client {}: message larger than {} bytes", peer, maxMessageSize);
    SPDLOG_DEBUG("Client disconnected: {}", peer);
    // This slot runs inside the socket's own signal, so deleting it at once would destroy an
    // object still in use.
    client->deleteLater();
}

void OrbalinSocketServer::refuse(QWebSocket *client, const QJsonObject &message, const QString &reason)
{
    // Only what looks like a captured download can be matched by the extension.
    if (client && message.contains("id"_L1))
        client->sendTextMessage(ackMessage(message.value("id"_L1), CaptureAnswer{false, reason}));
}

void OrbalinSocketServer::processTextMessage(const QString &message)
{
    auto *client = qobject_cast<QWebSocket *>(sender());
    // Declared outside the try block so that the handler below can still read the id. If parsing
    // gave no object it stays empty, and refuse() sends nothing.
    QJsonObject object;
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &parseError);
        // Broken text is logged and dropped here. A lone value such as 5 goes on to the object
        // test and is reported there instead.
        if (parseError.error != QJsonParseError::NoError && !isBareJsonValue(message)) {
            SPDLOG_ERROR("Failed to decode JSON message");
            return;
        }
        if (!document.isObject())
            throw std::runtime_error("the message is not a JSON object");

        object = document.object();
        // Heartbeats return before the log line, which keeps the log free of them.
        if (object.value("type"_L1) == "heartbeat"_L1)
            return;

        const QJsonObject shown = CapturedDownload::redacted(object);
        // The text is logged as received unless masking changed it; then the masked object is
        // written out instead.
        SPDLOG_DEBUG("Received message: {}",
                     logText(shown == object ? message
                                             : QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact))));
        if (!object.contains("url"_L1)) {
            SPDLOG_ERROR("Received message does not contain 'url'");
            refuse(client, object, u"no url"_s);
            return;
        }
        const QJsonValue url = object.value("url"_L1);
        // Thrown rather than handled here, so that the handler below both logs it and answers the
        // client.
        if (!url.isString())
            throw std::runtime_error("'url' is not a string");
        if (!isDownloadableLink(url.toString())) {
            SPDLOG_WARN("Dropped link that is not http or https: {}", logText(url.toString()));
            refuse(client, object, u"not an http or https link"_s);
            return;
        }
        CapturedDownload download = CapturedDownload::fromMessage(object, url.toString());
        download.client = client ? client->property(serialProperty).toULongLong() : 0;
        // No acknowledgement is sent at this point; acknowledge() does that once there is an
        // answer.
        Q_EMIT receiveUrl(download);
    } catch (const std::exception &error) {
        SPDLOG_ERROR("Error processing message: {}", error.what());
        refuse(client, object, QString::fromUtf8(error.what()));
    }
}
