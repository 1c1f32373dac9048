#include "app/common/custom_socket.h"
#include "app/common/socket_server_control.h"

#include "log_capture.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString expectedVersionMessage =
    u"{\"type\": \"version\", \"ClientVersion\": \"3.4.2\", \"LatestExtensionVersion\": \"1.0.3\"}"_s;
const QString sentinelUrl = u"https://example.test/sentinel.bin"_s;

// A connected client that has received its version message.
struct Client
{
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    std::unique_ptr<QSignalSpy> messages =
        std::make_unique<QSignalSpy>(socket.get(), &QWebSocket::textMessageReceived);
};

std::unique_ptr<Client> connectClient(quint16 port)
{
    auto client = std::make_unique<Client>();
    client->socket->open(QUrl(u"ws://127.0.0.1:"_s + QString::number(port)));
    if (client->messages->isEmpty() && !client->messages->wait(5000))
        return nullptr;
    return client;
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

// Stands in for the main window's handler of received links.
class LinkCounter : public QObject
{
public:
    void onReceiveUrl(const QString &url) { urls.append(url); }
    QStringList urls;
};

} // namespace

class TestSocketServer : public QObject
{
    Q_OBJECT

private slots:
    void listensOnLoopbackAndLogsIt();
    void portHeldElsewhereIsLoggedAsError();
    void sendsVersionMessageToEachClient();
    void handlesMessages_data();
    void handlesMessages();
    void downloadableLinks_data();
    void downloadableLinks();
    void twoClientsAndOneLeaving();
    void checksOriginAtHandshake_data();
    void checksOriginAtHandshake();
    void refusedOriginNeverConnects();
    void oversizedMessageClosesConnection();
    void limitsNumberOfClients();
    void runTwiceKeepsOneServerAndHandler();
    void stopAndRunAgain();
};

void TestSocketServer::listensOnLoopbackAndLogsIt()
{
    LogCapture log;
    OrbalinSocketServer server(nullptr, 0);
    QVERIFY(server.isListening());
    QVERIFY(server.serverPort() != 0);
    QVERIFY(log.contains(u"info|Server started on ws://127.0.0.1:"_s + QString::number(server.serverPort())));
}

void TestSocketServer::portHeldElsewhereIsLoggedAsError()
{
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost, 0));
    LogCapture log;
    OrbalinSocketServer server(nullptr, other.serverPort());
    QVERIFY(!server.isListening());
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(u"error|Failed to listen on ws://127.0.0.1:"_s
                                      + QString::number(other.serverPort()) + u": "_s),
             qPrintable(lines.first()));
    QVERIFY(lines.first().size() > u"error|Failed to listen on ws://127.0.0.1:00000: "_s.size());
}

