/*
 * Serves the browser extension over WebSocket on the loopback interface, with an IPv4 and an IPv6
 * server on the same port. A connection first passes an origin check, then waits in m_pairing
 * until both ends have proven that they know the shared secret; admit() moves it to clients. From
 * then on its messages are parsed, and a usable link leaves through receiveUrl. The answer comes
 * back through acknowledge(), which finds the client by its serial number. One timer per client
 * limits first the pairing and then the silence, and another repeats listen() while the port is
 * taken.
 */
#include "core/browser/browser_socket_server.h"

#include "core/browser/pairing_secret.h"
#include "core/logging/log_text.h"
#include "core/logging/logger.h"
#include "core/settings/config.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Facts about a client are kept as properties on its socket, so they need no table of their own
// and vanish with it.
constexpr char peerProperty[] = "orbalinPeer";
constexpr char serialProperty[] = "orbalinClient";
constexpr char activeProperty[] = "orbalinLastActive";
constexpr char deadlineName[] = "orbalinDeadline";

// The brackets keep the colons of an IPv6 address apart from the one before the port.
QString addressText(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']' : address.toString();
}

// A machine without an IPv6 loopback has nothing there for another program to take either.
bool hasIpv6Loopback()
{
    // Port 0 asks for any free port, so a port in use cannot make this fail.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

// A missing member, one that is not a string and malformed Base64 all come back empty. pair()
// needs no separate error path for them: its length check or proof comparison decides.
QByteArray base64Member(const QJsonObject &object, QLatin1StringView name)
{
    const QJsonValue value = object.value(name);
    if (!value.isString())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QString jsonText(const QJsonValue &value)
{
    // A one-element array is the shortest way to get QJson's serialisation of a lone value.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets: [5] becomes 5, and a string keeps its quotes and escapes.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Valid JSON that is a lone value ("5", "null") rather than text that is no JSON at all.
bool isBareJsonValue(const QString &message)
{
    QJsonParseError error;
    // The text 5 becomes [5], with one element. The text 1,2 also turns into a valid array, but
    // with two elements, so the size check is needed to turn it down.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + message.toUtf8() + "]", &error);
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1;
}

} // namespace

BrowserSocketServer::BrowserSocketServer(const QByteArray &secret, QObject *parent, quint16 port,
                                         std::chrono::milliseconds retryInterval)
    : QObject(parent),
      m_secret(secret),
      m_extensionIds{EXTENSION_ID},
      m_port(port)
{
    m_clock.start();
    // Owned like this object, by the same parent; the destructor cleans up when there is none.
    for (int i = 0; i < 2; ++i) {
        auto *server = new QWebSocketServer(u"Orbalin Socket Server"_s, QWebSocketServer::NonSecureMode, parent);
        server->setMaxPendingConnections(maxPairingClients);
        connect(server, &QWebSocketServer::originAuthenticationRequired, this,
                &BrowserSocketServer::onServerOriginAuthenticationRequired);
        connect(server, &QWebSocketServer::newConnection, this, &BrowserSocketServer::onNewConnection);
        m_servers.append(server);
    }

    m_retryTimer.setInterval(retryInterval);
    // Only a later success is announced. One in the constructor comes before a caller can connect
    // to the signal, so the caller has to ask isListening().
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (listen()) {
            m_retryTimer.stop();
            Q_EMIT listeningChanged(true);
        }
    });
    if (!listen()) {
        SPDLOG_ERROR("Failed to listen on ws://127.0.0.1:{}: {}; trying again every {} s", port, m_listenError,
                     std::chrono::duration_cast<std::chrono::seconds>(retryInterval).count());
        m_retryTimer.start();
    }
    clients.clear();
}

BrowserSocketServer::~BrowserSocketServer()
{
    // The pointers are guarded because a parent may already have deleted the servers. Those that
    // still have a parent are left to it, or they would be deleted twice.
    for (const QPointer<QWebSocketServer> &server : std::as_const(m_servers)) {
        if (server && !server->parent())
            delete server;
    }
}

