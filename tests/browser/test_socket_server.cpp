#include "core/browser/browser_socket_server.h"
#include "core/browser/pairing_secret.h"
#include "core/browser/socket_server_control.h"
#include "core/logging/log_text.h"
#include "core/settings/config.h"
#include "log_capture.h"
#include "paired_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString expectedVersionMessage =
    u"{\"type\": \"version\", \"ClientVersion\": \"3.4.2\", \"LatestExtensionVersion\": \"1.0.6\"}"_s;
const QString sentinelUrl = u"https://example.test/sentinel.bin"_s;
const QByteArray secret = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QString extensionOrigin = u"chrome-extension://"_s + EXTENSION_ID;

QJsonObject jsonOf(const QVariant &message)
{
    return QJsonDocument::fromJson(message.toString().toUtf8()).object();
}

QString helloMessage(const QByteArray &challenge)
{
    return pairingHello(challenge);
}

using Client = PairedClient;

std::unique_ptr<Client> connectClient(quint16 port, const QByteArray &key = secret,
                                      const QString &host = u"127.0.0.1"_s)
{
    return connectPairedClient(QUrl(u"ws://"_s + host + u":"_s + QString::number(port)), key);
}

// Sends a raw opening handshake and returns the status line of the answer.
QByteArray handshakeStatus(quint16 port, const QByteArray &origin)
{
    QTcpSocket socket;
    QSignalSpy readable(&socket, &QTcpSocket::readyRead);
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!origin.isEmpty())
        request += "Origin: " + origin + "\r\n";
    socket.write(request + "\r\n");
    QByteArray answer;
    // The server shares this thread, so wait by running the event loop.
    while (!answer.contains("\r\n") && readable.wait(5000))
        answer += socket.readAll();
    return answer.left(answer.indexOf("\r\n"));
}

QString urlOf(const QList<QVariant> &arguments)
{
    return arguments.first().value<CapturedDownload>().url;
}

// Stands in for the main window's handler of received links.
class LinkCounter : public QObject
{
public:
    void onReceiveUrl(const CapturedDownload &download, const std::function<void(const CaptureAnswer &)> &reply)
    {
        urls.append(download.url);
        reply({true, u"added"_s});
    }
    QStringList urls;
};

} // namespace

class TestSocketServer : public QObject
{
    Q_OBJECT

private slots:
    void listensOnLoopbackAndLogsIt();
    void portHeldElsewhereIsLoggedOnceAndTriedAgain();
    void sendsVersionMessageToEachClient();
    void handlesMessages_data();
    void handlesMessages();
    void downloadableLinks_data();
    void downloadableLinks();
    void answersCapturedDownloads();
    void readsTheBrowserSession_data();
    void readsTheBrowserSession();
    void credentialsInTheLinkStayInMemory();
    void hidesTheSessionInTheLog();
    void logTextIsEscapedAndCut_data();
    void logTextIsEscapedAndCut();
    void twoClientsAndOneLeaving();
    void checksOriginAtHandshake_data();
    void checksOriginAtHandshake();
    void refusedOriginNeverConnects();
    void pairsBothWays();
    void unpairedClientsGetNothing_data();
    void unpairedClientsGetNothing();
    void listensOnBothLoopbackAddresses();
    void pairingClientsAreBounded();
    void quietPairedClientIsClosed();
    void oversizedMessageClosesConnection();
    void limitsNumberOfClients();
    void runTwiceKeepsOneServerAndHandler();
    void stopAndRunAgain();
};

void TestSocketServer::listensOnLoopbackAndLogsIt()
{
    LogCapture log;
    BrowserSocketServer server(secret, nullptr, 0);
    QVERIFY(server.isListening());
    QVERIFY(server.serverPort() != 0);
    QVERIFY(log.contains(u"info|Server started on ws://127.0.0.1:"_s + QString::number(server.serverPort())));
}

void TestSocketServer::portHeldElsewhereIsLoggedOnceAndTriedAgain()
{
    auto other = std::make_unique<QTcpServer>();
    QVERIFY(other->listen(QHostAddress::LocalHost, 0));
    const quint16 port = other->serverPort();
    LogCapture log;
    BrowserSocketServer server(secret, nullptr, port, std::chrono::milliseconds(20));
    QSignalSpy listening(&server, &BrowserSocketServer::listeningChanged);
    QVERIFY(!server.isListening());
    QCOMPARE(log.lines().size(), 1);
    const QString line = log.lines().first();
    QVERIFY2(line.startsWith(u"error|Failed to listen on ws://127.0.0.1:"_s + QString::number(port) + u": "_s),
             qPrintable(line));
    QVERIFY2(line.endsWith(u"; trying again every 0 s"_s) && line.size() > 70, qPrintable(line));

    // Several tries go by without a word.
    QTest::qWait(200);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(listening.isEmpty());

    other.reset();
    QVERIFY(listening.wait());
    QCOMPARE(listening.size(), 1);
    QCOMPARE(listening.first().first().toBool(), true);
    QVERIFY(server.isListening());
    QCOMPARE(server.serverPort(), port);
    QVERIFY(log.contains(u"info|Server started on ws://127.0.0.1:"_s + QString::number(port)));
    auto client = connectClient(port);
    QVERIFY(client);
    QCOMPARE(client->messages->first().first().toString(), expectedVersionMessage);
}

