/*
 * Runs DownloadTask and the link probe against a local HTTP server that can be told to misbehave,
 * and compares the resulting files, signals, log lines and requests with what is expected.
 * Building a Run already starts the probe, so a test registers its file on the server first, then
 * builds the Run, then starts the thread. Faults meant for the transfer alone are set between
 * probe and start. Resume tests leave a data file and its .obl progress file in a temporary
 * folder, or write them by hand, and point a second task at them.
 */
#include "core/logging/logger.h"
#include "core/settings/config.h"
#include "core/settings/proxy_setting.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/readable_size.h"
#include "engine/transfer/download_task.h"
#include "log_capture.h"
#include "queued_spy.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Lets a whole set of server options be a column of the QTest data tables, which store their cells
// as meta-typed values.
Q_DECLARE_METATYPE(TestHttpOptions)

namespace {

// Checks that the ranges, in list order, cover the file from byte 0 without gap or overlap. Ends
// are inclusive, so each range must start one past the previous end: 0-249, 250-499, 500-749 and
// 750-999 leave next at 1000, which must equal size. A process beyond the range's own end also
// fails, so a finished range has to report process == end, not end + 1.
bool tiles(const RangeProgressList &report, quint64 size)
{
    quint64 next = 0;
    for (const RangeProgress &info : report) {
        if (info.start != next || info.end < info.start || info.process < info.start || info.process > info.end)
            return false;
        next = info.end + 1;
    }
    return next == size;
}

// The first value is the supervisor's pass and the second the retry wait. Several tests count on
// both being short: they let a handful of passes go by and conclude that a retry would have
// happened by then.
const DownloadTimings fastTimings{100ms, 200ms, 5s};

// On Linux each directory in /proc/self/task is one thread of this process. Elsewhere the folder
// is missing and the result is 0, so a caller has to check that it exists before trusting a
// comparison.
qsizetype threadCount()
{
    return QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Without a name the task derives one from the server's answer. With a name the test decides which
// file on disk is meant, and so can aim a second task at what a first one left behind.
DownloadOptions optionsFor(const QUrl &url, int blocks, const QString &folder,
                           const std::optional<QString> &name = std::nullopt)
{
    DownloadOptions options;
    options.url = url.toString();
    options.connections = blocks;
    options.folder = folder;
    options.fileName = name;
    return options;
}

// One task with spies on its four signals and on its thread's end.
struct Run
{
    // Delegates to the constructor below. The options are put together in a lambda called on the
    // spot, because a delegating constructor has no body in which to prepare its argument before
    // the members are built.
    Run(const QUrl &url, int blocks, const QString &folder, const std::optional<QString> &name = std::nullopt,
        const DownloadTimings &timings = fastTimings, const HeaderList &sessionHeaders = {},
        const QString &source = QString())
        : Run(
            [&] {
                DownloadOptions options = optionsFor(url, blocks, folder, name);
                options.sessionHeaders = sessionHeaders;
                options.source = source;
                return options;
            }(),
            timings)
    {
    }
    // The task is constructed first and begins probing right away, before the spies are connected.
    // A test that must know how the probe ended therefore asks the task through waitProbed()
    // instead of counting taskInited signals.
    explicit Run(const DownloadOptions &options, const DownloadTimings &timings = fastTimings)
        : task(std::make_unique<DownloadTask>(options, nullptr, DownloadContext{timings})),
          inited(task.get(), &DownloadTask::taskInited),
          finished(task.get(), &DownloadTask::taskFinished),
          wrong(task.get(), &DownloadTask::gotWrong),
          info(task.get(), &DownloadTask::rangeProgressChanged),
          ended(task.get(), &QThread::finished),
          changed(task.get(), &DownloadTask::remoteFileChanged)
    {
    }
    // A QThread must not be destroyed while it runs, and a failed QVERIFY leaves the test early
    // with the transfer still going. Stopping and waiting here covers that exit too. Tests declare
    // their temporary folder before the Run, so the thread has ended by the time the folder is
    // removed.
    ~Run()
    {
        task->stop();
        task->wait();
    }
    // The probe has ended, well or not; its signal may have gone before the spies listened.
    bool waitProbed(int timeoutMs = 30000)
    {
        // True means only that the probe is over, not that it went well. Tests that need a usable
        // link add isInited() to the condition. Waiting this way keeps the event loop turning, so
        // signals are still delivered meanwhile.
        return QTest::qWaitFor([&] { return task->isInited() || task->hasFailed(); }, timeoutMs);
    }
    // The thread has ended and every signal it sent before has arrived here.
    bool waitEnded(int timeoutMs = 60000) { return ended.waitFor(1, timeoutMs) && task->wait(timeoutMs); }
    // Empty until the first report has arrived. Callers that take first() of the result check
    // info.isEmpty() before, since first() on an empty list is not allowed.
    RangeProgressList lastReport() const
    {
        return info.isEmpty() ? RangeProgressList() : info.last().first().value<RangeProgressList>();
    }

    // Declared before the spies on purpose: members are built in this order, and every spy needs
    // the finished task to connect to. Destruction runs the other way round, so the spies go
    // before the object they watch.
    std::unique_ptr<DownloadTask> task;
    QueuedSpy inited;
    QueuedSpy finished;
    QueuedSpy wrong;
    QueuedSpy info;
    QueuedSpy ended;
    QueuedSpy changed;
};

} // namespace

// QTest calls initTestCase() once and init() before every test function and every data row. The
// server and the log capture live through the whole run; only the recorded requests and log lines
// start empty for each row, while registered files stay.
class TestDownloadTask : public QObject
{
    Q_OBJECT

private:
    // Registering a path again replaces its content and options, which the tests about changed
    // remote files use to swap a file under a running or paused download. setOptions() changes the
    // behaviour alone and keeps the content.
    TestHttpServer m_server;
    // Engine log lines, kept for assertions on what the program logs.
    LogCapture m_log;

    // Downloads path into a fresh folder and checks the result is exactly content.
    void checkComplete(Run &run, const QString &folder, const QByteArray &content)
    {
        // Waits for the finish signal before anything else, so that a timeout can report the
        // task's last error. The QVERIFY macros return from this helper only; the calling test
        // goes on after a failure here unless it asks QTest::currentTestFailed().
        QVERIFY2(run.finished.waitFor(1, 60000),
                 qPrintable(run.wrong.isEmpty() ? u"no error"_s : run.wrong.last().first().value<TaskError>().text));
        // The counts and the last report below are final only once the thread has ended and its
        // queued signals have been delivered. Checked earlier, a second taskFinished or a later
        // progress report could still be on its way.
        QVERIFY(run.waitEnded());
        QCOMPARE(run.finished.size(), 1);
        // The name is taken from the task, not from the link, because the task may have chosen a
        // numbered or cleaned-up one.
        const QString path = QDir(folder).filePath(run.task->fileName());
        const QByteArray got = fileContent(path);
        QCOMPARE(got.size(), content.size());
        QVERIFY(got == content);
        // The progress file belongs to an unfinished download; if it stayed, the next task of this
        // name would take the complete file for one to resume.
        QVERIFY(!QFile::exists(path + u".obl"_s));
        const RangeProgressList last = run.lastReport();
        QVERIFY(!last.isEmpty());
        quint64 received = 0;
        // process stops at the inclusive end, so by itself it does not tell whether the last byte
        // is there; done does. The sum of received() is the independent check: four ranges of a
        // 1000-byte file must add up to 1000, not 996.
        for (const RangeProgress &worker : last) {
            QCOMPARE(worker.process, worker.end);
            QVERIFY(worker.done);
            received += worker.received();
        }
        QCOMPARE(received, quint64(content.size()));
        QVERIFY(tiles(last, quint64(content.size())));
        // Exactly one such line may exist since init() emptied the log, so this helper fits one
        // completed download per file name and data row.
        QCOMPARE(m_log.count(u"Task %1 finished!"_s.arg(run.task->fileName())), 1);
    }

    // The Range values of the GETs the server saw for path, in order.
    QStringList gets(const QString &path) const
    {
        // HEAD requests are left out, but a GET made by the probe is included. The order is that
        // in which requests reached the server, and parallel connections race, so callers sort the
        // list before comparing it with a fixed one.
        QStringList ranges;
        for (const TestHttpServer::Request &request : m_server.requests(path))
            if (request.method == "GET")
                ranges.append(QString::fromLatin1(request.header("range")));
        return ranges;
    }

