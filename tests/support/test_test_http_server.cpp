/*
 * Checks the test HTTP server from outside, with real libcurl transfers and raw sockets, against
 * its own request log and connection counts. A test registers content under a path with the fault
 * it wants, fetches it through a blocking client and compares status, body and headers with what
 * that fault should produce. The server answers from another thread, so whatever the client cannot
 * observe directly, such as a closed connection, is polled for. Server and client are made anew
 * for each test row, so counters start from zero.
 */
#include "test_http_server.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <curl/curl.h>

#include <future>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// Lets the options struct be a column of test data, since addColumn and QFETCH pass values by
// their metatype.
Q_DECLARE_METATYPE(TestHttpOptions)

namespace {

// The same size gives the same bytes, so a test can rebuild what it expects. The term i * 131
// repeats every 256 bytes, and i / 251 breaks that: byte 0 is 0, but byte 256 is (256 * 131 + 1) &
// 0xff = 1. A range served 256 bytes off therefore still differs.
QByteArray makeContent(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 251) & 0xff);
    return data;
}

// The outcome of one transfer. code tells whether the transfer itself ended properly and status
// what the server said, and the two are independent: a body cut short has status 200 or 206
// together with CURLE_PARTIAL_FILE. status stays 0 when no response came.
struct Answer
{
    CURLcode code = CURLE_OK;
    long status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; // of the last response, lower-case names
    QByteArray url;                       // after redirects
    QByteArray header(const QByteArray &name) const { return headers.value(name); }
};

// libcurl calls this for each piece of the body, so the pieces are appended. It must return the
// number of bytes it was given, as any other count aborts the transfer.
size_t onBody(char *data, size_t size, size_t count, void *answer)
{
    static_cast<Answer *>(answer)->body.append(data, qsizetype(size * count));
    return size * count;
}

// libcurl calls this once for each header line, with the status line and the empty last line among
// them. The data has no terminating null, hence the explicit length.
size_t onHeader(char *data, size_t size, size_t count, void *answer)
{
    auto *a = static_cast<Answer *>(answer);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // A status line begins another response, so the headers of a redirect don't mix with those of
    // its target.
    if (line.startsWith("HTTP/"))
        a->headers.clear();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        a->headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    return size * count;
}

// A blocking libcurl client, as the engine uses; the server answers from its own thread.
// One handle per client, so its requests share a keep-alive connection.
class Client
{
public:
    // curl_easy_init also does libcurl's global set-up if nothing did so before. init() makes a
    // client on the test thread first, so this has happened before throttleAndDelay makes one on
    // another thread. Destroying the client closes its connection, which tests use to end it.
    Client() : m_curl(curl_easy_init(), &curl_easy_cleanup) {}

    // extra: more request header lines; decode: the codings curl offers and decodes.
    Answer fetch(const QUrl &url, const QByteArray &method = "GET", const QByteArray &range = {},
                 const QByteArrayList &extra = {}, const QByteArray &decode = {})
    {
        CURL *c = m_curl.get();
        Answer answer;
        // Clears the options of the previous fetch, such as NOBODY after a HEAD, but keeps the
        // live connection, which is what lets requests share it.
        curl_easy_reset(c);
        const QByteArray address = url.toEncoded();
        curl_easy_setopt(c, CURLOPT_URL, address.constData());
        // Only "HEAD" makes a difference here; with any other method the request goes out as a
        // GET.
        curl_easy_setopt(c, CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &answer);
        curl_slist *headers = curl_slist_append(nullptr, "X-Probe: yes");
        // Sent as a plain header line, so range has to carry its unit, as in "bytes=0-9".
        const QByteArray rangeLine = "Range: " + range;
        if (!range.isEmpty())
            headers = curl_slist_append(headers, rangeLine.constData());
        for (const QByteArray &line : extra)
            headers = curl_slist_append(headers, line.constData());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        // With this option libcurl both offers the codings and decodes the body. An
        // Accept-Encoding line passed in extra merely offers them, and the body arrives still
        // coded.
        if (!decode.isEmpty())
            curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, decode.constData());
        // libcurl does not copy the header list, so it may be freed only after the transfer.
        answer.code = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
        char *effective = nullptr;
        curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
        // The string belongs to the handle, so it is copied here before the handle is used again.
        answer.url = effective;
        curl_slist_free_all(headers);
        return answer;
    }