void TestSocketServer::sendsVersionMessageToEachClient()
{
    BrowserSocketServer server(secret, nullptr, 0);
    auto client = connectClient(server.serverPort());
    QVERIFY(client);
    QCOMPARE(client->messages->first().first().toString(), expectedVersionMessage);
    QCOMPARE(BrowserSocketServer::versionMessage(), expectedVersionMessage);
    // Nothing else ever follows, not even after the client talks.
    client->socket->sendTextMessage(u"{\"type\":\"heartbeat\",\"timestamp\":1}"_s);
    QVERIFY(!client->messages->wait(300));
    QCOMPARE(client->messages->size(), 1);
}

void TestSocketServer::handlesMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("url"); // empty: no link comes out
    QTest::addColumn<QStringList>("logLines");

    const QString link = u"https://example.test/file.zip"_s;
    QTest::newRow("heartbeat") << u"{\"type\":\"heartbeat\",\"timestamp\":1734230000000}"_s << QString()
                               << QStringList();
    QTest::newRow("heartbeat with url")
        << u"{\"type\":\"heartbeat\",\"timestamp\":1,\"url\":\"https://example.test/a\"}"_s << QString()
        << QStringList();
    const QString otherType = u"{\"type\":\"download\",\"url\":\"https://example.test/file.zip\"}"_s;
    QTest::newRow("url with another type")
        << otherType << link << QStringList{u"debug|Received message: "_s + otherType};
    const QString captured =
        u"{\"id\":7,\"url\":\"https://example.test/file.zip\",\"mime\":\"\","
        "\"fileSize\":1024,\"startTime\":\"2024-12-15T02:00:00.000Z\",\"state\":\"in_progress\"}"_s;
    QTest::newRow("url without type") << captured << link << QStringList{u"debug|Received message: "_s + captured};
    QTest::newRow("not JSON") << u"hello"_s << QString() << QStringList{u"error|Failed to decode JSON message"_s};
    const QString notObject = u"error|Error processing message: the message is not a JSON object"_s;
    QTest::newRow("JSON array") << u"[1,2]"_s << QString() << QStringList{notObject};
    for (const QString &bare : {u"5"_s, u"\"x\""_s, u"null"_s, u" true "_s})
        QTest::addRow("bare value %s", qPrintable(bare)) << bare << QString() << QStringList{notObject};
    QTest::newRow("empty text") << QString() << QString() << QStringList{u"error|Failed to decode JSON message"_s};
    QTest::newRow("two values") << u"1,2"_s << QString() << QStringList{u"error|Failed to decode JSON message"_s};
    // Characters that would start a new log line are written as escapes, in the link and in the
    // message (JSON allows raw line breaks between its parts).
    const QString forged = u"{\"url\":\"https://example.test/a\\r\\n[info] fake\\u0000\"}"_s;
    QTest::newRow("control characters in the link")
        << forged << QString()
        << QStringList{
               u"debug|Received message: "_s + forged,
               u"warning|Dropped link that is not http or https: https://example.test/a\\r\\n[info] fake\\x00"_s};
    QTest::newRow("line breaks in the message")
        << u"{\r\n\"url\": \"https://example.test/b\"\r\n}"_s << u"https://example.test/b"_s
        << QStringList{u"debug|Received message: {\\r\\n\"url\": \"https://example.test/b\"\\r\\n}"_s};
    QTest::newRow("empty object") << u"{}"_s << QString()
                                  << QStringList{u"debug|Received message: {}"_s,
                                                 u"error|Received message does not contain 'url'"_s};
    const QString number = u"{\"url\":42}"_s;
    QTest::newRow("url not a text") << number << QString()
                                    << QStringList{u"debug|Received message: "_s + number,
                                                   u"error|Error processing message: 'url' is not a string"_s};
    for (const QString &other :
         {u"file:///etc/passwd"_s, u"ftp://example.test/a"_s, u"javascript:alert(1)"_s, QString(), u"https://"_s}) {
        const QString message = u"{\"url\":\""_s + other + u"\"}"_s;
        QTest::addRow("link %s", qPrintable(other))
            << message << QString()
            << QStringList{u"debug|Received message: "_s + message,
                           u"warning|Dropped link that is not http or https: "_s + other};
    }
    const QString plainHttp = u"{\"url\":\"http://127.0.0.1:8080/a%20b.iso\"}"_s;
    QTest::newRow("http link") << plainHttp << u"http://127.0.0.1:8080/a%20b.iso"_s
                               << QStringList{u"debug|Received message: "_s + plainHttp};
}