    // Pauses a throttled download of content into folder once some of it is there.
    void downloadPart(const QString &path, const QString &folder, const QString &name)
    {
        // Leaves a data file and a matching .obl file for a resume. The content must be large
        // enough for the first of four ranges to exceed 100000 bytes, and the server slow or
        // stalled enough not to finish: 1 MiB gives ranges of 262144 bytes, so the stop falls well
        // inside the first one.
        Run first(m_server.url(path), 4, folder, name);
        first.task->start();
        QTRY_VERIFY_WITH_TIMEOUT(!first.info.isEmpty() && first.lastReport().first().process > 100000, 30000);
        first.task->requestStop();
        QVERIFY(first.waitEnded());
        // If the download had completed after all, there would be nothing to resume and the
        // calling test would prove nothing, so this counts as a failure here.
        QCOMPARE(first.finished.size(), 0);
        QVERIFY(QFile::exists(QDir(folder).filePath(name + u".obl"_s)));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

    // The SHA-256 asked for without a digest to meet: the finished file's, in one range, in
    // many, and after a resume; none unless asked for, as the command line runs by default.
    void sha256WithoutExpectedDigest_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("compute");
        QTest::addColumn<bool>("resumed");
        QTest::newRow("one range") << 1 << true << false;
        QTest::newRow("four ranges") << 4 << true << false;
        QTest::newRow("resumed") << 4 << true << true;
        QTest::newRow("not asked for") << 4 << false << false;
    }

    void sha256WithoutExpectedDigest()
    {
        QFETCH(int, blocks);
        QFETCH(bool, compute);
        QFETCH(bool, resumed);
        // 716803 bytes in four ranges make about 179200 each. A stall after 150000 lies beyond the
        // 100000 that downloadPart() waits for and short of a range's end, so each range still has
        // bytes missing at the pause.
        const QByteArray content = randomBytes(700 * 1024 + 3, 21);
        // A first run that stalls part-way, so that it is surely paused with ranges to resume.
        m_server.addFile(u"/sha.bin"_s, content, {.stallAfter = resumed ? 150000 : -1});
        QTemporaryDir folder;
        if (resumed) {
            downloadPart(u"/sha.bin"_s, folder.path(), u"sha.bin"_s);
            // Takes the stall away; with it in place the resumed task could be held up again.
            m_server.setOptions(u"/sha.bin"_s, {});
        }
        DownloadOptions options = optionsFor(m_server.url(u"/sha.bin"_s), blocks, folder.path(), u"sha.bin"_s);
        options.computeSha256 = compute;
        Run run(options);
        run.task->start();
        checkComplete(run, folder.path(), content);
        // The digest is compared with one calculated over the original content in memory, so for
        // the resumed row it also proves that the bytes written by the first task were included.
        // Without the option the result must be absent, not an empty digest.
        if (compute)
            QCOMPARE(run.task->fileDigest(),
                     std::optional<ExpectedDigest>({ExpectedDigest::Algorithm::Sha256,
                                                    QCryptographicHash::hash(content, QCryptographicHash::Sha256)}));
        else
            QVERIFY(!run.task->fileDigest());
    }

    void init()
    {
        // Many tests compare exact request lists or log counts, which would otherwise include what
        // earlier rows caused.
        m_server.clearRequests();
        m_log.clear();
    }

    void probe_data()
    {
        QTest::addColumn<TestHttpOptions>("options");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        // The columns are the server's behaviour, the name given by the caller, and the name and
        // size the probe must find. An empty given name means that the probe has to find one
        // itself.
        const TestHttpOptions plain;
        QTest::newRow("path name") << plain << QString() << u"p.bin"_s << qint64(1000);
        QTest::newRow("disposition") << TestHttpOptions{.headers = {{"Content-Disposition",
                                                                     "attachment; filename=\"report.pdf\""}}}
                                     << QString() << u"report.pdf"_s << qint64(1000);
        QTest::newRow("given name wins") << TestHttpOptions{.headers = {{"Content-Disposition",
                                                                         "attachment; filename=\"report.pdf\""}}}
                                         << u"mine.bin"_s << u"mine.bin"_s << qint64(1000);
        // The literal puts doubled backslashes into the header, and inside a quoted header value
        // each pair stands for one. The name sent is thus ..\..\evil.bin, of which only the last
        // part may be kept.
        QTest::newRow("unsafe disposition")
            << TestHttpOptions{.headers = {{"Content-Disposition", "attachment; filename=\"..\\\\..\\\\evil.bin\""}}}
            << QString() << u"evil.bin"_s << qint64(1000);
        QTest::newRow("HEAD refused") << TestHttpOptions{.headStatus = 405} << QString() << u"p.bin"_s << qint64(1000);
        // %E2%80%AE is the UTF-8 form of U+202E, which makes the text after it display from right
        // to left, so the name would look as if it ended in .pdf. The character is dropped and the
        // real order of letters stays.
        QTest::newRow("right-to-left override")
            << TestHttpOptions{.headers = {{"Content-Disposition",
                                            "attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe"}}}
            << QString() << u"invoicefdp.exe"_s << qint64(1000);
        // Both the leading spaces and the dot after them must go; trimming the spaces alone would
        // still create a hidden file.
        QTest::newRow("dot file from the server")
            << TestHttpOptions{.headers = {{"Content-Disposition", "attachment; filename=\"   .bash_profile\""}}}
            << QString() << u"bash_profile"_s << qint64(1000);
        // An unknown size is reported as 0, the same value as for an empty file.
        QTest::newRow("no size") << TestHttpOptions{.omitContentLength = true} << QString() << u"p.bin"_s << qint64(0);
    }

    void probe()
    {
        QFETCH(TestHttpOptions, options);
        QFETCH(QString, given);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        m_server.addFile(u"/d/p.bin"_s, randomBytes(1000, 7), options);
        const std::expected<LinkInfo, LinkProbeError> info = getLinkInfo(m_server.url(u"/d/p.bin"_s).toString(),
                                                                         Headers, given);
        // A failed probe has no value to read, so the test ends here with the probe's own message
        // instead of touching info below.
        if (!info)
            QFAIL(qPrintable(info.error().message()));
        QCOMPARE(info->url, m_server.url(u"/d/p.bin"_s).toString());
        QCOMPARE(info->fileName, name);
        QCOMPARE(info->fileSize, size);
        const QList<TestHttpServer::Request> seen = m_server.requests(u"/d/p.bin"_s);
        // HEAD comes first even in the row where the server refuses it; the name and size are then
        // found by other requests. The loop then checks that the probe sends the shared request
        // headers unaltered.
        QCOMPARE(seen.first().method, QByteArray("HEAD"));
        for (const auto &[header, value] : Headers)
            QCOMPARE(seen.first().header(header), value);
    }

    // The name is the last segment of the address, its escapes read as UTF-8.
    void probeDecodesPath()
    {
        m_server.addFile(u"/d/aAb~c.bin"_s, randomBytes(10, 7));
        // The address is written out by hand so that its escapes reach the probe: %41 is A and %7E
        // is ~, which turns a%41b%7Ec.bin into aAb~c.bin.
        const QString address = u"http://127.0.0.1:%1/d/a%41b%7Ec.bin"_s.arg(m_server.port());
        QCOMPARE(getLinkInfo(address, Headers).value().fileName, u"aAb~c.bin"_s);
    }

    void probeFollowsRedirects()
    {
        m_server.addFile(u"/to/y.bin"_s, randomBytes(10, 7));
        m_server.addFile(u"/from"_s, QByteArray(), {.redirectStatus = 302, .location = "/to/y.bin"});
        const std::expected<LinkInfo, LinkProbeError> info = getLinkInfo(m_server.url(u"/from"_s).toString(), Headers);
        if (!info)
            QFAIL(qPrintable(info.error().message()));
        // The result carries the address after the redirect, and the name comes from there as
        // well: y.bin, not from.
        QCOMPARE(info->url, m_server.url(u"/to/y.bin"_s).toString());
        QCOMPARE(info->fileName, u"y.bin"_s);
        QCOMPARE(info->fileSize, 10);
    }

    void probeFails()
    {
        const QString missing = m_server.url(u"/missing.bin"_s).toString();
        const std::expected<LinkInfo, LinkProbeError> gone = getLinkInfo(missing, Headers);
        QVERIFY(!gone);
        QCOMPARE(gone.error().message(), u"Client error '404 Not Found' for url '%1'"_s.arg(missing));
        // The probe's error must equal the one made from the plain status, so that a 404 is judged
        // alike whether it comes from the probe or from a range request.
        QCOMPARE(gone.error().error(), TaskError::fromHttpStatus(404, gone.error().message()));
        QVERIFY(gone.error().error().isPermanent());
        QVERIFY(!gone.error().isWorthRetrying());
        // Off-profile schemes are refused by the client itself.
        const std::expected<LinkInfo, LinkProbeError> refused = getLinkInfo(u"file:///etc/passwd"_s, Headers);
        QVERIFY(!refused);
        QVERIFY2(refused.error().message().startsWith(u"Request to 'file:///etc/passwd' failed: "_s),
                 qPrintable(refused.error().message()));
        // With no HTTP answer there is no status, which is expressed as 0. Such a failure is
        // classed as transient, unlike the 404 above.
        QCOMPARE(refused.error().httpStatus(), 0);
        QCOMPARE(refused.error().kind(), TaskError::Kind::Transient);
    }