private:
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> m_curl;
};

} // namespace

// Qt Test runs init() and cleanup() around every test function and around every row of its data,
// so no row sees requests, connections or fault counters of another.
class TestTestHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ranges_data();
    void ranges();
    void faultyBodies_data();
    void faultyBodies();
    void redirects_data();
    void redirects();
    void headStatusAndFailures();
    void keepAliveAndLog();
    void throttleAndDelay();
    void parallelRanges();
    void connectionCap_data();
    void connectionCap();
    void validatorsAndIfRange();
    void codings_data();
    void codings();

private:
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<Client> m_client;
    // The expected "/1000" in the Content-Range values depends on this size.
    const QByteArray m_content = makeContent(1000);
};

void TestTestHttpServer::init()
{
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->start());
    QVERIFY(m_server->port() != 0);
    m_client = std::make_unique<Client>();
}

// Does no harm after a test that has already let go of its client, since resetting an empty
// pointer does nothing.
void TestTestHttpServer::cleanup()
{
    m_client.reset();
    m_server.reset();
}

// The logged columns hold what the client asked for, not what it got, so they keep an end past the
// file or a start that the server shifted. A from of -1 means that the body is not compared.
void TestTestHttpServer::ranges_data()
{
    QTest::addColumn<TestHttpOptions>("options");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("from"); // expected body = content.mid(from, length)
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("loggedStart");
    QTest::addColumn<qint64>("loggedEnd");

    // The LL suffixes matter: a value must have exactly its column's type, here qint64.
    QTest::newRow("whole") << TestHttpOptions{} << QByteArray() << 200 << 0LL << 1000LL << QByteArray() << -1LL << -1LL;
    // Both ends of a range are inclusive, so 100-199 is 100 bytes.
    QTest::newRow("closed range") << TestHttpOptions{} << "bytes=100-199"_ba << 206 << 100LL << 100LL
                                  << "bytes 100-199/1000"_ba << 100LL << 199LL;
    QTest::newRow("open range") << TestHttpOptions{} << "bytes=990-"_ba << 206 << 990LL << 10LL
                                << "bytes 990-999/1000"_ba << 990LL << -1LL;
    // The end is cut to the last byte, 999, which leaves 1000 - 900 = 100 bytes, while the log
    // keeps 5000.
    QTest::newRow("end past size") << TestHttpOptions{} << "bytes=900-5000"_ba << 206 << 900LL << 100LL
                                   << "bytes 900-999/1000"_ba << 900LL << 5000LL;
    QTest::newRow("one byte") << TestHttpOptions{} << "bytes=0-0"_ba << 206 << 0LL << 1LL << "bytes 0-0/1000"_ba << 0LL
                              << 0LL;
    QTest::newRow("ignore range") << TestHttpOptions{.ignoreRange = true} << "bytes=100-199"_ba << 200 << 0LL << 1000LL
                                  << QByteArray() << 100LL << 199LL;
    // The start moves to 100 - 50 = 50 and the length stays 100, so bytes 50-149 arrive and the
    // header admits it.
    QTest::newRow("shifted start") << TestHttpOptions{.rangeShift = -50} << "bytes=100-199"_ba << 206 << 50LL << 100LL
                                   << "bytes 50-149/1000"_ba << 100LL << 199LL;
    // The last byte is 999, so 1000 is the first start that cannot be served.
    QTest::newRow("start past size") << TestHttpOptions{} << "bytes=1000-"_ba << 416 << -1LL << 0LL << "bytes */1000"_ba
                                     << 1000LL << -1LL;
}