void TestSocketServer::handlesMessages()
{
    QFETCH(QString, message);
    QFETCH(QString, url);
    QFETCH(QStringList, logLines);

    BrowserSocketServer server(secret, nullptr, 0);
    QSignalSpy received(&server, &BrowserSocketServer::receiveUrl);
    auto client = connectClient(server.serverPort());
    QVERIFY(client);

    LogCapture log;
    client->socket->sendTextMessage(message);
    // Messages are handled in order: once the sentinel's link is out, the message before it is done.
    const QString sentinel = u"{\"url\":\""_s + sentinelUrl + u"\"}"_s;
    client->socket->sendTextMessage(sentinel);
    QTRY_VERIFY(!received.isEmpty() && urlOf(received.last()) == sentinelUrl);

    QStringList expectedUrls;
    if (!url.isEmpty())
        expectedUrls << url;
    expectedUrls << sentinelUrl;
    QStringList urls;
    for (const auto &arguments : received)
        urls << urlOf(arguments);
    QCOMPARE(urls, expectedUrls);

    QStringList lines = log.lines();
    QCOMPARE(lines.takeLast(), u"debug|Received message: "_s + sentinel);
    QCOMPARE(lines, logLines);
    QCOMPARE(server.connectedClients().size(), 1);
    QCOMPARE(client->socket->state(), QAbstractSocket::ConnectedState);
}

void TestSocketServer::downloadableLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("downloadable");
    QTest::newRow("http") << u"http://example.test/a.zip"_s << true;
    QTest::newRow("https upper-case scheme") << u"HTTPS://example.test/a.zip?x=1#y"_s << true;
    QTest::newRow("loopback with port") << u"http://127.0.0.1:8080/"_s << true;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("file with host") << u"file://server/share/a"_s << false;
    QTest::newRow("ftp") << u"ftp://example.test/a"_s << false;
    QTest::newRow("data") << u"data:text/plain,hello"_s << false;
    QTest::newRow("blob") << u"blob:https://example.test/1234"_s << false;
    QTest::newRow("relative") << u"/etc/passwd"_s << false;
    QTest::newRow("no host") << u"http:///a"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSocketServer::downloadableLinks()
{
    QFETCH(QString, url);
    QFETCH(bool, downloadable);
    QCOMPARE(BrowserSocketServer::isDownloadableLink(url), downloadable);
}

void TestSocketServer::twoClientsAndOneLeaving()
{
    LogCapture log;
    BrowserSocketServer server(secret, nullptr, 0);
    QSignalSpy received(&server, &BrowserSocketServer::receiveUrl);
    auto first = connectClient(server.serverPort());
    auto second = connectClient(server.serverPort());
    QVERIFY(first && second);
    QCOMPARE(first->messages->first().first().toString(), expectedVersionMessage);
    QCOMPARE(second->messages->first().first().toString(), expectedVersionMessage);
    QTRY_COMPARE(server.connectedClients().size(), 2);

    first->socket->sendTextMessage(u"{\"url\":\"https://example.test/1\"}"_s);
    QVERIFY(received.wait());
    second->socket->sendTextMessage(u"{\"url\":\"https://example.test/2\"}"_s);
    QVERIFY(received.wait());

    const QString firstPort = QString::number(first->socket->localPort());
    QVERIFY(log.contains(u"debug|New client connected: 127.0.0.1:"_s + firstPort));
    first->socket->close();
    QTRY_COMPARE(server.connectedClients().size(), 1);
    QVERIFY(log.contains(u"debug|Client disconnected: 127.0.0.1:"_s + firstPort));

    second->socket->sendTextMessage(u"{\"url\":\"https://example.test/3\"}"_s);
    QVERIFY(received.wait());
    QCOMPARE(received.size(), 3);
    QCOMPARE(urlOf(received.last()), u"https://example.test/3"_s);
    QCOMPARE(second->socket->state(), QAbstractSocket::ConnectedState);
}

void TestSocketServer::checksOriginAtHandshake_data()
{
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<bool>("allowed");
    const QByteArray id = EXTENSION_ID.toLatin1();
    QTest::newRow("absent") << QByteArray() << false;
    QTest::newRow("the extension") << "chrome-extension://" + id << true;
    QTest::newRow("a listed other copy") << QByteArray("chrome-extension://abcdefghijklmnopabcdefghijklmnop") << true;
    QTest::newRow("the extension in capitals") << "chrome-extension://" + id.toUpper() << false;
    QTest::newRow("scheme in capitals") << "CHROME-EXTENSION://" + id << false;
    QTest::newRow("another extension") << QByteArray("chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba") << false;
    QTest::newRow("the extension with a path") << "chrome-extension://" + id + "/" << false;
    QTest::newRow("http page") << QByteArray("http://evil.test") << false;
    QTest::newRow("https page") << QByteArray("https://evil.test") << false;
    QTest::newRow("loopback page") << QByteArray("http://localhost:8080") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("file") << QByteArray("file://") << false;
    QTest::newRow("bare extension scheme") << QByteArray("chrome-extension://") << false;
}