// Succeeds only when the port is held on both loopback addresses, or on IPv4 alone where the
// machine has no IPv6 loopback. The IPv6 server takes its port from v4->serverPort() and not from
// m_port, because with m_port 0 the system picks the number. When IPv6 fails, IPv4 is closed
// again, so the next try starts with neither server listening.
bool BrowserSocketServer::listen()
{
    QWebSocketServer *v4 = m_servers[0];
    QWebSocketServer *v6 = m_servers[1];
    if (!v4->listen(QHostAddress::LocalHost, m_port)) {
        m_listenError = v4->errorString();
        return false;
    }
    // The same port on the IPv6 loopback, so that no other program answers there in our place.
    if (!v6->listen(QHostAddress::LocalHostIPv6, v4->serverPort()) && hasIpv6Loopback()) {
        m_listenError = u"[::1]: "_s + v6->errorString();
        v4->close();
        return false;
    }
    for (QWebSocketServer *server : {v4, v6}) {
        if (server->isListening())
            SPDLOG_INFO("Server started on ws://{}:{}", addressText(server->serverAddress()), server->serverPort());
    }
    return true;
}

QString BrowserSocketServer::versionMessage()
{
    return u"{\"type\": \"version\", \"ClientVersion\": "_s % jsonText(VERSION) % u", \"LatestExtensionVersion\": "_s
           % jsonText(LATEST_EXTENSION_VERSION) % u"}"_s;
}

// The id goes back as the JSON value it arrived as: the number 7 stays 7 and the string "7" keeps
// its quotes, so the extension can match it with its own.
QString BrowserSocketServer::ackMessage(const QJsonValue &id, const CaptureAnswer &answer)
{
    return u"{\"type\":\"ack\",\"id\":"_s % jsonText(id) % u",\"accepted\":"_s
           % (answer.accepted ? u"true"_s : u"false"_s) % u",\"reason\":"_s % jsonText(answer.reason) % u"}"_s;
}

bool BrowserSocketServer::isAllowedOrigin(const QString &origin, const QStringList &extensionIds)
{
    static const QString extensionScheme = u"chrome-extension://"_s;
    if (!origin.startsWith(extensionScheme))
        return false;
    const QString id = origin.mid(extensionScheme.size());
    // The id must match in full; an origin that merely begins with a listed id is refused.
    return !id.isEmpty() && extensionIds.contains(id);
}

// Takes effect at the next handshake. Clients already connected stay, since the origin is checked
// only then.
void BrowserSocketServer::setExtensionIds(const QStringList &ids)
{
    m_extensionIds = ids;
}

// The values are read when a client's timer is started, so a running timer keeps its old length
// until touch() restarts it.
void BrowserSocketServer::setTimeouts(std::chrono::milliseconds pairing, std::chrono::milliseconds idle)
{
    m_pairingTimeout = pairing;
    m_idleTimeout = idle;
}