    void rangeValues()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(1000, 7);
        m_server.addFile(u"/r/1000.bin"_s, content);
        Run run(m_server.url(u"/r/1000.bin"_s), 4, dir.path());
        run.task->start();
        checkComplete(run, dir.path(), content);
        QStringList ranges;
        for (const TestHttpServer::Request &request : m_server.requests(u"/r/1000.bin"_s)) {
            if (request.method != "GET")
                continue;
            // Range ends are inclusive, so 1000 bytes over four connections are asked for as 0-249
            // up to 750-999. The list is sorted below because the four requests arrive in any
            // order.
            ranges.append(QString::fromLatin1(request.header("range")));
            for (const auto &[header, value] : Headers)
                QCOMPARE(request.header(header), value);
        }
        ranges.sort();
        QCOMPARE(ranges, (QStringList{u"bytes=0-249"_s, u"bytes=250-499"_s, u"bytes=500-749"_s, u"bytes=750-999"_s}));
        // The header list is shared by all tasks. Its size is compared here and in the session
        // test to notice a task that adds its own entries to the shared list.
        QCOMPARE(Headers.size(), 9);
    }

    void completes_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<TestHttpOptions>("options");
        // 131073 bytes are two full chunks of 65536 and a single byte, so the last write of the
        // range is as small as it can be.
        QTest::newRow("65536k+1 in one range") << qsizetype(2 * 65536 + 1) << 1 << TestHttpOptions{};
        QTest::newRow("16 ranges") << qsizetype(3 * 1048576 + 17) << 16 << TestHttpOptions{};
        // Five bytes cannot fill eight ranges. tiles() rejects a range whose end lies before its
        // start, so the task has to settle for fewer ranges than connections.
        QTest::newRow("fewer bytes than ranges") << qsizetype(5) << 8 << TestHttpOptions{};
        // Two ranges of 150000 bytes each; the connection is cut after 100000, inside a range, and
        // the rest must be fetched by a new request.
        QTest::newRow("drop mid-range") << qsizetype(300000) << 2
                                        << TestHttpOptions{.dropAfter = 100000, .dropCount = 1};
        // Two answers end 1000 bytes before they should. The task must not take the end of an
        // answer for the end of the range, or the file would have holes.
        QTest::newRow("short 206") << qsizetype(300000) << 2 << TestHttpOptions{.shortBy = 1000, .shortCount = 2};
        QTest::newRow("Range ignored") << qsizetype(300000) << 4 << TestHttpOptions{.ignoreRange = true};
        // The server answers with a range that begins 100 bytes before the one asked for, and in
        // the next row 100 bytes after it. Writing the body at the requested offset would shift
        // the data, which the byte comparison in checkComplete() would show.
        QTest::newRow("range starts early") << qsizetype(300000) << 4 << TestHttpOptions{.rangeShift = -100};
        QTest::newRow("range starts late") << qsizetype(300000) << 4 << TestHttpOptions{.rangeShift = 100};
        // The server sends the whole file whatever range is asked for and breaks off twice at its
        // middle, so the retry cannot rely on the server continuing from a given byte.
        QTest::newRow("Range ignored, drops")
            << qsizetype(300000) << 4 << TestHttpOptions{.dropAfter = 150000, .dropCount = 2, .ignoreRange = true};
        QTest::newRow("no Content-Length") << qsizetype(200000) << 8 << TestHttpOptions{.omitContentLength = true};
        QTest::newRow("HEAD refused") << qsizetype(200000) << 4 << TestHttpOptions{.headStatus = 405};
        QTest::newRow("throttled") << qsizetype(400000) << 4 << TestHttpOptions{.throttle = 1000000};
    }

    void completes()
    {
        QFETCH(qsizetype, size);
        QFETCH(int, blocks);
        QFETCH(TestHttpOptions, options);
        QTemporaryDir dir;
        // The generator is seeded with the size, so a row has the same content on every run and a
        // failure can be repeated.
        const QByteArray content = randomBytes(size, int(size));
        const QString path = u"/c/%1.bin"_s.arg(QLatin1StringView(QTest::currentDataTag())).replace(u' ', u'_');
        m_server.addFile(path, content, options);
        Run run(m_server.url(path), blocks, dir.path());
        run.task->start();
        checkComplete(run, dir.path(), content);
        // The finished file must be alone in the folder: no progress file, no temporary file and
        // no second copy under a numbered name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{run.task->fileName()});
    }

    void failedRequestsAreRetried()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(100000, 7);
        m_server.addFile(u"/f/retry.bin"_s, content);
        // One range: a refusal while another range works is a capped server's, and waits
        // for a free connection instead (test_download_speed).
        Run run(m_server.url(u"/f/retry.bin"_s), 1, dir.path());
        // The faults are set only after the probe has succeeded. Set earlier, the probe's requests
        // would use up some of the three failures and the count of errors below would no longer be
        // 3.
        QVERIFY(run.waitProbed() && run.task->isInited());
        m_server.setOptions(u"/f/retry.bin"_s, {.failCount = 3, .failStatus = 503});
        run.task->start();
        checkComplete(run, dir.path(), content);
        QCOMPARE(run.wrong.size(), 3);
        QVERIFY(run.wrong.first().first().value<TaskError>().text.contains(u"503"_s));
        QCOMPARE(m_log.count(u"is reconnecting to the server, Error: "_s) >= 3, true);
    }

    void dropRestartsAtUnwrittenByte_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qint64>("dropAfter");
        QTest::addColumn<qint64>("restart");
        QTest::addColumn<qint64>("restartEnd");
        // Every byte received is kept: the retry starts right after the last one.
        QTest::newRow("mid-range") << qsizetype(300000) << qint64(100000) << qint64(100000) << qint64(299999);
        // Lost one byte before the end: that byte is still fetched.
        QTest::newRow("last byte") << qsizetype(65537) << qint64(65536) << qint64(65536) << qint64(65536);
    }

    void dropRestartsAtUnwrittenByte()
    {
        QFETCH(qsizetype, size);
        QFETCH(qint64, dropAfter);
        QFETCH(qint64, restart);
        QFETCH(qint64, restartEnd);
        QTemporaryDir dir;
        const QByteArray content = randomBytes(size, 7);
        m_server.addFile(u"/drop.bin"_s, content, {.dropAfter = dropAfter, .dropCount = 1});
        Run run(m_server.url(u"/drop.bin"_s), 1, dir.path());
        run.task->start();
        checkComplete(run, dir.path(), content);
        // The parsed request objects are kept here, since the checks need numeric range bounds and
        // not the header text that the helper of the same name returns.
        QList<TestHttpServer::Request> gets = m_server.requests(u"/drop.bin"_s);
        gets.removeIf([](const TestHttpServer::Request &request) { return request.method != "GET"; });
        // One connection and one drop give exactly two GETs. In the first row the cut at 100000 is
        // no multiple of 65536, so the second request starting there shows that a partly filled
        // chunk is written and counted too.
        QCOMPARE(gets.size(), 2);
        QCOMPARE(gets[0].rangeStart, 0);
        QCOMPARE(gets[1].rangeStart, restart);
        QCOMPARE(gets[1].rangeEnd, restartEnd);
    }

    // A progress file of the first layout (bare records, no validator) still resumes: the
    // last byte is fetched, together with the bytes before it that prove the file the same.
    void resumesFirstLayoutProgressFile()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(65537, 7);
        m_server.addFile(u"/last.bin"_s, content);
        // The data file holds the first 65536 of 65537 bytes. In the record, process names the
        // next byte to write, so process == end means that one byte is still missing, not that the
        // range is complete.
        QVERIFY(writeFile(dir.filePath(u"last.bin"_s), content.left(65536)));
        QByteArray records;
        progress_file::appendRecord(records, {0, 65536, 65536});
        QVERIFY(writeFile(dir.filePath(u"last.bin.obl"_s), records));
        Run run(m_server.url(u"/last.bin"_s), 4, dir.path(), u"last.bin"_s);
        run.task->start();
        checkComplete(run, dir.path(), content);
        // The request begins 8192 bytes before the missing one: 65536 - 8192 = 57344. It is also
        // the only request although four connections are allowed, because the stored progress has
        // a single range.
        QCOMPARE(gets(u"/last.bin"_s), QStringList{u"bytes=57344-65536"_s});
    }

    // A download paused half-way and resumed with an expected digest hashes the bytes of the
    // first run again: right, it completes; wrong, it fails for good and the file stays.
    void resumedDigest_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("right") << true;
        QTest::newRow("wrong") << false;
    }
    void resumedDigest()
    {
        QFETCH(bool, right);
        QTemporaryDir dir;
        const QByteArray content = randomBytes(1048576 + 11, 41);
        m_server.addFile(u"/digest.bin"_s, content, {.throttle = 100000});
        downloadPart(u"/digest.bin"_s, dir.path(), u"digest.bin"_s);
        // A failure inside downloadPart() returns only from that helper. Going on without a paused
        // file would turn the resume into a fresh download and hide the real cause.
        if (QTest::currentTestFailed())
            return;
        m_server.setOptions(u"/digest.bin"_s, {});
        QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha512);
        // Byte 63 is the last of a SHA-512 digest. Changing one bit there shows that the whole
        // digest is compared, not just its beginning.
        if (!right)
            digest[63] = char(digest[63] ^ 0x80);
        DownloadOptions options = optionsFor(m_server.url(u"/digest.bin"_s), 4, dir.path(), u"digest.bin"_s);
        options.expectedDigest = ExpectedDigest{ExpectedDigest::Algorithm::Sha512, digest};
        Run second(options);
        second.task->start();
        if (right) {
            checkComplete(second, dir.path(), content);
            return;
        }
        QVERIFY(second.waitEnded());
        // Downloading the same bytes again would give the same digest, so the mismatch is a
        // permanent failure and not a reason to retry. No finish is signalled, but the complete
        // data stays on disk.
        QVERIFY(second.task->hasFailed());
        QVERIFY(second.task->lastFailure().isPermanent());
        QVERIFY2(second.task->lastError().startsWith(u"ChecksumMismatch: sha-512 expected "_s
                                                     + QString::fromLatin1(digest.toHex())),
                 qPrintable(second.task->lastError()));
        QCOMPARE(second.finished.size(), 0);
        QVERIFY(fileContent(dir.filePath(u"digest.bin"_s)) == content);
    }

    // With a digest the connections take the file in pieces from its front, so that the
    // written prefix, which the digest follows, keeps up with the transfer: paused with
    // pieces done and resumed, or cut now and then, the file and its digest are right, the
    // first requests ask for the front only, and the card keeps about a bar per connection.
    void windowedDigest_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<TestHttpOptions>("options");
        QTest::addColumn<bool>("right");
        // Cuts at 300001 bytes fall inside a piece and off any round boundary, so the digest must
        // go on correctly from an odd position.
        const TestHttpOptions cut{.throttle = 4 * 1048576, .dropAfter = 300001, .dropCount = 5};
        QTest::newRow("paused and resumed") << true << TestHttpOptions{.throttle = 2 * 1048576} << true;
        QTest::newRow("paused and resumed, wrong digest") << true << TestHttpOptions{.throttle = 2 * 1048576} << false;
        QTest::newRow("cuts") << false << cut << true;
    }
    void windowedDigest()
    {
        QFETCH(bool, paused);
        QFETCH(TestHttpOptions, options);
        QFETCH(bool, right);
        constexpr int blocks = 4;
        constexpr quint64 piece = 1048576;
        QTemporaryDir dir;
        const QByteArray content = randomBytes(12 * 1048576 + 7, 43);
        m_server.addFile(u"/window.bin"_s, content, options);
        QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
        if (!right)
            digest[0] = char(digest[0] ^ 1);
        const ExpectedDigest expected{ExpectedDigest::Algorithm::Sha256, digest};
        // At most 2 * 4 + 2 = 10 entries may appear in a report. The file of 12 MiB and 7 bytes
        // makes 13 pieces of 1 MiB, so a report that listed every piece taken so far would exceed
        // the limit.
        const auto barsPerConnection = [&](const Run &run) {
            for (const QVariantList &report : run.info)
                if (report.first().value<RangeProgressList>().size() > 2 * blocks + 2)
                    return false;
            return true;
        };
        DownloadOptions download = optionsFor(m_server.url(u"/window.bin"_s), blocks, dir.path(), u"window.bin"_s);
        download.expectedDigest = expected;
        if (paused) {
            Run first(download);
            first.task->start();
            const auto received = [&] {
                quint64 total = 0;
                for (const RangeProgress &range : first.lastReport())
                    total += range.received();
                return total;
            };
            // Four connections can hold four unfinished pieces, at most 4 MiB together. Past 5 MiB
            // at least one piece must be complete and its connection busy with another, which is
            // the state the resume has to handle.
            QTRY_VERIFY_WITH_TIMEOUT(received() > 5 * piece, 30000);
            first.task->requestStop();
            QVERIFY(first.waitEnded());
            QCOMPARE(first.finished.size(), 0);
            QVERIFY(barsPerConnection(first));
            m_server.setOptions(u"/window.bin"_s, {});
        }
        Run run(download);
        run.task->start();
        if (right) {
            checkComplete(run, dir.path(), content);
        } else {
            QVERIFY(run.waitEnded());
            QVERIFY(run.task->hasFailed());
            QVERIFY2(run.task->lastError().startsWith(u"ChecksumMismatch: sha-256 expected "_s
                                                      + QString::fromLatin1(digest.toHex())),
                     qPrintable(run.task->lastError()));
            QVERIFY(fileContent(dir.filePath(u"window.bin"_s)) == content);
        }
        QVERIFY(barsPerConnection(run));
        // In the paused rows these are the first run's requests, as the list is not cleared in
        // between. Each must start below 4 MiB; a plain split into four would start at about 0, 3,
        // 6 and 9 MiB and fail.
        const QStringList firstGets = gets(u"/window.bin"_s).mid(0, blocks);
        QCOMPARE(firstGets.size(), blocks);
        // Cuts off the six characters of "bytes=" and reads the number before the dash.
        for (const QString &range : firstGets)
            QVERIFY2(range.mid(6).section(u'-', 0, 0).toULongLong() < blocks * piece, qPrintable(range));
    }

    void pauseAndResume()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(1048576 + 3, 7);
        m_server.addFile(u"/pause.bin"_s, content, {.throttle = 100000});
        {
            // The inner block makes sure that the first task is gone before the second is built,
            // because a file pair that another task still holds is refused.
            Run first(m_server.url(u"/pause.bin"_s), 4, dir.path());
            first.task->start();
            QTRY_VERIFY_WITH_TIMEOUT(!first.info.isEmpty() && first.lastReport().first().process > 100000, 30000);
            first.task->stop();
            QVERIFY(first.waitEnded());
            QCOMPARE(first.finished.size(), 0);
        }
        const QString path = dir.filePath(u"pause.bin"_s);
        QString error;
        const std::optional<QList<ByteRange>> stored = progress_file::decode(fileContent(path + u".obl"_s), &error);
        QVERIFY(stored && stored->size() == 4);
        // The stored ranges must cover the whole file, finished parts included. The missing part
        // is derived from them, so a gap would never be downloaded.
        QVERIFY(progress_file::tilesFile(*stored, quint64(content.size())));

        m_server.setOptions(u"/pause.bin"_s, {});
        m_server.clearRequests();
        Run second(m_server.url(u"/pause.bin"_s), 4, dir.path(), u"pause.bin"_s);
        second.task->start();
        checkComplete(second, dir.path(), content);
        // Only the missing bytes of each range were asked for.
        QStringList asked, missing;
        for (const TestHttpServer::Request &request : m_server.requests(u"/pause.bin"_s))
            if (request.method == "GET")
                asked.append(QString::fromLatin1(request.header("range")));
        // process is the first byte not yet written: a stored range 0-999 with process 400 must
        // lead to the request bytes=400-999. Ranges that were complete at the pause must cause no
        // request.
        for (const ByteRange &worker : *stored)
            if (!worker.isComplete())
                missing.append(u"bytes=%1-%2"_s.arg(worker.process).arg(worker.endPos));
        asked.sort();
        missing.sort();
        QCOMPARE(asked, missing);
    }

    // A browser's download asks its final address with the session; after a restart only the
    // link is known, and the download goes on from there instead of starting over.
    void linkResumesWhatItsFinalAddressBegan()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(1048576 + 5, 11);
        m_server.addFile(u"/final.bin"_s, content, {.throttle = 100000});
        m_server.addFile(u"/link"_s, QByteArray(), {.redirectStatus = 302, .location = "/final.bin"});
        m_server.clearRequests();
        const HeaderList session{{"cookie", "sid=7"}};
        {
            // The url is the link and the source is the address where the browser ended. With a
            // source given, the requests and the file name follow that address.
            Run first(m_server.url(u"/link"_s), 4, dir.path(), std::nullopt, fastTimings, session,
                      m_server.url(u"/final.bin"_s).toString());
            first.task->start();
            QTRY_VERIFY_WITH_TIMEOUT(!first.info.isEmpty() && first.lastReport().first().process > 100000, 30000);
            first.task->stop();
            QVERIFY(first.waitEnded());
            QCOMPARE(first.finished.size(), 0);
            QCOMPARE(first.task->fileName(), u"final.bin"_s);
        }
        // The session went where the browser ended, its own origin; the link was not asked.
        QVERIFY(m_server.requests(u"/link"_s).isEmpty());
        for (const TestHttpServer::Request &request : m_server.requests(u"/final.bin"_s))
            QCOMPARE(request.header("cookie"), QByteArray("sid=7"));
        const QString path = dir.filePath(u"final.bin"_s);
        QString error;
        const std::optional<QList<ByteRange>> stored = progress_file::decode(fileContent(path + u".obl"_s), &error);
        QVERIFY(stored && !stored->isEmpty());

        m_server.setOptions(u"/final.bin"_s, {});
        m_server.clearRequests();
        // This task knows neither the session nor the final address. Its probe follows the
        // redirect from the link, and the progress stored by the first task must be accepted for
        // the address found there. The comparison below proves it: only the missing bytes are
        // asked for.
        Run second(m_server.url(u"/link"_s), 4, dir.path(), u"final.bin"_s);
        second.task->start();
        checkComplete(second, dir.path(), content);
        QStringList missing;
        for (const ByteRange &worker : *stored)
            if (!worker.isComplete())
                missing.append(u"bytes=%1-%2"_s.arg(worker.process).arg(worker.endPos));
        QStringList asked = gets(u"/final.bin"_s);
        asked.sort();
        missing.sort();
        QCOMPARE(asked, missing);
    }

    void probeFailureCreatesNoFile()
    {
        QTemporaryDir dir;
        Run run(m_server.url(u"/none.bin"_s), 4, dir.path());
        QVERIFY(run.waitProbed());
        // Starting a task whose probe has failed must simply let the thread end: no second error
        // signal, no taskInited and no file in the folder.
        run.task->start();
        QVERIFY(run.waitEnded());
        QCOMPARE(run.wrong.size(), 1);
        QCOMPARE(run.inited.size(), 0);
        QVERIFY(run.task->hasFailed());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void unusableProgressFileStartsOver_data()
    {
        QTest::addColumn<QByteArray>("records");
        QByteArray otherSize;
        // These two ranges add up to 10000 bytes while the file offered has 3000, so they cannot
        // describe it, though each record is well formed.
        progress_file::appendRecord(otherSize, {0, 1000, 4999});
        progress_file::appendRecord(otherSize, {5000, 6000, 9999});
        QTest::newRow("another file's ranges") << otherSize;
        // Ours, but no copy in it is intact (a file of any other kind is never taken).
        QTest::newRow("broken copy") << QByteArray("OBLPROG2").append(42, 'x');
        QTest::newRow("empty") << QByteArray();
        // A marker and not content: the test then writes no progress file, in contrast to the row
        // above, which writes an empty one.
        QTest::newRow("no progress file") << QByteArray("none");
    }

    void unusableProgressFileStartsOver()
    {
        QFETCH(QByteArray, records);
        QTemporaryDir dir;
        const QByteArray content = randomBytes(3000, 7);
        m_server.addFile(u"/stale.bin"_s, content);
        // An older, larger file of the same name must leave nothing behind.
        QVERIFY(writeFile(dir.filePath(u"stale.bin"_s), QByteArray(12000, 'z')));
        if (records != "none") {
            QVERIFY(writeFile(dir.filePath(u"stale.bin.obl"_s), records));
        }
        Run run(m_server.url(u"/stale.bin"_s), 3, dir.path(), u"stale.bin"_s);
        run.task->start();
        checkComplete(run, dir.path(), content);
        // Three ranges in the first report show a fresh split over the three connections; ranges
        // taken over from the stored records would give another number.
        QCOMPARE(run.info.first().first().value<RangeProgressList>().size(), 3);
        if (records.size() == 50)
            QCOMPARE(m_log.count(u"Failed to load workers: "_s), 1);
    }

    void restoresEveryStoredRange()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(4000, 7);
        m_server.addFile(u"/forty.bin"_s, content);
        QByteArray records;
        // Forty ranges of 100 bytes with nothing written yet, since process equals start; that is
        // why no data file is needed beside them. The first report must show all 40 although only
        // 8 connections may work at once.
        for (quint64 i = 0; i < 40; ++i)
            progress_file::appendRecord(records, {i * 100, i * 100, i * 100 + 99});
        QVERIFY(writeFile(dir.filePath(u"forty.bin.obl"_s), records));
        Run run(m_server.url(u"/forty.bin"_s), 8, dir.path(), u"forty.bin"_s);
        run.task->start();
        checkComplete(run, dir.path(), content);
        QCOMPARE(run.info.first().first().value<RangeProgressList>().size(), 40);
    }

    void proxySettingIsObeyed()
    {
        m_server.addFile(u"/via.bin"_s, randomBytes(10, 7));
        // Through a proxy the request names the whole address; the test server plays the proxy.
        const QString proxy = u"http://127.0.0.1:%1"_s.arg(m_server.port());
        (void)getLinkInfo(u"http://127.0.0.1:9/elsewhere.bin"_s, Headers, QString(), proxy);
        QVERIFY(!m_server.requests().isEmpty());
        QVERIFY(m_server.requests().last().target.startsWith("http://127.0.0.1:9/"));
        // No proxy means none, whatever curl would read from the environment.
        m_server.clearRequests();
        qputenv("http_proxy", proxy.toUtf8());
        qputenv("ALL_PROXY", proxy.toUtf8());
        const std::expected<LinkInfo, LinkProbeError> info = getLinkInfo(m_server.url(u"/via.bin"_s).toString(),
                                                                         Headers, QString(), std::nullopt);
        // The variables are removed before the result is checked, so that a failing check cannot
        // leave them set for the tests that follow.
        qunsetenv("http_proxy");
        qunsetenv("ALL_PROXY");
        if (!info)
            QFAIL(qPrintable(info.error().message()));
        QCOMPARE(info->fileSize, 10);
        // A request line with just the path shows that the server was asked directly; through a
        // proxy it would name the whole address.
        QCOMPARE(m_server.requests().last().target, QByteArray("/via.bin"));
    }

    // A proxy chosen in the settings carries the next probe and the next task, without a restart.
    void proxyChangeReachesNextProbe()
    {
        const QByteArray content = randomBytes(3000, 7);
        m_server.addFile(u"/p2.bin"_s, content);
        const QString target = u"http://127.0.0.1:9/p2.bin"_s; // reachable through the proxy only
        cfg.set(cfg.proxyServer, u"http://127.0.0.1:%1"_s.arg(m_server.port()), false);
        // getProxy() is called anew for each probe and task, so a change of the setting takes
        // effect for the next one.
        QCOMPARE(getLinkInfo(target, Headers, QString(), getProxy()).value().fileSize, 3000);
        QVERIFY(m_server.requests().last().target.startsWith("http://127.0.0.1:9/"));
        QTemporaryDir dir;
        {
            DownloadOptions options = optionsFor(QUrl(target), 2, dir.path());
            options.proxy = getProxy();
            Run run(options);
            run.task->start();
            checkComplete(run, dir.path(), content);
        }
        cfg.set(cfg.proxyServer, u"Off"_s, false);
        m_server.clearRequests();
        // With the proxy off the address cannot be reached. The server must have seen nothing, so
        // the failure is not merely a bad answer that came through the proxy.
        QVERIFY(!getLinkInfo(target, Headers, QString(), getProxy()));
        QVERIFY(m_server.requests().isEmpty());
    }

    // A size that changed after the probe: the download starts over and ends in the new file.
    void changedSizeStartsOver()
    {
        QTemporaryDir dir;
        m_server.addFile(u"/changed.bin"_s, randomBytes(5000, 7));
        Run run(m_server.url(u"/changed.bin"_s), 2, dir.path());
        QVERIFY(run.waitProbed() && run.task->isInited());
        const QByteArray changed = randomBytes(7000, 8);
        // The probe has already noted 5000 bytes. Replacing the file now means that the first
        // range answers contradict that size, and the task has to signal the change once and adopt
        // 7000.
        m_server.addFile(u"/changed.bin"_s, changed);
        run.task->start();
        checkComplete(run, dir.path(), changed);
        QCOMPARE(run.changed.size(), 1);
        QCOMPARE(run.task->fileSize(), 7000);
    }

    void existingFileGetsNumberedName()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(2000, 7);
        m_server.addFile(u"/n/photo.jpg"_s, content);
        QVERIFY(writeFile(dir.filePath(u"photo.jpg"_s), "the user's own photo"));
        Run run(m_server.url(u"/n/photo.jpg"_s), 2, dir.path());
        run.task->start();
        checkComplete(run, dir.path(), content);
        // With no name given by the caller, a file already there without a progress file belongs
        // to the user: the download moves to a numbered name and leaves it untouched.
        QCOMPARE(run.task->fileName(), u"photo (1).jpg"_s);
        QCOMPARE(fileContent(dir.filePath(u"photo.jpg"_s)), QByteArray("the user's own photo"));
    }

    void unsafeNameStaysInFolder()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(u"downloads"_s); // created by the task, one level
        const QByteArray content = randomBytes(500, 7);
        m_server.addFile(u"/u/x"_s, content,
                         {.headers = {{"Content-Disposition", "attachment; filename=\"../../escape.bin\""}}});
        Run run(m_server.url(u"/u/x"_s), 2, folder);
        run.task->start();
        checkComplete(run, folder, content);
        // Only the last part of the sent path may be used. Had the leading ../ been followed, the
        // file would have landed outside the downloads folder.
        QCOMPARE(run.task->fileName(), u"escape.bin"_s);
        QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{u"downloads"_s});
    }

    void resplitKeepsFileOrder()
    {
        QTemporaryDir dir;
        constexpr quint64 size = 6 * 1048576;
        const QByteArray content = randomBytes(qsizetype(size), 7);
        m_server.addFile(u"/split.bin"_s, content, {.throttle = 3000000});
        // Range 0 is nearly done, range 1 has everything left: its end starts the splitting.
        QVERIFY(writeFile(dir.filePath(u"split.bin"_s), content.left(1048576 - 10)));
        QByteArray records;
        progress_file::appendRecord(records, {0, 1048576 - 10, 1048575});
        progress_file::appendRecord(records, {1048576, 1048576, size - 1});
        QVERIFY(writeFile(dir.filePath(u"split.bin.obl"_s), records));

        DownloadOptions options = optionsFor(m_server.url(u"/split.bin"_s), 2, dir.path(), u"split.bin"_s);
        // A rest is split only while it is large enough for this value of 1 MiB. The throttle
        // leaves enough of range 1 to split, and the refusals come as the rests shrink; both
        // outcomes are looked up in the log below.
        options.reassignThreshold = 1048576;
        Run run(options);
        run.task->start();
        checkComplete(run, dir.path(), content);
        qsizetype previous = 0;
        for (const QList<QVariant> &arguments : std::as_const(run.info)) {
            // Splitting must put the new range right behind the one it was cut from. A new range
            // appended at the end of the list would break the file order that tiles() demands,
            // even if the downloaded bytes were right.
            const RangeProgressList report = arguments.first().value<RangeProgressList>();
            QVERIFY(tiles(report, size));
            QVERIFY(report.size() >= previous);
            previous = report.size();
        }
        QVERIFY(previous > 2);
        QVERIFY(m_log.count(u"Tasksplit.bin 分配新线程成功, 剩余量："_s) >= 1);
        QVERIFY(m_log.count(u"Tasksplit.bin 欲分配新线程失败, 剩余量小于最小分块大小, 剩余量："_s) >= 1);
    }

    // requestStop() returns at once; the thread then keeps the progress and ends by itself.
    void requestStopEndsTheThread()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(1048576, 7);
        m_server.addFile(u"/rs.bin"_s, content, {.throttle = 100000});
        Run run(m_server.url(u"/rs.bin"_s), 4, dir.path());
        run.task->start();
        QVERIFY(run.info.wait(30000));
        run.task->requestStop();
        // The flag is already set when requestStop() returns, while the thread may still be saving
        // its progress; waitEnded() covers that part.
        QVERIFY(run.task->isStop());
        QVERIFY(run.waitEnded());
        QCOMPARE(run.finished.size(), 0);
        QString error;
        const std::optional<QList<ByteRange>> stored = progress_file::decode(fileContent(dir.filePath(u"rs.bin.obl"_s)),
                                                                             &error);
        QVERIFY(stored && progress_file::tilesFile(*stored, quint64(content.size())));
    }

    void sessionHeadersReachEveryRequest()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(4000, 7);
        m_server.addFile(u"/session.bin"_s, content);
        // The names are written in different cases on purpose: a session header must replace the
        // profile's header of the same name however it is spelled.
        const HeaderList session{{"Cookie", "sid=42"}, {"referer", "http://127.0.0.1/page"}};
        Run run(m_server.url(u"/session.bin"_s), 2, dir.path(), std::nullopt, fastTimings, session);
        QCOMPARE(run.task->sessionHeaders(), session);
        run.task->start();
        checkComplete(run, dir.path(), content);
        const QList<TestHttpServer::Request> seen = m_server.requests(u"/session.bin"_s);
        QCOMPARE(seen.size(), 3); // the probe and two ranges
        for (const TestHttpServer::Request &request : seen) {
            // Replaced, not sent twice (the server would join two as "down_ip=1, sid=42").
            QCOMPARE(request.header("cookie"), QByteArray("sid=42"));
            QCOMPARE(request.header("referer"), QByteArray("http://127.0.0.1/page"));
            // The last entry of the shared list is the user agent. The session does not name it,
            // so it must go out unchanged.
            QCOMPARE(request.header("user-agent"), Headers.last().second);
        }
        QCOMPARE(Headers.size(), 9);
        // Session cookies are confidential and must not turn up in the log, not even in lines that
        // describe requests.
        QCOMPARE(m_log.count(u"sid=42"_s), 0);
    }

    void lastFailure_data()
    {
        QTest::addColumn<bool>("inProbe");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("permanent");
        QTest::newRow("probe 404") << true << 404 << true;
        QTest::newRow("probe 503") << true << 503 << false;
        QTest::newRow("range 403") << false << 403 << true;
        QTest::newRow("range 503") << false << 503 << false;
    }

    // The failure a task ended on, as a value a card can act on.
    void lastFailure()
    {
        QFETCH(bool, inProbe);
        QFETCH(int, status);
        QFETCH(bool, permanent);
        QTemporaryDir dir;
        const QString path = u"/failure/%1.bin"_s.arg(status);
        // The probe rows fail from the start, with more failures than the probe and its fallback
        // can use up. The range rows begin with none, so that the probe succeeds and the failures
        // come afterwards.
        m_server.addFile(path, randomBytes(1000, 7), {.failCount = inProbe ? 1000 : 0, .failStatus = status});
        DownloadOptions options = optionsFor(m_server.url(path), 2, dir.path());
        // One try is enough to end the task on a 503 as well; by default it would be retried and
        // the task would not end.
        options.maxTries = 1;
        Run run(options);
        if (!inProbe) {
            QVERIFY(run.waitProbed() && run.task->isInited());
            m_server.setOptions(path, {.failCount = 1000, .failStatus = status});
        }
        run.task->start();
        QVERIFY(run.waitEnded());
        QVERIFY(run.task->hasFailed());
        const TaskError failure = run.task->lastFailure();
        QCOMPARE(failure.httpStatus, status);
        QCOMPARE(failure.isPermanent(), permanent);
        // A card may read the failure from the signal or from the task, so both must carry the
        // same text.
        QCOMPARE(failure.text, run.wrong.last().first().value<TaskError>().text);
        QVERIFY(failure.text.contains(QString::number(status)));
    }

    // A link that names no file, from a server that tells no type: no name can be made up. The
    // task fails with why; nothing escapes the probe.
    void probeFindsNoName()
    {
        QTemporaryDir dir;
        m_server.addFile(u"/"_s, randomBytes(10, 7), {.noContentType = true});
        Run run(m_server.url(u"/"_s), 1, dir.path());
        run.task->start();
        QVERIFY(run.waitEnded());
        QVERIFY(run.task->hasFailed());
        // The message names the header whose absence left the probe without a way to make up a
        // name. The failure is permanent, since asking again would bring the same answer.
        QCOMPARE(run.task->lastFailure(), TaskError::permanent(u"'content-type'"_s));
        QCOMPARE(run.wrong.size(), 1);
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void emptyFile_data()
    {
        QTest::addColumn<TestHttpOptions>("options");
        QTest::addColumn<QStringList>("probeGets");
        // A HEAD that says 0 is confirmed by a GET of the first byte: 416, nothing there.
        QTest::newRow("HEAD says 0") << TestHttpOptions{} << QStringList{u"bytes=0-0"_s};
        // The server answers 416 to any range of an empty file, also to the probe's first byte.
        QTest::newRow("HEAD refused, 416 to the first byte")
            << TestHttpOptions{.headStatus = 405} << QStringList{u"bytes=0-0"_s};
    }

    // Known to be empty: complete at once, with no request but the probe's.
    void emptyFile()
    {
        QFETCH(TestHttpOptions, options);
        QFETCH(QStringList, probeGets);
        QTemporaryDir dir;
        m_server.addFile(u"/e/t.bin"_s, QByteArray(), options);
        Run run(m_server.url(u"/e/t.bin"_s), 8, dir.path());
        run.task->start();
        QVERIFY(run.waitEnded());
        QCOMPARE(run.finished.size(), 1);
        QVERIFY(run.wrong.isEmpty());
        // The list must match exactly, so a single request for content after the probe would fail
        // the test. An empty file has no first byte, and no valid range could be asked for.
        QCOMPARE(gets(u"/e/t.bin"_s), probeGets);
        QVERIFY(QFileInfo(dir.filePath(u"t.bin"_s)).isFile());
        QCOMPARE(QFileInfo(dir.filePath(u"t.bin"_s)).size(), 0);
        QVERIFY(!QFile::exists(dir.filePath(u"t.bin.obl"_s)));
    }

    // Two links whose servers name their files alike, started into one folder together.
    void sameDerivedNameAtOnce()
    {
        QTemporaryDir dir;
        const QByteArray first = randomBytes(300000, 1);
        const QByteArray second = randomBytes(300000, 2);
        const TestHttpOptions named{.throttle = 2000000,
                                    .headers = {{"Content-Disposition", "attachment; filename=\"same.bin\""}}};
        m_server.addFile(u"/s/one"_s, first, named);
        m_server.addFile(u"/s/two"_s, second, named);
        Run one(m_server.url(u"/s/one"_s), 4, dir.path());
        Run two(m_server.url(u"/s/two"_s), 4, dir.path());
        // Both names are settled during the probe, before either thread runs. The first to claim
        // same.bin gets it and the other must see the claim; which one wins is open, hence the
        // comparison as sets.
        QVERIFY(one.waitProbed() && two.waitProbed());
        one.task->start();
        two.task->start();
        QVERIFY(one.waitEnded() && two.waitEnded());
        QCOMPARE(QSet<QString>({one.task->fileName(), two.task->fileName()}),
                 QSet<QString>({u"same.bin"_s, u"same (1).bin"_s}));
        QCOMPARE(fileContent(dir.filePath(one.task->fileName())), first);
        QCOMPARE(fileContent(dir.filePath(two.task->fileName())), second);
        // Two files and nothing else: each download has its own data file and both progress files
        // are gone.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }

    // A resume whose pair another task holds is refused, not shared.
    void resumeOfAHeldPairIsRefused()
    {
        QTemporaryDir dir;
        m_server.addFile(u"/held.bin"_s, randomBytes(300000, 3), {.throttle = 200000});
        Run holder(m_server.url(u"/held.bin"_s), 2, dir.path(), u"held.bin"_s);
        // The holder is never started. Its successful probe is enough to claim the data file and
        // its progress file, so the second task already fails in its own probe.
        QVERIFY(holder.waitProbed() && holder.task->isInited());
        Run second(m_server.url(u"/held.bin"_s), 2, dir.path(), u"held.bin"_s);
        QVERIFY(second.waitProbed());
        QVERIFY(second.task->hasFailed());
        QVERIFY2(second.task->lastError().startsWith(u"FileInUse: "_s), qPrintable(second.task->lastError()));
        QVERIFY(second.task->lastFailure().isPermanent());
    }

    void permanentStatusEndsTheTask_data()
    {
        QTest::addColumn<int>("status");
        for (int status : {401, 403, 404, 410})
            QTest::addRow("%d", status) << status;
    }

    // After a good probe, an answer that retrying cannot mend ends the task, with its message.
    void permanentStatusEndsTheTask()
    {
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString path = u"/gone/%1.bin"_s.arg(status);
        m_server.addFile(path, randomBytes(100000, 7));
        Run run(m_server.url(path), 2, dir.path());
        QVERIFY(run.waitProbed() && run.task->isInited());
        // Set after the probe so that the range requests meet the status. The large count rules
        // out that the task ends merely because the failures run out.
        m_server.setOptions(path, {.failCount = 1000, .failStatus = status});
        run.task->start(); // retrying forever, as by default
        QVERIFY(run.waitEnded());
        QVERIFY(run.task->hasFailed());
        // Both ranges may receive the refusal, yet the task reports one error. At most two GETs,
        // one for each range, show that nothing was asked again.
        QCOMPARE(run.wrong.size(), 1);
        QCOMPARE(run.task->lastFailure().httpStatus, status);
        QVERIFY(run.task->lastFailure().isPermanent());
        QVERIFY(run.task->lastError().contains(QString::number(status)));
        QVERIFY(gets(path).size() <= 2);
        QVERIFY(!run.task->lastError().contains(u"18446744073709551614"_s));
    }

    void retryAfter_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<bool>("completes");
        QTest::newRow("a second") << QByteArray("1") << true;
        QTest::newRow("an hour") << QByteArray("3600") << false;
    }

    // A 503 or 429 with Retry-After is asked again no sooner than the server said.
    void retryAfter()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(bool, completes);
        QTemporaryDir dir;
        const QByteArray content = randomBytes(50000, 7);
        m_server.addFile(u"/busy.bin"_s, content);
        Run run(m_server.url(u"/busy.bin"_s), 1, dir.path());
        QVERIFY(run.waitProbed() && run.task->isInited());
        m_server.setOptions(u"/busy.bin"_s,
                            {.failCount = 1, .failStatus = 503, .headers = {{"Retry-After", retryAfter}}});
        run.task->start();
        if (completes) {
            checkComplete(run, dir.path(), content);
            QCOMPARE(gets(u"/busy.bin"_s).size(), 2);
            return;
        }
        QVERIFY(run.wrong.wait(30000));
        // lastFailure() is set as soon as an attempt fails, while hasFailed() stays false because
        // the task is still waiting to retry.
        QCOMPARE(run.task->lastFailure().httpStatus, 503);
        QVERIFY(!run.task->lastFailure().isPermanent());
        // Many supervisor passes later (each 100 ms, retries every 200 ms otherwise): not asked again.
        const qsizetype reports = run.info.size();
        // Five more reports at one per 100 ms take about half a second, in which a retry every 200
        // ms would have shown up as further GETs.
        QVERIFY(run.info.waitFor(reports + 5, 30000));
        QCOMPARE(gets(u"/busy.bin"_s).size(), 1);
        QVERIFY(!run.task->hasFailed());
    }

    // Probes waiting for a busy server (an hour's Retry-After) wait on timers: a hundred of them
    // add no thread, and a link probed after them is answered while they wait.
    void busyProbesHoldNoThread()
    {
        if (!QFileInfo(u"/proc/self/task"_s).isDir())
            QSKIP("threads are counted in /proc");
        QTemporaryDir dir;
        const QByteArray content = randomBytes(5000, 8);
        m_server.addFile(u"/healthy.bin"_s, content);
        {
            // One complete probe before counting, so that threads which start with the first probe
            // are already part of the number measured before.
            Run first(m_server.url(u"/healthy.bin"_s), 1, dir.path(), u"first.bin"_s);
            QVERIFY(first.waitProbed() && first.task->isInited());
        }
        const qsizetype before = threadCount();
        constexpr int busy = 100;
        const auto busyPath = [](int i) { return u"/crowd/%1.bin"_s.arg(i); };
        // Run has a destructor of its own and holds a unique_ptr, so it can be neither copied nor
        // moved; the vector keeps pointers to be able to grow.
        std::vector<std::unique_ptr<Run>> runs;
        for (int i = 0; i < busy; ++i) {
            m_server.addFile(busyPath(i), content,
                             {.failCount = 1000, .failStatus = 503, .headers = {{"Retry-After", "3600"}}});
            runs.push_back(std::make_unique<Run>(m_server.url(busyPath(i)), 1, dir.path()));
        }
        // Every busy link was asked (HEAD, then a GET of one byte) and was told to come back later.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(runs.begin(), runs.end(),
                                             [](const auto &run) { return !run->wrong.isEmpty(); }),
                                 60000);
        // Counted only after every link has been refused once, when all hundred probes are waiting
        // at the same time. One thread for each waiting probe would show as about 100 more; two
        // are allowed for unrelated ones.
        const qsizetype waiting = threadCount();
        qInfo("threads: %lld before, %lld with %d probes waiting", qint64(before), qint64(waiting), busy);
        QVERIFY2(waiting <= before + 2, qPrintable(u"%1 threads, %2 before"_s.arg(waiting).arg(before)));
        Run healthy(m_server.url(u"/healthy.bin"_s), 1, dir.path());
        QVERIFY(healthy.waitProbed() && healthy.task->isInited());
        for (int i = 0; i < busy; ++i) {
            QVERIFY(!runs[i]->task->isInited() && !runs[i]->task->hasFailed());
            // Two requests for each link means that no busy server was asked again while the
            // healthy link was probed.
            QCOMPARE(m_server.requests(busyPath(i)).size(), 2);
        }
    }

    // A stop keeps every byte written up to it: the last progress file is written at the stop,
    // not only once a second.
    void stopSavesEveryWrittenByte()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(4 * 1048576, 9);
        constexpr qint64 sent = 4 * 65536; // whole chunks: all of it is written
        m_server.addFile(u"/kept.bin"_s, content, {.stallAfter = sent});
        // With an hour between supervisor passes no periodic save can happen during the test, so
        // what the progress file holds must have been written at the stop.
        const DownloadTimings rarePasses{std::chrono::hours(1), 200ms, 30s};
        Run run(m_server.url(u"/kept.bin"_s), 4, dir.path(), std::nullopt, rarePasses);
        run.task->start();
        const QString data = dir.filePath(u"kept.bin"_s);
        // Reads the data file itself, as no reports can be expected this soon. Each range of 1 MiB
        // must have its first 262144 bytes on disk; the content is random, so parts not yet
        // written do not match by chance.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QByteArray got = fileContent(data);
                for (qsizetype start = 0; start < content.size(); start += 1048576)
                    if (got.mid(start, sent) != content.mid(start, sent))
                        return false;
                return true;
            }(),
            30000);
        run.task->requestStop();
        QVERIFY(run.waitEnded());
        QString error;
        const std::optional<QList<ByteRange>> stored = progress_file::decode(fileContent(data + u".obl"_s), &error);
        QVERIFY(stored && stored->size() == 4);
        // For the second range, which starts at 1048576, process must be 1048576 + 262144 =
        // 1310720. A smaller value would mean that written bytes are fetched again.
        for (const ByteRange &worker : *stored)
            QCOMPARE(worker.process, worker.startPos + sent);
    }

    // A stop after the probe and before the first byte leaves a pair the next task continues.
    void stopBeforeFirstByte()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(200000, 7);
        m_server.addFile(u"/early.bin"_s, content);
        {
            Run run(m_server.url(u"/early.bin"_s), 4, dir.path());
            QVERIFY(run.waitProbed() && run.task->isInited());
            // The answers are held back for five seconds, so once the first GET is seen the task
            // is transferring but has not received a byte.
            m_server.setOptions(u"/early.bin"_s, {.delayMs = 5000});
            run.task->start();
            QTRY_VERIFY_WITH_TIMEOUT(!gets(u"/early.bin"_s).isEmpty(), 30000);
            run.task->requestStop();
            QVERIFY(run.waitEnded());
        }
        QCOMPARE(fileContent(dir.filePath(u"early.bin"_s)), QByteArray());
        QString error;
        const std::optional<QList<ByteRange>> stored =
            progress_file::decode(fileContent(dir.filePath(u"early.bin.obl"_s)), &error);
        QVERIFY(stored && progress_file::tilesFile(*stored, quint64(content.size())));
        m_server.setOptions(u"/early.bin"_s, {});
        // No name is given, so the task derives early.bin again and finds both files there. It
        // must continue them under the same name, whereas a data file without a progress file
        // leads to a numbered one.
        Run again(m_server.url(u"/early.bin"_s), 4, dir.path());
        again.task->start();
        checkComplete(again, dir.path(), content);
        QCOMPARE(again.task->fileName(), u"early.bin"_s);
    }

    void codings_data()
    {
        QTest::addColumn<TestHttpOptions>("options");
        // Stands for a page generated on request: no length and no ranges, so the content comes as
        // one stream. The server encodes it only if the request offers that coding.
        const TestHttpOptions dynamic{.ignoreRange = true, .omitContentLength = true};
        TestHttpOptions deflateStream = dynamic;
        deflateStream.encodeWhenOffered = "deflate";
        TestHttpOptions brStream = dynamic;
        brStream.encodeWhenOffered = "br";
        QTest::newRow("deflate, one stream") << deflateStream;
        QTest::newRow("br, one stream") << brStream;
        QTest::newRow("deflate, ranges") << TestHttpOptions{.encodeWhenOffered = "deflate"};
        QTest::newRow("br, ranges") << TestHttpOptions{.encodeWhenOffered = "br"};
        // A coding the server sends unasked is its representation of the file: saved as sent.
        QTest::newRow("pre-compressed file") << TestHttpOptions{.headers = {{"Content-Encoding", "gzip"}}};
    }

    // Never the coded bytes of a body the request offered a coding for.
    void codings()
    {
        QFETCH(TestHttpOptions, options);
        QTemporaryDir dir;
        QByteArray content;
        // Repetitive text compresses well, so saving the coded bytes by mistake would give a file
        // of clearly different size.
        for (int i = 0; content.size() < 300000; ++i)
            content += "row " + QByteArray::number(i) + ",some,text,to,compress\n";
        const QString path = u"/coded/%1.csv"_s.arg(QLatin1StringView(QTest::currentDataTag())).replace(u' ', u'_');
        m_server.addFile(path, content, options);
        Run run(m_server.url(path), 4, dir.path());
        run.task->start();
        checkComplete(run, dir.path(), content);
        // Offsets and sizes must refer to the file itself. Asking for identity in every request
        // keeps the server from counting in compressed bytes.
        for (const TestHttpServer::Request &request : m_server.requests(path))
            QCOMPARE(request.header("accept-encoding"), QByteArray("identity"));
    }

    void changedBetweenPauseAndResume_data()
    {
        QTest::addColumn<TestHttpOptions>("options");
        // Each row leaves the server one validator or none: without Last-Modified only the ETag
        // can reveal the change, without either the bytes must be compared.
        QTest::newRow("ETag") << TestHttpOptions{.throttle = 100000, .noLastModified = true};
        QTest::newRow("Last-Modified") << TestHttpOptions{.throttle = 100000, .noEtag = true};
        QTest::newRow("neither") << TestHttpOptions{.throttle = 100000, .noEtag = true, .noLastModified = true};
    }

    // Same size, new content: the resume notices (by validator, or by comparing bytes) and
    // ends in exactly the new file.
    void changedBetweenPauseAndResume()
    {
        QFETCH(TestHttpOptions, options);
        QTemporaryDir dir;
        const QString path = u"/v/%1.bin"_s.arg(QLatin1StringView(QTest::currentDataTag())).replace(u' ', u'_');
        m_server.addFile(path, randomBytes(1048576, 1), options);
        downloadPart(path, dir.path(), u"v.bin"_s);
        const QByteArray changed = randomBytes(1048576, 2);
        // Copies the options and lifts the throttle only. The choice of validators has to stay as
        // it was, or the row would no longer test its own case.
        TestHttpOptions fast = options;
        fast.throttle = 0;
        m_server.addFile(path, changed, fast);
        Run again(m_server.url(path), 4, dir.path(), u"v.bin"_s);
        again.task->start();
        checkComplete(again, dir.path(), changed);
        // The change must be found once and lead to one restart. The sizes are equal, so the size
        // alone cannot have revealed it.
        QCOMPARE(again.changed.size(), 1);
    }

    // The file changes while it is downloaded: If-Range gets the whole new file, the task
    // starts over and ends in exactly that file.
    void changedDuringRun()
    {
        QTemporaryDir dir;
        m_server.addFile(u"/during.bin"_s, randomBytes(1048576, 1), {.throttle = 300000, .dropAfter = 60000});
        Run run(m_server.url(u"/during.bin"_s), 4, dir.path());
        run.task->start();
        QVERIFY(run.wrong.wait(30000)); // the first ranges dropped; they come back with If-Range
        const QByteArray changed = randomBytes(1048576, 2);
        // The new file comes with default options, so the drops and the throttle end as well.
        // Ranges still open go on receiving or ask again, and must not mix old and new bytes in
        // one file.
        m_server.addFile(u"/during.bin"_s, changed);
        checkComplete(run, dir.path(), changed);
        QVERIFY(run.changed.size() >= 1);
        bool askedWithIfRange = false;
        for (const TestHttpServer::Request &request : m_server.requests(u"/during.bin"_s))
            askedWithIfRange = askedWithIfRange || !request.header("if-range").isEmpty();
        QVERIFY(askedWithIfRange);
    }

    void stopInEveryPhase_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("before start") << u"before start"_s;
        QTest::newRow("probing") << u"probing"_s;
        QTest::newRow("transferring") << u"transferring"_s;
        QTest::newRow("retry wait") << u"retry wait"_s;
    }

    // stop() ends the task in every phase.
    void stopInEveryPhase()
    {
        QFETCH(QString, phase);
        QTemporaryDir dir;
        const QString path = u"/stop/%1.bin"_s.arg(phase).replace(u' ', u'_');
        const QByteArray content = randomBytes(2 * 1048576, 7);
        TestHttpOptions options;
        // The delay holds back the answer to the probe's first request, so a stop right after that
        // request arrives falls into the probe.
        if (phase == u"probing"_s)
            options.delayMs = 3000;
        if (phase == u"transferring"_s)
            options.throttle = 200000;
        m_server.addFile(path, content, options);
        // The product's timings: the retry wait is the full 5 s.
        Run run(m_server.url(path), 4, dir.path(), std::nullopt, DownloadTimings());
        if (phase == u"probing"_s) {
            run.task->start();
            // A request seen by the server proves that the probe is under way, which a fixed pause
            // would not.
            QTRY_VERIFY(!m_server.requests(path).isEmpty());
        } else if (phase == u"transferring"_s) {
            run.task->start();
            QVERIFY(run.info.wait(30000));
        } else if (phase == u"retry wait"_s) {
            QVERIFY(run.waitProbed() && run.task->isInited());
            // The probe has passed, so these failures hit the ranges. After the first error the
            // task is in its five-second wait, and the stop has to interrupt it.
            m_server.setOptions(path, {.failCount = 1000});
            run.task->start();
            QVERIFY(run.wrong.wait(30000));
        }
        run.task->stop();
        // A thread that was never started sends no finished signal, so waitEnded() would time out.
        // QThread::wait() returns true at once for such a thread.
        if (phase == u"before start"_s)
            QVERIFY(run.task->wait(30000));
        else
            QVERIFY(run.waitEnded());
        QCOMPARE(run.finished.size(), 0);
        // Files are created only after the probe has settled name and size, so a stop before that
        // point must leave the folder empty.
        if (phase == u"before start"_s || phase == u"probing"_s)
            QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        if (phase == u"transferring"_s)
            QVERIFY(QFile::exists(dir.filePath(u"transferring.bin.obl"_s)));
    }
};

// Creates a main function with an event loop but no GUI, so the tests run without a display. The
// .moc file must be included because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDownloadTask)
#include "test_download_task.moc"