void TestSocketServer::checksOriginAtHandshake()
{
    QFETCH(QByteArray, origin);
    QFETCH(bool, allowed);

    LogCapture log;
    BrowserSocketServer server(secret, nullptr, 0);
    server.setExtensionIds({EXTENSION_ID, u"abcdefghijklmnopabcdefghijklmnop"_s});
    log.clear();
    const QByteArray status = handshakeStatus(server.serverPort(), origin);
    if (allowed) {
        QCOMPARE(status, QByteArray("HTTP/1.1 101 Switching Protocols"));
    } else {
        QVERIFY2(status.startsWith("HTTP/1.1 403"), status.constData());
        const QString line = u"warning|Refused WebSocket connection from origin "_s
                             + (origin.isEmpty() ? u"(none)"_s : QString::fromUtf8(origin));
        QTRY_VERIFY(log.contains(line));
        QVERIFY(server.connectedClients().isEmpty());
        // Knocking again is refused again, and not told again.
        QVERIFY(handshakeStatus(server.serverPort(), origin).startsWith("HTTP/1.1 403"));
        QCOMPARE(log.lines().count(line), 1);
    }
}

void TestSocketServer::refusedOriginNeverConnects()
{
    BrowserSocketServer server(secret, nullptr, 0);
    QSignalSpy received(&server, &BrowserSocketServer::receiveUrl);
    for (const QString &origin : {u"https://evil.test"_s, QString()}) {
        QWebSocket page(origin);
        QSignalSpy connected(&page, &QWebSocket::connected);
        QSignalSpy errors(&page, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        page.open(QUrl(u"ws://127.0.0.1:"_s + QString::number(server.serverPort())));
        QVERIFY(errors.wait());
        QVERIFY(connected.isEmpty());
    }
    QVERIFY(server.connectedClients().isEmpty());
    QCOMPARE(server.pairingClientCount(), 0);

    // The extension gets in.
    auto extension = connectClient(server.serverPort());
    QVERIFY(extension);
    QCOMPARE(extension->messages->first().first().toString(), expectedVersionMessage);
}

void TestSocketServer::pairsBothWays()
{
    LogCapture log;
    BrowserSocketServer server(secret, nullptr, 0);
    auto client = connectClient(server.serverPort());
    QVERIFY(client);
    QVERIFY(client->serverProofHeld);
    QCOMPARE(client->messages->size(), 1);
    QCOMPARE(client->messages->first().first().toString(), expectedVersionMessage);
    QCOMPARE(server.connectedClients().size(), 1);
    QCOMPARE(server.pairingClientCount(), 0);

    // A client with another secret learns the program is not its own and may not pass.
    auto stranger = connectClient(server.serverPort(), QByteArray(PairingSecret::size, 'x'));
    QVERIFY(!stranger);
    QTRY_COMPARE(server.pairingClientCount(), 0);
    QCOMPARE(server.connectedClients().size(), 1);
    QVERIFY(!log.lines().filter(u"Closed client 127.0.0.1:"_s).filter(u"wrong pairing proof"_s).isEmpty());
    // The secret itself is never written anywhere.
    for (const QString &line : log.lines()) {
        QVERIFY(!line.contains(QString::fromLatin1(secret.toHex())));
        QVERIFY(!line.contains(PairingSecret::pairingCode(secret)));
    }
}

void TestSocketServer::unpairedClientsGetNothing_data()
{
    QTest::addColumn<QStringList>("messages");
    const QString offer = u"{\"id\":1,\"url\":\"https://example.test/a.zip\",\"state\":\"in_progress\"}"_s;
    QTest::newRow("a download first") << QStringList{offer};
    QTest::newRow("a heartbeat first") << QStringList{u"{\"type\":\"heartbeat\",\"timestamp\":1}"_s, offer};
    QTest::newRow("no JSON") << QStringList{u"hello"_s, offer};
    QTest::newRow("a short challenge") << QStringList{helloMessage("short"), offer};
    QTest::newRow("a proof before hello") << QStringList{u"{\"type\":\"proof\",\"proof\":\"AAAA\"}"_s, offer};
    QTest::newRow("a download after hello") << QStringList{helloMessage(QByteArray(32, 'c')), offer};
    QTest::newRow("a wrong proof") << QStringList{helloMessage(QByteArray(32, 'c')),
                                                  u"{\"type\":\"proof\",\"proof\":\"AAAA\"}"_s, offer};
    QTest::newRow("nothing at all") << QStringList();
}

void TestSocketServer::unpairedClientsGetNothing()
{
    QFETCH(QStringList, messages);
    BrowserSocketServer server(secret, nullptr, 0);
    server.setTimeouts(std::chrono::milliseconds(300), BrowserSocketServer::idleTimeout);
    QSignalSpy received(&server, &BrowserSocketServer::receiveUrl);
    QWebSocket client(extensionOrigin);
    QSignalSpy answers(&client, &QWebSocket::textMessageReceived);
    QSignalSpy connected(&client, &QWebSocket::connected);
    QSignalSpy disconnected(&client, &QWebSocket::disconnected);
    client.open(QUrl(u"ws://127.0.0.1:"_s + QString::number(server.serverPort())));
    QVERIFY(connected.wait());
    for (const QString &message : messages)
        client.sendTextMessage(message);
    QVERIFY(disconnected.wait());
    QVERIFY(received.isEmpty());
    // At most the program's challenge, never a version or an answer about a download.
    for (const auto &answer : answers)
        QCOMPARE(jsonOf(answer.first()).value(u"type"_s).toString(), u"challenge"_s);
    QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QTRY_COMPARE(server.pairingClientCount(), 0);
    QVERIFY(server.connectedClients().isEmpty());
}

void TestSocketServer::listensOnBothLoopbackAddresses()
{
    LogCapture log;
    BrowserSocketServer server(secret, nullptr, 0);
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("this machine has no IPv6 loopback");
    const QString port = QString::number(server.serverPort());
    QVERIFY(log.contains(u"info|Server started on ws://[::1]:"_s + port));
    auto client = connectClient(server.serverPort(), secret, u"[::1]"_s);
    QVERIFY(client);
    QCOMPARE(client->messages->first().first().toString(), expectedVersionMessage);

    // Another program on [::1] alone keeps the server from listening at all.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHostIPv6, 0));
    LogCapture busyLog;
    BrowserSocketServer busy(secret, nullptr, other.serverPort(), std::chrono::milliseconds(20));
    QVERIFY(!busy.isListening());
    QVERIFY2(busyLog.lines().size() == 1 && busyLog.lines().first().contains(u": [::1]: "_s),
             qPrintable(busyLog.lines().join(u'\n')));
    QSignalSpy listening(&busy, &BrowserSocketServer::listeningChanged);
    other.close();
    QVERIFY(listening.wait());
    QVERIFY(busy.isListening());
}

void TestSocketServer::oversizedMessageClosesConnection()
{
    LogCapture log;
    BrowserSocketServer server(secret, nullptr, 0);
    QSignalSpy received(&server, &BrowserSocketServer::receiveUrl);
    auto client = connectClient(server.serverPort());
    QVERIFY(client);
    QSignalSpy disconnected(client->socket.get(), &QWebSocket::disconnected);
    const QString peer = u"127.0.0.1:"_s + QString::number(client->socket->localPort());

    // Just at the limit still passes.
    const QString prefix = u"{\"url\":\"https://example.test/?q="_s;
    QString atLimit = prefix + QString(BrowserSocketServer::maxMessageSize - prefix.size() - 2, u'a') + u"\"}"_s;
    QCOMPARE(atLimit.toUtf8().size(), BrowserSocketServer::maxMessageSize);
    client->socket->sendTextMessage(atLimit);
    QVERIFY(received.wait());

    client->socket->sendTextMessage(prefix + QString(BrowserSocketServer::maxMessageSize, u'a') + u"\"}"_s);
    QVERIFY(disconnected.wait());
    QTRY_VERIFY(server.connectedClients().isEmpty());
    QCOMPARE(received.size(), 1);
    QCOMPARE(client->socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QVERIFY(log.contains(u"warning|Closed client "_s + peer + u": message larger than 65536 bytes"_s));
    QVERIFY(log.contains(u"debug|Client disconnected: "_s + peer));
}

void TestSocketServer::limitsNumberOfClients()
{
    LogCapture log;
    BrowserSocketServer server(secret, nullptr, 0);
    // Clients that never pair take no place of the extension's.
    std::vector<std::unique_ptr<QWebSocket>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<QWebSocket>(extensionOrigin));
        QSignalSpy connected(idle.back().get(), &QWebSocket::connected);
        idle.back()->open(QUrl(u"ws://127.0.0.1:"_s + QString::number(server.serverPort())));
        QVERIFY(connected.wait());
    }
    QTRY_COMPARE(server.pairingClientCount(), 8);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < BrowserSocketServer::maxClients; ++i) {
        clients.push_back(connectClient(server.serverPort()));
        QVERIFY(clients.back());
    }
    QTRY_COMPARE(server.connectedClients().size(), BrowserSocketServer::maxClients);

    // One more paired client takes the place of the one quiet the longest: the first.
    QSignalSpy firstClosed(clients.front()->socket.get(), &QWebSocket::disconnected);
    auto newcomer = connectClient(server.serverPort());
    QVERIFY(newcomer);
    QCOMPARE(newcomer->messages->first().first().toString(), expectedVersionMessage);
    QVERIFY(!firstClosed.isEmpty() || firstClosed.wait());
    QCOMPARE(server.connectedClients().size(), BrowserSocketServer::maxClients);
    QVERIFY(!log.lines()
                 .filter(QRegularExpression(
                     u"^warning\\|Closed client 127\\.0\\.0\\.1:\\d+: replaced by a newer client$"_s))
                 .isEmpty());
}