void TestTestHttpServer::ranges()
{
    QFETCH(TestHttpOptions, options);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qint64, from);
    QFETCH(qint64, length);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, loggedStart);
    QFETCH(qint64, loggedEnd);

    m_server->addFile(u"/data/file.bin"_s, m_content, options);
    // The query must not keep the server from finding the path. The checks below expect it in the
    // logged target, but not in the logged path.
    const Answer answer = m_client->fetch(m_server->url(u"/data/file.bin?x=1"_s), "GET", range);
    QCOMPARE(answer.status, status);
    if (from >= 0)
        QCOMPARE(answer.body, m_content.mid(from, length));
    QCOMPARE(answer.header("content-range"), contentRange);
    if (status != 416)
        QCOMPARE(answer.headers.contains("accept-ranges"), !options.ignoreRange);

    const QList<TestHttpServer::Request> seen = m_server->requests(u"/data/file.bin"_s);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().method, "GET"_ba);
    QCOMPARE(seen.first().target, "/data/file.bin?x=1"_ba);
    QCOMPARE(seen.first().rangeStart, loggedStart);
    QCOMPARE(seen.first().rangeEnd, loggedEnd);
}

// Each row describes two equal requests in a row, so that a fault limited to the first answer can
// be told from one that stays.
void TestTestHttpServer::faultyBodies_data()
{
    QTest::addColumn<TestHttpOptions>("options");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<qint64>("firstLength"); // bytes the first answer carries
    QTest::addColumn<bool>("firstFails");    // the client sees the body end early
    QTest::addColumn<qint64>("from");        // both answers start here
    QTest::addColumn<qint64>("secondLength");

    QTest::newRow("drop first") << TestHttpOptions{.dropAfter = 300, .dropCount = 1} << QByteArray() << 300LL << true
                                << 0LL << 1000LL;
    // With dropCount left at 0 the fault never wears off, so the second answer is cut after 10
    // bytes as well.
    QTest::newRow("drop ranged always") << TestHttpOptions{.dropAfter = 10} << "bytes=500-999"_ba << 10LL << true
                                        << 500LL << 10LL;
    // The range is 100 bytes long and the header promises them all, but 99 are sent, which is why
    // the client reports a failure.
    QTest::newRow("short 206 once") << TestHttpOptions{.shortBy = 1, .shortCount = 1} << "bytes=100-199"_ba << 99LL
                                    << true << 100LL << 100LL;
    // Without a length the end of the connection is the end of the body, so the client sees no
    // error. The range is ignored too, hence all 1000 bytes from 0.
    QTest::newRow("no content length") << TestHttpOptions{.omitContentLength = true} << "bytes=100-199"_ba << 1000LL
                                       << false << 0LL << 1000LL;
}

void TestTestHttpServer::faultyBodies()
{
    QFETCH(TestHttpOptions, options);
    QFETCH(QByteArray, range);
    QFETCH(qint64, firstLength);
    QFETCH(bool, firstFails);
    QFETCH(qint64, from);
    QFETCH(qint64, secondLength);

    m_server->addFile(u"/f"_s, m_content, options);
    const Answer first = m_client->fetch(m_server->url(u"/f"_s), "GET", range);
    QCOMPARE(first.body, m_content.mid(from, firstLength));
    // libcurl returns CURLE_PARTIAL_FILE when the connection closes before Content-Length bytes
    // have arrived.
    QCOMPARE(first.code, firstFails ? CURLE_PARTIAL_FILE : CURLE_OK);
    if (options.omitContentLength)
        QVERIFY(!first.headers.contains("content-length"));

    const Answer second = m_client->fetch(m_server->url(u"/f"_s), "GET", range);
    QCOMPARE(second.body, m_content.mid(from, secondLength));
    // Every faulty answer ends its connection; the server notices the client's side too.
    m_client.reset();
    QTRY_COMPARE(m_server->openConnections(), 0);
}