bool BrowserSocketServer::isDownloadableLink(const QString &url)
{
    // Blanks and control characters are never part of a link the browser sends; they would only
    // turn up in log lines and request lines.
    if (std::any_of(url.cbegin(), url.cend(),
                    [](QChar c) { return c.unicode() <= 0x20 || (!c.isPrint() && !c.isSurrogate()); }))
        return false;
    // Strict mode makes QUrl reject malformed text instead of repairing it. Surrogates are let
    // through above because a character beyond 16 bits arrives as two halves, neither of which is
    // printable alone.
    const QUrl link(url, QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    return link.isValid() && (scheme == "http"_L1 || scheme == "https"_L1) && !link.host().isEmpty();
}

// Looks the client up by serial number and not by pointer, because the socket may be gone by the
// time the answer is ready. In that case nothing matches and the answer is dropped.
void BrowserSocketServer::acknowledge(const CapturedDownload &download, const CaptureAnswer &answer)
{
    for (QWebSocket *client : std::as_const(clients)) {
        if (client->property(serialProperty).toULongLong() == download.client) {
            client->sendTextMessage(ackMessage(download.id, answer));
            return;
        }
    }
}

void BrowserSocketServer::close()
{
    // Stopped first, or a tick before the deferred deletion could open the port again.
    m_retryTimer.stop();
    for (const QPointer<QWebSocketServer> &server : std::as_const(m_servers)) {
        if (server) {
            server->close();
            server->deleteLater();
        }
    }
    deleteLater();
}

bool BrowserSocketServer::isListening() const
{
    // The IPv4 server speaks for both, since listen() closes it when the IPv6 one is needed and
    // fails.
    return m_servers[0] && m_servers[0]->isListening();
}

quint16 BrowserSocketServer::serverPort() const
{
    return isListening() ? m_servers[0]->serverPort() : 0;
}

void BrowserSocketServer::onServerOriginAuthenticationRequired(QWebSocketCorsAuthenticator *authenticator)
{
    const QString origin = authenticator->origin();
    const bool allowed = isAllowedOrigin(origin, m_extensionIds);
    authenticator->setAllowed(allowed);
    // Once per origin: an old copy of the extension knocks every 2.5 s.
    if (!allowed && !m_refusedOrigins.contains(origin) && m_refusedOrigins.size() < 64) {
        // Remembers at most 64 origins, which bounds both the set and the warnings. Origins beyond
        // that are still refused, just without a log line.
        m_refusedOrigins.insert(origin);
        SPDLOG_WARN("Refused WebSocket connection from origin {}", origin.isEmpty() ? u"(none)"_s : logText(origin));
    }
}

void BrowserSocketServer::onNewConnection()
{
    // Both servers share this slot, so the sender tells which one has the waiting connection.
    auto *server = qobject_cast<QWebSocketServer *>(sender());
    QWebSocket *client = server ? server->nextPendingConnection() : nullptr;
    if (!client)
        return;
    // Kept for the disconnection line: a closed socket no longer knows its peer.
    const QString peer = addressText(client->peerAddress()) % u':' % QString::number(client->peerPort());
    client->setProperty(peerProperty, peer);
    SPDLOG_DEBUG("New client connected: {}", peer);

    // The socket starts out as a child of its server; with this object as parent it no longer
    // depends on the server's lifetime.
    client->setParent(this);
    client->setMaxAllowedIncomingMessageSize(maxMessageSize);
    client->setMaxAllowedIncomingFrameSize(maxMessageSize);
    // Connected before the limit check, so that a client refused there also reaches
    // onClientDisconnected() and is deleted.
    connect(client, &QWebSocket::disconnected, this, &BrowserSocketServer::onClientDisconnected);
    if (m_pairing.size() >= maxPairingClients) {
        SPDLOG_WARN("Refused client {}: already {} clients pairing", peer, m_pairing.size());
        client->close(QWebSocketProtocol::CloseCodePolicyViolated, u"Too many clients"_s);
        return;
    }
    // Numbered before any message can be handled, because each download carries this number for
    // its answer.
    client->setProperty(serialProperty, ++m_lastClient);
    connect(client, &QWebSocket::textMessageReceived, this, &BrowserSocketServer::processTextMessage);
    m_pairing.insert(client, Pairing{});

    // One timer per client: first the time to pair, then the time it may stay quiet.
    auto *deadline = new QTimer(client);
    deadline->setObjectName(QString::fromLatin1(deadlineName));
    deadline->setSingleShot(true);
    // The timer is a child of the socket and is deleted with it, so the captured pointer cannot
    // outlive the client. Whether the client is still in m_pairing tells which of the two limits
    // ran out.
    connect(deadline, &QTimer::timeout, this, [this, client] {
        dropClient(client, m_pairing.contains(client) ? "did not pair in time" : "quiet for too long");
    });
    deadline->start(m_pairingTimeout);
}

void BrowserSocketServer::dropClient(QWebSocket *client, const char *why)
{
    SPDLOG_WARN("Closed client {}: {}", client->property(peerProperty).toString(), why);
    m_pairing.remove(client);
    if (clients.removeOne(client))
        SPDLOG_DEBUG("Client disconnected: {}", client->property(peerProperty).toString());
    // A client in neither list would be taken for a paired one by processTextMessage(), which only
    // looks in m_pairing. Cutting the connection first keeps messages that arrive during the
    // closing handshake from being handled. The socket itself is deleted later, in
    // onClientDisconnected().
    disconnect(client, &QWebSocket::textMessageReceived, this, &BrowserSocketServer::processTextMessage);
    client->close(QWebSocketProtocol::CloseCodePolicyViolated, u"Not paired"_s);
}

void BrowserSocketServer::touch(QWebSocket *client)
{
    // admit() compares these times to find the client that has been quiet the longest.
    client->setProperty(activeProperty, m_clock.elapsed());
    if (auto *deadline = client->findChild<QTimer *>(QString::fromLatin1(deadlineName), Qt::FindDirectChildrenOnly))
        deadline->start(m_idleTimeout);
}

// Pairing takes two messages in a fixed order. A "hello" brings the extension's challenge and is
// answered with our own challenge and our proof; a "proof" must then match the one computed here.
// Anything else, a second "hello" included, drops the client. Both admit() and dropClient() remove
// the entry that state refers to, so state must not be used after either call.
void BrowserSocketServer::pair(QWebSocket *client, const QString &message)
{
    Pairing &state = m_pairing[client];
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString type = object.value("type"_L1).toString();
    if (state.serverChallenge.isEmpty() && type == "hello"_L1) {
        state.clientChallenge = base64Member(object, "challenge"_L1);
        // A secret of the wrong length stops the pairing here, before any proof is computed with
        // it.
        if (state.clientChallenge.size() != PairingSecret::challengeSize || m_secret.size() != PairingSecret::size) {
            dropClient(client, "no pairing");
            return;
        }
        state.serverChallenge = PairingSecret::randomBytes(PairingSecret::challengeSize);
        const QByteArray proof = PairingSecret::proof(m_secret, PairingSecret::serverLabel, state.serverChallenge,
                                                      state.clientChallenge);
        client->sendTextMessage(u"{\"type\":\"challenge\",\"challenge\":\""_s
                                % QString::fromLatin1(state.serverChallenge.toBase64()) % u"\",\"proof\":\""_s
                                % QString::fromLatin1(proof.toBase64()) % u"\"}"_s);
        return;
    }
    if (!state.serverChallenge.isEmpty() && type == "proof"_L1) {
        // Each direction uses its own label and puts the prover's challenge first, so the proof we
        // sent is not the one expected back.
        const QByteArray expected = PairingSecret::proof(m_secret, PairingSecret::extensionLabel, state.clientChallenge,
                                                         state.serverChallenge);
        if (PairingSecret::sameProof(base64Member(object, "proof"_L1), expected)) {
            admit(client);
            return;
        }
        dropClient(client, "wrong pairing proof");
        return;
    }
    dropClient(client, "sent something before pairing");
}

void BrowserSocketServer::admit(QWebSocket *client)
{
    // Must leave m_pairing, or processTextMessage() would keep sending its messages to pair().
    m_pairing.remove(client);
    // The extension that has just proven itself is never kept out: the one quiet the longest goes.
    if (clients.size() >= maxClients) {
        QWebSocket *quietest = *std::min_element(clients.cbegin(), clients.cend(), [](QWebSocket *a, QWebSocket *b) {
            return a->property(activeProperty).toLongLong() < b->property(activeProperty).toLongLong();
        });
        dropClient(quietest, "replaced by a newer client");
    }
    SPDLOG_DEBUG("Client paired: {}", client->property(peerProperty).toString());
    clients.append(client);
    // Replaces the pairing deadline with the idle one and records a first active time, without
    // which the client could be picked as the quietest at once.
    touch(client);
    client->sendTextMessage(versionMessage());
}

void BrowserSocketServer::onClientDisconnected()
{
    auto *client = qobject_cast<QWebSocket *>(sender());
    if (!client)
        return;
    m_pairing.remove(client);
    // A client that dropClient() closed has already left the list, so its disconnection is not
    // logged a second time.
    if (clients.removeOne(client)) {
        const QString peer = client->property(peerProperty).toString();
        if (client->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
            SPDLOG_WARN("Closed client {}: message larger than {} bytes", peer, maxMessageSize);
        SPDLOG_DEBUG("Client disconnected: {}", peer);
    }
    // Deferred because the socket is still emitting the signal that led here.
    client->deleteLater();
}

void BrowserSocketServer::refuse(QWebSocket *client, const QJsonObject &message, const QString &reason)
{
    // Only what looks like a captured download can be matched by the extension.
    if (client && message.contains("id"_L1))
        client->sendTextMessage(ackMessage(message.value("id"_L1), CaptureAnswer{false, reason}));
}

// Messages from a client in m_pairing go to pair() and nowhere else. Without a sending socket, as
// in a direct call, the message is still processed, but nobody gets a refusal.
void BrowserSocketServer::processTextMessage(const QString &message)
{
    auto *client = qobject_cast<QWebSocket *>(sender());
    if (client && m_pairing.contains(client)) {
        pair(client, message);
        return;
    }
    // Comes before the parsing, so any message from a paired client, even a malformed one,
    // restarts its idle time.
    if (client)
        touch(client);
    // Declared outside the try block so that the handler below can read the id. If parsing ends
    // before it is filled, it has no id and refuse() sends nothing.
    QJsonObject object;
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &parseError);
        // Text that is no JSON is logged and ends here. A lone value such as 5 goes on to the
        // object check and is reported as the wrong kind of message.
        if (parseError.error != QJsonParseError::NoError && !isBareJsonValue(message)) {
            SPDLOG_ERROR("Failed to decode JSON message");
            return;
        }
        if (!document.isObject())
            throw std::runtime_error("the message is not a JSON object");

        object = document.object();
        // A heartbeat has done its work in touch(); returning here also keeps it out of the log.
        if (object.value("type"_L1) == "heartbeat"_L1)
            return;

        // The log gets the message as received when redaction changes nothing, and otherwise the
        // redacted object written out again.
        const QJsonObject shown = CapturedDownload::redacted(object);
        SPDLOG_DEBUG("Received message: {}",
                     logText(shown == object ? message
                                             : QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact))));
        if (!object.contains("url"_L1)) {
            SPDLOG_ERROR("Received message does not contain 'url'");
            refuse(client, object, u"no url"_s);
            return;
        }
        const QJsonValue url = object.value("url"_L1);
        if (!url.isString())
            throw std::runtime_error("'url' is not a string");
        if (!isDownloadableLink(url.toString())) {
            SPDLOG_WARN("Dropped link that is not http or https: {}",
                        logText(CapturedDownload::withoutCredentials(url.toString())));
            refuse(client, object, u"not an http or https link"_s);
            return;
        }
        // The extension's clock and ours are the same machine's.
        if (const QJsonValue sentAt = object.value("sentAt"_L1);
            sentAt.isDouble()
            && QDateTime::currentMSecsSinceEpoch() - qint64(sentAt.toDouble()) > maxOfferAge.count()) {
            // Reached only with a numeric sentAt, in milliseconds since the epoch; a message
            // without one skips the age check.
            SPDLOG_WARN("Refused link {}: offered {} ms ago",
                        logText(CapturedDownload::withoutCredentials(url.toString())),
                        QDateTime::currentMSecsSinceEpoch() - qint64(sentAt.toDouble()));
            refuse(client, object, u"stale offer"_s);
            return;
        }
        CapturedDownload download = CapturedDownload::fromMessage(object, url.toString());
        // acknowledge() uses this number to find the socket again; 0 marks a download that came
        // without one.
        download.client = client ? client->property(serialProperty).toULongLong() : 0;
        // No answer is sent from here on success; it follows when acknowledge() is called with
        // this download.
        Q_EMIT receiveUrl(download);
    } catch (const std::exception &error) {
        SPDLOG_ERROR("Error processing message: {}", error.what());
        // Also answers the two errors thrown above, with their text as the reason.
        refuse(client, object, QString::fromUtf8(error.what()));
    }
}