void TestSocketServer::pairingClientsAreBounded()
{
    BrowserSocketServer server(secret, nullptr, 0);
    std::vector<std::unique_ptr<QWebSocket>> idle;
    for (int i = 0; i < BrowserSocketServer::maxPairingClients; ++i) {
        idle.push_back(std::make_unique<QWebSocket>(extensionOrigin));
        QSignalSpy connected(idle.back().get(), &QWebSocket::connected);
        idle.back()->open(QUrl(u"ws://127.0.0.1:"_s + QString::number(server.serverPort())));
        QVERIFY(connected.wait());
    }
    QTRY_COMPARE(server.pairingClientCount(), BrowserSocketServer::maxPairingClients);
    QWebSocket extra(extensionOrigin);
    QSignalSpy disconnected(&extra, &QWebSocket::disconnected);
    extra.open(QUrl(u"ws://127.0.0.1:"_s + QString::number(server.serverPort())));
    QVERIFY(disconnected.wait());
    QCOMPARE(extra.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    // Their time runs out; the extension gets in then.
    server.setTimeouts(std::chrono::milliseconds(1), BrowserSocketServer::idleTimeout);
    idle.clear();
    QTRY_COMPARE(server.pairingClientCount(), 0);
    server.setTimeouts(BrowserSocketServer::pairingTimeout, BrowserSocketServer::idleTimeout);
    QVERIFY(connectClient(server.serverPort()));
}

void TestSocketServer::quietPairedClientIsClosed()
{
    BrowserSocketServer server(secret, nullptr, 0);
    server.setTimeouts(BrowserSocketServer::pairingTimeout, std::chrono::milliseconds(200));
    auto client = connectClient(server.serverPort());
    QVERIFY(client);
    QSignalSpy disconnected(client->socket.get(), &QWebSocket::disconnected);
    QVERIFY(disconnected.wait());
    QTRY_VERIFY(server.connectedClients().isEmpty());
}

void TestSocketServer::runTwiceKeepsOneServerAndHandler()
{
    LinkCounter window;
    QPointer<BrowserSocketServer> holder;
    QVERIFY(runSocketServer(holder, &window, &LinkCounter::onReceiveUrl, secret, 0));
    QPointer<BrowserSocketServer> first = holder;
    QVERIFY(!runSocketServer(holder, &window, &LinkCounter::onReceiveUrl, secret, 0));
    QCOMPARE(holder, first);
    QCOMPARE(window.findChildren<BrowserSocketServer *>().size(), 1);
    QCOMPARE(holder->parent(), &window);

    auto client = connectClient(holder->serverPort());
    QVERIFY(client);
    client->socket->sendTextMessage(u"{\"url\":\"https://example.test/once\"}"_s);
    client->socket->sendTextMessage(u"{\"url\":\""_s + sentinelUrl + u"\"}"_s);
    QTRY_COMPARE(window.urls.size(), 2);
    QCOMPARE(window.urls, (QStringList{u"https://example.test/once"_s, sentinelUrl}));
    stopSocketServer(holder);
}

void TestSocketServer::stopAndRunAgain()
{
    LinkCounter window;
    QPointer<BrowserSocketServer> holder;
    QVERIFY(runSocketServer(holder, &window, &LinkCounter::onReceiveUrl, secret, 0));
    const quint16 port = holder->serverPort();
    auto client = connectClient(port);
    QVERIFY(client);

    QPointer<BrowserSocketServer> stopped = holder;
    stopSocketServer(holder);
    QVERIFY(!holder);
    QTRY_VERIFY(!stopped);
    QVERIFY(window.children().isEmpty());
    // The old connection no longer reaches the window.
    client->socket->sendTextMessage(u"{\"url\":\"https://example.test/late\"}"_s);
    QTest::qWait(100);
    QVERIFY(window.urls.isEmpty());

    QVERIFY(runSocketServer(holder, &window, &LinkCounter::onReceiveUrl, secret, port));
    QVERIFY(holder->isListening());
    auto again = connectClient(port);
    QVERIFY(again);
    QCOMPARE(again->messages->first().first().toString(), expectedVersionMessage);
    again->socket->sendTextMessage(u"{\"url\":\"https://example.test/again\"}"_s);
    QTRY_COMPARE(window.urls, QStringList{u"https://example.test/again"_s});
    stopSocketServer(holder);
}

void TestSocketServer::answersCapturedDownloads()
{
    LinkCounter window;
    QPointer<BrowserSocketServer> holder;
    QVERIFY(runSocketServer(holder, &window, &LinkCounter::onReceiveUrl, secret, 0));
    auto client = connectClient(holder->serverPort());
    QVERIFY(client);
    for (const QString &message : {
             u"{\"id\":7,\"url\":\"https://example.test/a.zip\",\"state\":\"in_progress\"}"_s,
             u"{\"id\":8,\"url\":\"blob:https://example.test/1\"}"_s,
             u"{\"id\":9}"_s,
             u"{\"id\":\"x\",\"url\":5}"_s,
             // Nothing to answer: no id, or no object at all, or a heartbeat.
             u"{\"url\":\"ftp://example.test/a\"}"_s,
             u"[{\"id\":11}]"_s,
             u"{\"type\":\"heartbeat\",\"timestamp\":1,\"id\":12}"_s,
             u"{\"id\":10,\"url\":\"http://example.test/b\"}"_s,
             // Sent long before: the extension has given it back to the browser by now.
             u"{\"id\":13,\"url\":\"http://example.test/old\",\"sentAt\":1700000000000}"_s,
             QString(u"{\"id\":14,\"url\":\"http://example.test/new\",\"sentAt\":"_s
                     + QString::number(QDateTime::currentMSecsSinceEpoch()) + u"}"_s),
         })
        client->socket->sendTextMessage(message);
    QTRY_COMPARE(client->messages->size(), 8);
    QStringList answers;
    for (qsizetype i = 1; i < client->messages->size(); ++i)
        answers << client->messages->at(i).first().toString();
    QCOMPARE(answers, (QStringList{
                          u"{\"type\":\"ack\",\"id\":7,\"accepted\":true,\"reason\":\"added\"}"_s,
                          u"{\"type\":\"ack\",\"id\":8,\"accepted\":false,\"reason\":\"not an http or https link\"}"_s,
                          u"{\"type\":\"ack\",\"id\":9,\"accepted\":false,\"reason\":\"no url\"}"_s,
                          u"{\"type\":\"ack\",\"id\":\"x\",\"accepted\":false,\"reason\":\"'url' is not a string\"}"_s,
                          u"{\"type\":\"ack\",\"id\":10,\"accepted\":true,\"reason\":\"added\"}"_s,
                          u"{\"type\":\"ack\",\"id\":13,\"accepted\":false,\"reason\":\"stale offer\"}"_s,
                          u"{\"type\":\"ack\",\"id\":14,\"accepted\":true,\"reason\":\"added\"}"_s,
                      }));
    QCOMPARE(window.urls,
             (QStringList{u"https://example.test/a.zip"_s, u"http://example.test/b"_s, u"http://example.test/new"_s}));
    stopSocketServer(holder);
}

void TestSocketServer::readsTheBrowserSession_data()
{
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QString>("sessionUrl");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("original members only")
        << QJsonObject{{u"mime"_s, u""_s}, {u"fileSize"_s, 5}} << QString() << QStringList() << QString();
    QTest::newRow("everything") << QJsonObject{{u"finalUrl"_s, u"https://cdn.example.test/f.bin?t=1"_s},
                                               {u"referrer"_s, u"https://example.test/page"_s},
                                               {u"userAgent"_s, u"Mozilla/5.0 Test"_s},
                                               {u"cookies"_s, u"a=1; b=2"_s},
                                               {u"filename"_s, u"报告 f.bin"_s}}
                                << u"https://cdn.example.test/f.bin?t=1"_s
                                << QStringList{u"cookie: a=1; b=2"_s, u"referer: https://example.test/page"_s,
                                               u"user-agent: Mozilla/5.0 Test"_s}
                                << u"报告 f.bin"_s;
    QTest::newRow("final address is the link")
        << QJsonObject{{u"finalUrl"_s, u"https://example.test/a.zip"_s}} << QString() << QStringList() << QString();
    QTest::newRow("final address not http")
        << QJsonObject{{u"finalUrl"_s, u"javascript:alert(1)"_s}} << QString() << QStringList() << QString();
    QTest::newRow("header values that would end the line")
        << QJsonObject{{u"cookies"_s, u"a=1\r\nHost: evil.test"_s},
                       {u"userAgent"_s, u"UA\nX-Evil: 1"_s},
                       {u"referrer"_s, u"https://example.test/\r\nX: 1"_s}}
        << QString() << QStringList() << QString();
    QTest::newRow("referrer of another kind")
        << QJsonObject{{u"referrer"_s, u"chrome://newtab/"_s}} << QString() << QStringList() << QString();
    QTest::newRow("members of other types") << QJsonObject{{u"cookies"_s, 5},
                                                           {u"userAgent"_s, true},
                                                           {u"filename"_s, QJsonArray{u"a"_s}},
                                                           {u"finalUrl"_s, QJsonObject{}}}
                                            << QString() << QStringList() << QString();
    QTest::newRow("name with a line break")
        << QJsonObject{{u"filename"_s, u"a\nb.bin"_s}} << QString() << QStringList() << QString();
}

void TestSocketServer::readsTheBrowserSession()
{
    QFETCH(QJsonObject, members);
    QFETCH(QString, sessionUrl);
    QFETCH(QStringList, headers);
    QFETCH(QString, fileName);

    QJsonObject message = members;
    message.insert(u"id"_s, 4);
    message.insert(u"url"_s, u"https://example.test/a.zip"_s);
    const CapturedDownload download = CapturedDownload::fromMessage(message, u"https://example.test/a.zip"_s);
    QCOMPARE(download.id, QJsonValue(4));
    QCOMPARE(download.url, u"https://example.test/a.zip"_s);
    QCOMPARE(download.session.url, sessionUrl);
    QStringList sent;
    for (const auto &[name, value] : download.session.headers)
        sent << QString::fromUtf8(name + ": " + value);
    QCOMPARE(sent, headers);
    QCOMPARE(download.fileName, fileName);
}

void TestSocketServer::credentialsInTheLinkStayInMemory()
{
    BrowserSocketServer server(secret, nullptr, 0);
    QSignalSpy received(&server, &BrowserSocketServer::receiveUrl);
    auto client = connectClient(server.serverPort());
    QVERIFY(client);
    LogCapture log;
    client->socket->sendTextMessage(u"{\"id\":1,\"url\":\"https://ann:pa%40ss-word@example.test/a.zip\","
                                    "\"finalUrl\":\"https://ann:pa%40ss-word@example.test/a.zip?t=1\"}"_s);
    QVERIFY(received.wait());
    const CapturedDownload download = received.first().first().value<CapturedDownload>();
    QCOMPARE(download.url, u"https://example.test/a.zip"_s);
    QCOMPARE(download.session.url, u"https://example.test/a.zip?t=1"_s);
    QCOMPARE(download.session.headers,
             (HeaderList{{"authorization", "Basic " + QByteArray("ann:pa@ss-word").toBase64()}}));
    QVERIFY(!log.lines().isEmpty());
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(u"ss-word"_s) && !line.contains(u"ann"_s), qPrintable(line));

    // A final address on another site gets no password.
    const CapturedDownload moved = CapturedDownload::fromMessage(QJsonObject{{u"finalUrl"_s,
                                                                              u"https://cdn.example.test/a.zip"_s}},
                                                                 u"https://ann:pw@example.test/a.zip"_s);
    QCOMPARE(moved.url, u"https://example.test/a.zip"_s);
    QVERIFY(moved.session.headers.isEmpty());
}