void TestTestHttpServer::redirects_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");

    QTest::newRow("301 absolute path") << 301 << "/dir/new.bin"_ba;
    QTest::newRow("302 relative") << 302 << "new.bin"_ba;
    // The empty location stands for a full URL, which can't be written here: data functions run
    // before init(), when there is no server and no port yet.
    QTest::newRow("307 full url") << 307 << QByteArray();
}

void TestTestHttpServer::redirects()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    if (location.isEmpty())
        location = m_server->url(u"/dir/new.bin"_s).toEncoded();

    // The relative "new.bin" resolves against the folder of this path, giving /dir/new.bin like
    // the other two forms.
    m_server->addFile(u"/dir/old"_s, {}, {.redirectStatus = status, .location = location});
    m_server->addFile(u"/dir/new.bin"_s, m_content);
    const Answer answer = m_client->fetch(m_server->url(u"/dir/old"_s));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, m_content);
    QCOMPARE(answer.url, m_server->url(u"/dir/new.bin"_s).toEncoded());

    const QList<TestHttpServer::Request> seen = m_server->requests();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).path, u"/dir/old"_s);
    QCOMPARE(seen.at(1).path, u"/dir/new.bin"_s);
}

// Takes one path through three sets of options, each replacing the one before, so the order of the
// steps matters.
void TestTestHttpServer::headStatusAndFailures()
{
    m_server->addFile(u"/signed"_s, m_content,
                      {.headStatus = 405, .headers = {{"Content-Disposition", "attachment; filename=\"a b.zip\""}}});
    QCOMPARE(m_client->fetch(m_server->url(u"/signed"_s), "HEAD").status, 405);
    const Answer get = m_client->fetch(m_server->url(u"/signed"_s), "GET", "bytes=0-0");
    QCOMPARE(get.status, 206);
    QCOMPARE(get.header("content-range"), "bytes 0-0/1000"_ba);
    QCOMPARE(get.header("content-disposition"), "attachment; filename=\"a b.zip\""_ba);

    // Failures count from the moment the options are set.
    m_server->setOptions(u"/signed"_s, {.failCount = 2, .failStatus = 503});
    // Without a failMethod a HEAD counts as well: it uses up the first of the two failures, the
    // GET after it the second, and the third request succeeds.
    QCOMPARE(m_client->fetch(m_server->url(u"/signed"_s), "HEAD").status, 503);
    QCOMPARE(m_client->fetch(m_server->url(u"/signed"_s)).status, 503);
    const Answer third = m_client->fetch(m_server->url(u"/signed"_s));
    QCOMPARE(third.status, 200);
    QCOMPARE(third.body, m_content);
    QCOMPARE(m_client->fetch(m_server->url(u"/missing"_s)).status, 404);

    // A link good for one download: HEAD as often as asked, one GET, then 410.
    m_server->setOptions(u"/signed"_s, {.getsServed = 1});
    QCOMPARE(m_client->fetch(m_server->url(u"/signed"_s), "HEAD").status, 200);
    // A ranged GET of a single byte already uses up the one download, so the full GET at the end
    // is refused, while the HEAD in between is not counted.
    QCOMPARE(m_client->fetch(m_server->url(u"/signed"_s), "GET", "bytes=0-0").status, 206);
    QCOMPARE(m_client->fetch(m_server->url(u"/signed"_s), "HEAD").status, 200);
    QCOMPARE(m_client->fetch(m_server->url(u"/signed"_s)).status, 410);
}

void TestTestHttpServer::keepAliveAndLog()
{
    m_server->addFile(u"/k"_s, m_content);
    QCOMPARE(m_client->fetch(m_server->url(u"/k"_s)).body, m_content);
    QCOMPARE(m_client->fetch(m_server->url(u"/k"_s), "GET", "bytes=1-2").body, m_content.mid(1, 2));
    // A total of 1 after two fetches shows that the second reused the connection of the first; the
    // open count alone would not, as the first could have been closed and replaced.
    QCOMPARE(m_server->totalConnections(), 1);
    QCOMPARE(m_server->openConnections(), 1);

    const QList<TestHttpServer::Request> seen = m_server->requests();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).connection, seen.at(1).connection);
    QCOMPARE(seen.at(1).header("x-probe"), "yes"_ba);
    QCOMPARE(seen.at(1).header("range"), "bytes=1-2"_ba);
    QVERIFY(seen.at(1).header("host").startsWith("127.0.0.1:"));
    m_server->clearRequests();
    QVERIFY(m_server->requests().isEmpty());

    m_client.reset();
    QTRY_COMPARE(m_server->openConnections(), 0);
}

