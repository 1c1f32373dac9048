#include "app/common/custom_socket.h"

#include "app/common/config.h"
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

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr char peerProperty[] = "orbalinPeer";

QString jsonText(const QString &value)
{
    // A one-element array is the shortest way to get QJson's string escaping.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

OrbalinSocketServer::OrbalinSocketServer(QObject *parent, quint16 port)
    : QObject(parent)
{
    // Owned like this object, by the same parent; the destructor cleans up when there is none.
    server = new QWebSocketServer(u"Orbalin Socket Server"_s, QWebSocketServer::NonSecureMode, parent);
    server->setMaxPendingConnections(maxClients);
    connect(server, &QWebSocketServer::originAuthenticationRequired, this,
            &OrbalinSocketServer::onServerOriginAuthenticationRequired);

    if (server->listen(QHostAddress::LocalHost, port)) {
        SPDLOG_INFO("Server started on ws://{}:{}", server->serverAddress().toString(), server->serverPort());
    } else {
        SPDLOG_ERROR("Failed to listen on ws://127.0.0.1:{}: {}", port, server->errorString());
    }

    connect(server, &QWebSocketServer::newConnection, this, &OrbalinSocketServer::onNewConnection);
    clients.clear();
}

OrbalinSocketServer::~OrbalinSocketServer()
{
    if (server && !server->parent())
        delete server;
}

QString OrbalinSocketServer::versionMessage()
{
    return u"{\"type\": \"version\", \"ClientVersion\": "_s % jsonText(VERSION)
        % u", \"LatestExtensionVersion\": "_s % jsonText(LATEST_EXTENSION_VERSION) % u"}"_s;
}

bool OrbalinSocketServer::isAllowedOrigin(const QString &origin)
{
    if (origin.isEmpty())
        return true;
    static const QString extensionScheme = u"chrome-extension://"_s;
    return origin.startsWith(extensionScheme, Qt::CaseInsensitive) && origin.size() > extensionScheme.size();
}

bool OrbalinSocketServer::isDownloadableLink(const QString &url)
{
    const QUrl link(url, QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    return link.isValid() && (scheme == "http"_L1 || scheme == "https"_L1) && !link.host().isEmpty();
}

void OrbalinSocketServer::close()
{
    if (server) {
        server->close();
        server->deleteLater();
    }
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
        SPDLOG_WARN("Refused WebSocket connection from origin {}", authenticator->origin());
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

    if (clients.size() >= maxClients) {
        SPDLOG_WARN("Refused client {}: already {} clients connected", peer, clients.size());
        connect(client, &QWebSocket::disconnected, client, &QObject::deleteLater);
        client->close(QWebSocketProtocol::CloseCodePolicyViolated, u"Too many clients"_s);
        return;
    }

    client->setParent(this);
    client->setMaxAllowedIncomingMessageSize(maxMessageSize);
    client->setMaxAllowedIncomingFrameSize(maxMessageSize);
    connect(client, &QWebSocket::textMessageReceived, this, &OrbalinSocketServer::processTextMessage);
    connect(client, &QWebSocket::disconnected, this, &OrbalinSocketServer::onClientDisconnected);
    client->sendTextMessage(versionMessage());
    clients.append(client);
}

void OrbalinSocketServer::onClientDisconnected()
{
    auto *client = qobject_cast<QWebSocket *>(sender());
    if (!client || !clients.removeOne(client))
        return;
    const QString peer = client->property(peerProperty).toString();
    if (client->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        SPDLOG_WARN("Closed client {}: message larger than {} bytes", peer, maxMessageSize);
    SPDLOG_DEBUG("Client disconnected: {}", peer);
    client->deleteLater();
}

void OrbalinSocketServer::processTextMessage(const QString &message)
{
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            SPDLOG_ERROR("Failed to decode JSON message");
            return;
        }
        if (!document.isObject())
            throw std::runtime_error("the message is not a JSON object");

        const QJsonObject object = document.object();
        if (object.value("type"_L1) == "heartbeat"_L1)
            return;

        SPDLOG_DEBUG("Received message: {}", message);
        if (!object.contains("url"_L1)) {
            SPDLOG_ERROR("Received message does not contain 'url'");
            return;
        }
        const QJsonValue url = object.value("url"_L1);
        if (!url.isString())
            throw std::runtime_error("'url' is not a string");
        if (!isDownloadableLink(url.toString())) {
            SPDLOG_WARN("Dropped link that is not http or https: {}", url.toString());
            return;
        }
        emit receiveUrl(url.toString());
    } catch (const std::exception &error) {
        SPDLOG_ERROR("Error processing message: {}", error.what());
    }
}