void TestSocketServer::hidesTheSessionInTheLog()
{
    BrowserSocketServer server(secret, nullptr, 0);
    QSignalSpy received(&server, &BrowserSocketServer::receiveUrl);
    auto client = connectClient(server.serverPort());
    QVERIFY(client);
    LogCapture log;
    client->socket->sendTextMessage(
        u"{\"id\":1,\"url\":\"https://example.test/a.zip\",\"cookies\":\"sid=secret-cookie\","
        "\"referrer\":\"https://example.test/page?token=secret-referrer\",\"userAgent\":\"secret-agent\"}"_s);
    QVERIFY(received.wait());
    QCOMPARE(received.first().first().value<CapturedDownload>().session.headers.size(), 3);
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(u"debug|Received message: {"_s), qPrintable(lines.first()));
    for (const QString &member : {u"cookies"_s, u"referrer"_s, u"userAgent"_s})
        QVERIFY2(lines.first().contains(u"\""_s + member + u"\":\"(hidden)\""_s), qPrintable(lines.first()));
    QVERIFY(lines.first().contains(u"\"url\":\"https://example.test/a.zip\""_s));
    QVERIFY(!lines.first().contains(u"secret"_s));
}

void TestSocketServer::logTextIsEscapedAndCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("plain") << u"https://example.test/a?b=c#d"_s << u"https://example.test/a?b=c#d"_s;
    QTest::newRow("Chinese") << u"下载 文件.zip"_s << u"下载 文件.zip"_s;
    QTest::newRow("line breaks and tab") << u"a\r\nb\tc"_s << u"a\\r\\nb\\tc"_s;
    QTest::newRow("other control characters")
        << QString(QChar(0)) + u"\u001b\u007f\u0085x"_s << u"\\x00\\x1b\\x7f\\x85x"_s;
    QTest::newRow("Unicode line separators") << u"a\u2028b\u2029"_s << u"a\\u2028b\\u2029"_s;
    QTest::newRow("long") << QString(1000, u'a') << QString(400, u'a') + u"…(600 more characters)"_s;
    // Never half a character at the cut.
    QTest::newRow("cut before a pair") << QString(399, u'a') + u"😀b"_s
                                       << QString(399, u'a') + u"…(3 more characters)"_s;
}

void TestSocketServer::logTextIsEscapedAndCut()
{
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QCOMPARE(logText(text), logged);
}

QTEST_GUILESS_MAIN(TestSocketServer)
#include "test_socket_server.moc"