void TestTestHttpServer::throttleAndDelay()
{
    // Lower bounds only: a throttle or a delay can never make an answer arrive sooner.
    m_server->addFile(u"/slow"_s, makeContent(40000), {.throttle = 200000});
    m_server->addFile(u"/late"_s, m_content, {.delayMs = 400});
    m_server->addFile(u"/now"_s, m_content);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_client->fetch(m_server->url(u"/slow"_s)).body, makeContent(40000));
    // 40000 bytes at 200000 a second take about 200 ms; the bound leaves 50 ms of slack.
    QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));

    // A delayed answer is logged at once and holds up nothing else on the server.
    clock.restart();
    // The other thread gets a client of its own, because a curl handle must not be used by two
    // threads at once. The URL is built on the test thread, when the lambda is created.
    std::future<Answer> late = std::async(std::launch::async,
                                          [url = m_server->url(u"/late"_s)] { return Client().fetch(url); });
    // Waits until the server has the delayed request. Otherwise /now could be answered before
    // /late even arrived, and the test would prove nothing.
    QTRY_COMPARE(m_server->requests(u"/late"_s).size(), 1);
    QCOMPARE(m_client->fetch(m_server->url(u"/now"_s)).body, m_content);
    // A wait of zero only asks for the state. The delayed answer must still be outstanding after
    // /now was served in full.
    QVERIFY(late.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    QCOMPARE(late.get().body, m_content);
    QVERIFY(clock.elapsed() >= 350);
}

// Drives 256 transfers from this one thread with a curl multi handle, then joins the bodies by
// their index, so the order in which they finish does not matter.
void TestTestHttpServer::parallelRanges()
{
    // As many connections at once as an engine opens; together the ranges tile the file.
    constexpr int kRanges = 256;
    // The 17 extra bytes keep the size from being a multiple of the range length. The last range
    // takes them: it runs from 255 * 4096 = 1044480 to 1048592, which is 4113 bytes.
    const QByteArray content = makeContent(kRanges * 4096 + 17);
    m_server->addFile(u"/big"_s, content, {.throttle = 1 << 20});
    const QByteArray address = m_server->url(u"/big"_s).toEncoded();

    CURLM *multi = curl_multi_init();
    // Sized once, because each handle writes through a pointer to its element, which a growing
    // vector would leave dangling.
    std::vector<Answer> answers(kRanges);
    std::vector<QByteArray> ranges(kRanges);
    std::vector<CURL *> handles;
    for (int i = 0; i < kRanges; ++i) {
        const qint64 from = qint64(i) * 4096;
        const qint64 to = i + 1 == kRanges ? content.size() - 1 : from + 4095;
        ranges[i] = QByteArray::number(from) + '-' + QByteArray::number(to);
        CURL *c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, address.constData());
        // CURLOPT_RANGE takes the bare "0-4095" and adds the unit itself.
        curl_easy_setopt(c, CURLOPT_RANGE, ranges[i].constData());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &answers[i]);
        curl_multi_add_handle(multi, c);
        handles.push_back(c);
    }
    int running = 1;
    QElapsedTimer clock;
    clock.start();
    // running starts at 1 to enter the loop, and curl_multi_perform then sets it to the number of
    // unfinished transfers. After 20 seconds the loop gives up, so a hang shows as a failed
    // comparison below.
    while (running > 0 && clock.elapsed() < 20000) {
        curl_multi_perform(multi, &running);
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (CURL *c : handles) {
        // A handle has to leave the multi handle before it is cleaned up, and the multi handle
        // goes last. It owns the connections, so the open count can reach 0 only after that.
        curl_multi_remove_handle(multi, c);
        curl_easy_cleanup(c);
    }
    curl_multi_cleanup(multi);

    QByteArray joined;
    for (const Answer &a : answers)
        joined += a.body;
    QCOMPARE(joined.size(), content.size());
    // QVERIFY instead of QCOMPARE, since a failure would otherwise try to print a megabyte; the
    // sizes compared before give the useful numbers.
    QVERIFY(joined == content);
    // Holds only if no transfer reused the connection of another.
    QCOMPARE(m_server->totalConnections(), kRanges);
    QCOMPARE(m_server->requests(u"/big"_s).size(), kRanges);
    QTRY_COMPARE(m_server->openConnections(), 0);
}