void TestSocketServer::sendsVersionMessageToEachClient()
{
    OrbalinSocketServer server(nullptr, 0);
    auto client = connectClient(server.serverPort());
    QVERIFY(client);
    QCOMPARE(client->messages->first().first().toString(), expectedVersionMessage);
    QCOMPARE(OrbalinSocketServer::versionMessage(), expectedVersionMessage);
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
    QTest::newRow("url with another type") << otherType << link
                                           << QStringList{u"debug|Received message: "_s + otherType};
    const QString captured = u"{\"id\":7,\"url\":\"https://example.test/file.zip\",\"mime\":\"\","
                             "\"fileSize\":1024,\"startTime\":\"2024-12-15T02:00:00.000Z\",\"state\":\"in_progress\"}"_s;
    QTest::newRow("url without type") << captured << link
                                      << QStringList{u"debug|Received message: "_s + captured};
    QTest::newRow("not JSON") << u"hello"_s << QString() << QStringList{u"error|Failed to decode JSON message"_s};
    QTest::newRow("JSON array") << u"[1,2]"_s << QString()
                                << QStringList{u"error|Error processing message: the message is not a JSON object"_s};
    QTest::newRow("empty object") << u"{}"_s << QString()
                                  << QStringList{u"debug|Received message: {}"_s,
                                                 u"error|Received message does not contain 'url'"_s};
    const QString number = u"{\"url\":42}"_s;
    QTest::newRow("url not a text") << number << QString()
                                    << QStringList{u"debug|Received message: "_s + number,
                                                   u"error|Error processing message: 'url' is not a string"_s};
    for (const QString &other : {u"file:///etc/passwd"_s, u"ftp://example.test/a"_s, u"javascript:alert(1)"_s,
                                 QString(), u"https://"_s}) {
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

    OrbalinSocketServer server(nullptr, 0);
    QSignalSpy received(&server, &OrbalinSocketServer::receiveUrl);
    auto client = connectClient(server.serverPort());
    QVERIFY(client);

    LogCapture log;
    client->socket->sendTextMessage(message);
    // Messages are handled in order: once the sentinel's link is out, the message before it is done.
    const QString sentinel = u"{\"url\":\""_s + sentinelUrl + u"\"}"_s;
    client->socket->sendTextMessage(sentinel);
    QTRY_VERIFY(!received.isEmpty() && received.last().first().toString() == sentinelUrl);

    QStringList expectedUrls;
    if (!url.isEmpty())
        expectedUrls << url;
    expectedUrls << sentinelUrl;
    QStringList urls;
    for (const auto &arguments : received)
        urls << arguments.first().toString();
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
    QCOMPARE(OrbalinSocketServer::isDownloadableLink(url), downloadable);
}

void TestSocketServer::twoClientsAndOneLeaving()
{
    LogCapture log;
    OrbalinSocketServer server(nullptr, 0);
    QSignalSpy received(&server, &OrbalinSocketServer::receiveUrl);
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
    QCOMPARE(received.last().first().toString(), u"https://example.test/3"_s);
    QCOMPARE(second->socket->state(), QAbstractSocket::ConnectedState);
}

void TestSocketServer::checksOriginAtHandshake_data()
{
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("absent") << QByteArray() << true;
    QTest::newRow("extension") << QByteArray("chrome-extension://abcdefghijklmnopabcdefghijklmnop") << true;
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
    OrbalinSocketServer server(nullptr, 0);
    log.clear();
    const QByteArray status = handshakeStatus(server.serverPort(), origin);
    if (allowed) {
        QCOMPARE(status, QByteArray("HTTP/1.1 101 Switching Protocols"));
    } else {
        QVERIFY2(status.startsWith("HTTP/1.1 403"), status.constData());
        QTRY_VERIFY(log.contains(u"warning|Refused WebSocket connection from origin "_s + QString::fromUtf8(origin)));
        QVERIFY(server.connectedClients().isEmpty());
    }
}

void TestSocketServer::refusedOriginNeverConnects()
{
    OrbalinSocketServer server(nullptr, 0);
    QSignalSpy received(&server, &OrbalinSocketServer::receiveUrl);
    QWebSocket page(u"https://evil.test"_s);
    QSignalSpy connected(&page, &QWebSocket::connected);
    QSignalSpy errors(&page, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    page.open(QUrl(u"ws://127.0.0.1:"_s + QString::number(server.serverPort())));
    QVERIFY(errors.wait());
    QVERIFY(connected.isEmpty());
    QVERIFY(server.connectedClients().isEmpty());

    // The same program as an extension gets in.
    QWebSocket extension(u"chrome-extension://abcdefghijklmnopabcdefghijklmnop"_s);
    QSignalSpy messages(&extension, &QWebSocket::textMessageReceived);
    extension.open(QUrl(u"ws://127.0.0.1:"_s + QString::number(server.serverPort())));
    QVERIFY(messages.wait());
    QCOMPARE(messages.first().first().toString(), expectedVersionMessage);
}

void TestSocketServer::oversizedMessageClosesConnection()
{
    LogCapture log;
    OrbalinSocketServer server(nullptr, 0);
    QSignalSpy received(&server, &OrbalinSocketServer::receiveUrl);
    auto client = connectClient(server.serverPort());
    QVERIFY(client);
    QSignalSpy disconnected(client->socket.get(), &QWebSocket::disconnected);
    const QString peer = u"127.0.0.1:"_s + QString::number(client->socket->localPort());

    // Just at the limit still passes.
    const QString prefix = u"{\"url\":\"https://example.test/?q="_s;
    QString atLimit = prefix + QString(OrbalinSocketServer::maxMessageSize - prefix.size() - 2, u'a') + u"\"}"_s;
    QCOMPARE(atLimit.toUtf8().size(), OrbalinSocketServer::maxMessageSize);
    client->socket->sendTextMessage(atLimit);
    QVERIFY(received.wait());

    client->socket->sendTextMessage(prefix + QString(OrbalinSocketServer::maxMessageSize, u'a') + u"\"}"_s);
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
    OrbalinSocketServer server(nullptr, 0);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < OrbalinSocketServer::maxClients; ++i) {
        clients.push_back(connectClient(server.serverPort()));
        QVERIFY(clients.back());
    }
    QTRY_COMPARE(server.connectedClients().size(), OrbalinSocketServer::maxClients);

    QWebSocket extra;
    QSignalSpy disconnected(&extra, &QWebSocket::disconnected);
    QSignalSpy messages(&extra, &QWebSocket::textMessageReceived);
    extra.open(QUrl(u"ws://127.0.0.1:"_s + QString::number(server.serverPort())));
    QVERIFY(disconnected.wait());
    QVERIFY(messages.isEmpty());
    QCOMPARE(extra.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QVERIFY(!log.lines().filter(QRegularExpression(u"^warning\\|Refused client 127\\.0\\.0\\.1:\\d+: already 16 clients connected$"_s)).isEmpty());

    // A place freed is a place taken again.
    clients.front()->socket->close();
    QTRY_COMPARE(server.connectedClients().size(), OrbalinSocketServer::maxClients - 1);
    QVERIFY(connectClient(server.serverPort()));
}

void TestSocketServer::runTwiceKeepsOneServerAndHandler()
{
    LinkCounter window;
    QPointer<OrbalinSocketServer> holder;
    QVERIFY(runSocketServer(holder, &window, &LinkCounter::onReceiveUrl, 0));
    QPointer<OrbalinSocketServer> first = holder;
    QVERIFY(!runSocketServer(holder, &window, &LinkCounter::onReceiveUrl, 0));
    QCOMPARE(holder, first);
    QCOMPARE(window.findChildren<OrbalinSocketServer *>().size(), 1);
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
    QPointer<OrbalinSocketServer> holder;
    QVERIFY(runSocketServer(holder, &window, &LinkCounter::onReceiveUrl, 0));
    const quint16 port = holder->serverPort();
    auto client = connectClient(port);
    QVERIFY(client);

    QPointer<OrbalinSocketServer> stopped = holder;
    stopSocketServer(holder);
    QVERIFY(!holder);
    QTRY_VERIFY(!stopped);
    QVERIFY(window.children().isEmpty());
    // The old connection no longer reaches the window.
    client->socket->sendTextMessage(u"{\"url\":\"https://example.test/late\"}"_s);
    QTest::qWait(100);
    QVERIFY(window.urls.isEmpty());

    QVERIFY(runSocketServer(holder, &window, &LinkCounter::onReceiveUrl, port));
    QVERIFY(holder->isListening());
    auto again = connectClient(port);
    QVERIFY(again);
    QCOMPARE(again->messages->first().first().toString(), expectedVersionMessage);
    again->socket->sendTextMessage(u"{\"url\":\"https://example.test/again\"}"_s);
    QTRY_COMPARE(window.urls, QStringList{u"https://example.test/again"_s});
    stopSocketServer(holder);
}

QTEST_GUILESS_MAIN(TestSocketServer)
#include "test_socket_server.moc"