void TestTestHttpServer::connectionCap_data()
{
    QTest::addColumn<int>("capStatus");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::newRow("503 with Retry-After") << 503 << "7"_ba;
    QTest::newRow("429") << 429 << QByteArray();
    // Status 0 means that no answer is sent at all, so the client gets an error instead of a
    // status.
    QTest::newRow("closed before the first byte") << 0 << QByteArray();
}

// Two raw sockets fill the cap of 2, a third request has to be refused, and once one holder is
// gone the same request has to succeed.
void TestTestHttpServer::connectionCap()
{
    QFETCH(int, capStatus);
    QFETCH(QByteArray, retryAfter);
    // Two responses that cannot end while the test looks: 1000 bytes a second of 100000.
    const QByteArray content = makeContent(100000);
    const TestHttpOptions capped{.maxActive = 2, .capStatus = capStatus, .capRetryAfter = retryAfter};
    // The same cap with a throttle; the unthrottled set is needed again at the end.
    TestHttpOptions slow = capped;
    slow.throttle = 1000;
    m_server->addFile(u"/capped"_s, content, slow);
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    for (int i = 0; i < 2; ++i) {
        // Raw sockets, as Client::fetch would block until the slow response had ended.
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(u"127.0.0.1"_s, m_server->port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write("GET /capped HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(socket->waitForBytesWritten(5000));
        holders.push_back(std::move(socket));
    }
    // Both requests must have reached the server before the third is sent, or that one could take
    // one of the two places itself.
    QTRY_COMPARE(m_server->requests(u"/capped"_s).size(), 2);

    const Answer refused = m_client->fetch(m_server->url(u"/capped"_s), "GET", "bytes=0-99");
    if (capStatus == 0) {
        // The connection closed without a single byte of an answer. This client has made no
        // request before, so its connection is new and libcurl reports the error instead of
        // retrying, as it may on a reused one.
        QCOMPARE(refused.code, CURLE_GOT_NOTHING);
    } else {
        QCOMPARE(refused.status, long(capStatus));
        QCOMPARE(refused.header("retry-after"), retryAfter);
    }
    QCOMPARE(m_server->refusedRequests(), 1);

    // A response that ends, here by its client going away, frees its place.
    holders.front()->abort();
    // Three connections were open: two holders and the client's, kept alive after its refusal. One
    // holder is gone, which leaves 2, or 1 when the server closed the client's connection instead
    // of answering.
    QTRY_COMPARE(m_server->openConnections(), capStatus == 0 ? 1 : 2);
    m_server->setOptions(u"/capped"_s, capped);
    const Answer served = m_client->fetch(m_server->url(u"/capped"_s), "GET", "bytes=0-99");
    QCOMPARE(served.status, 206);
    QCOMPARE(served.body, content.first(100));
    // Still the one refusal from before, so the last request got in under the cap.
    QCOMPARE(m_server->refusedRequests(), 1);
}

void TestTestHttpServer::validatorsAndIfRange()
{
    m_server->addFile(u"/v"_s, m_content);
    const Answer whole = m_client->fetch(m_server->url(u"/v"_s));
    const QByteArray etag = whole.header("etag");
    const QByteArray date = whole.header("last-modified");
    // A weak tag would start with W/ and fail this check.
    QVERIFY(etag.startsWith('"') && etag.endsWith('"'));
    QVERIFY(date.endsWith(" GMT"));
    // If-Range naming the file gets the part; naming another version, the whole file.
    QCOMPARE(m_client->fetch(m_server->url(u"/v"_s), "GET", "bytes=1-2", {"If-Range: " + etag}).status, 206);
    QCOMPARE(m_client->fetch(m_server->url(u"/v"_s), "GET", "bytes=1-2", {"If-Range: " + date}).status, 206);
    const Answer other = m_client->fetch(m_server->url(u"/v"_s), "GET", "bytes=1-2", {"If-Range: \"x\""});
    QCOMPARE(other.status, 200);
    QCOMPARE(other.body, m_content);
    // Another content, other validators.
    m_server->addFile(u"/v"_s, makeContent(999));
    // The new content is the old one without its last byte, and even that must change both
    // validators.
    const Answer changed = m_client->fetch(m_server->url(u"/v"_s), "HEAD");
    QVERIFY(changed.header("etag") != etag);
    QVERIFY(changed.header("last-modified") != date);
    // The old tag no longer names the file, so the whole new content comes back; a part would let
    // a client join pieces of two versions.
    QCOMPARE(m_client->fetch(m_server->url(u"/v"_s), "GET", "bytes=1-2", {"If-Range: " + etag}).status, 200);
    // Left out on request: then no If-Range can name the file.
    m_server->setOptions(u"/v"_s, {.noEtag = true, .noLastModified = true});
    // Sends the tag that would have matched a moment ago, so the 200 comes from the missing
    // validators and not from a wrong tag.
    const Answer bare = m_client->fetch(m_server->url(u"/v"_s), "GET", "bytes=1-2",
                                        {"If-Range: " + changed.header("etag")});
    QCOMPARE(bare.status, 200);
    QVERIFY(!bare.headers.contains("etag") && !bare.headers.contains("last-modified"));
}

void TestTestHttpServer::codings_data()
{
    QTest::addColumn<QByteArray>("coding");
    // The "br" row needs a libcurl built with Brotli, because codings() has it decode the body.
    QTest::newRow("deflate") << QByteArray("deflate");
    QTest::newRow("br") << QByteArray("br");
}

// The coded body only for a client that offers the coding, in whole and in ranges.
void TestTestHttpServer::codings()
{
    QFETCH(QByteArray, coding);
    const QByteArray content = makeContent(100000);
    m_server->addFile(u"/z"_s, content, {.encodeWhenOffered = coding});
    // libcurl decodes the body but passes the headers on unchanged, so the coding still shows in
    // them.
    const Answer decoded = m_client->fetch(m_server->url(u"/z"_s), "GET", {}, {}, coding);
    QCOMPARE(decoded.header("content-encoding"), coding);
    QCOMPARE(decoded.body, content);
    // The coding is offered by a header line alone, so raw holds the coded bytes as they were
    // sent.
    const Answer raw = m_client->fetch(m_server->url(u"/z"_s), "GET", {}, {"Accept-Encoding: " + coding});
    QVERIFY(raw.body.size() < content.size());
    const Answer part = m_client->fetch(m_server->url(u"/z"_s), "GET", "bytes=0-9", {"Accept-Encoding: " + coding});
    QCOMPARE(part.status, 206);
    // A range counts bytes of the coded body, not of the content, so the part equals the start of
    // raw.
    QCOMPARE(part.body, raw.body.left(10));
    const Answer plain = m_client->fetch(m_server->url(u"/z"_s), "GET", {}, {"Accept-Encoding: identity"});
    QVERIFY(!plain.headers.contains("content-encoding"));
    QCOMPARE(plain.body, content);
}

// Runs with a QCoreApplication, so no display is needed, yet there are events for the QTRY loops
// to process.
QTEST_GUILESS_MAIN(TestTestHttpServer)
#include "test_test_http_server.moc"
