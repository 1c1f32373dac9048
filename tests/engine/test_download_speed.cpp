#include "engine/transfer/download_task.h"
#include "engine/transfer/rate_limiter.h"
#include "queued_spy.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr qint64 mib = 1048576;
const DownloadTimings fastTimings{100ms, 200ms, 5s};

// One task, and its progress as it arrives in the test thread: when, and how many bytes.
class Download : public QObject
{
public:
    Download(const QUrl &url, int blocks, const QString &folder, const QString &name)
        : task(std::make_unique<DownloadTask>(
            DownloadOptions{.url = url.toString(), .folder = folder, .fileName = name, .connections = blocks}, nullptr,
            DownloadContext{fastTimings})),
          finished(task.get(), &DownloadTask::taskFinished),
          ended(task.get(), &QThread::finished)
    {
        connect(task.get(), &DownloadTask::rangeProgressChanged, this, [this](const RangeProgressList &report) {
            quint64 done = 0;
            for (const RangeProgress &range : report) {
                done += range.received();
                sawWaiting = sawWaiting || range.waiting;
            }
            progress.append({now(), qint64(done)});
        });
    }
    ~Download() override
    {
        task->stop();
        task->wait();
    }
    bool waitFinished() { return finished.waitFor(1, 120000) && ended.waitFor(1, 30000) && task->wait(30000); }
    qint64 done() const { return progress.isEmpty() ? 0 : progress.last().second; }
    // The first report with at least `bytes` done.
    std::pair<qint64, qint64> reached(qint64 bytes) const
    {
        const auto found = std::find_if(progress.begin(), progress.end(),
                                        [&](const auto &p) { return p.second >= bytes; });
        return found == progress.end() ? std::pair<qint64, qint64>{-1, -1} : *found;
    }

    // Milliseconds on the monotonic clock, comparable between downloads.
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::unique_ptr<DownloadTask> task;
    QueuedSpy finished;
    QueuedSpy ended;
    QList<std::pair<qint64, qint64>> progress; // when, bytes done
    bool sawWaiting = false;
};

// Bytes a second between two reports; the window must be long enough that a report arriving
// a little late in a busy test thread does not matter.
double rateBetween(std::pair<qint64, qint64> from, std::pair<qint64, qint64> to)
{
    return double(to.second - from.second) * 1000.0 / double(to.first - from.first);
}

} // namespace

// Servers that cap the connections of a client, and the download rate limit. The limit's
// checks are of its accuracy (bytes over a measured window of several seconds), which is what
// it promises; they hold on a busy machine because the windows are long and the bounds ±10 %.
class TestDownloadSpeed : public QObject
{
    Q_OBJECT

private:
    TestHttpServer m_server;

    void checkFile(const QString &folder, const QString &name, const QByteArray &content)
    {
        const QString path = QDir(folder).filePath(name);
        QVERIFY(fileContent(path) == content);
        QVERIFY(!QFile::exists(path + u".obl"_s));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

    void cleanup() { RateLimiter::shared().setRate(0); }

    void cappedServer_data()
    {
        QTest::addColumn<int>("capStatus");
        QTest::newRow("503") << 503;
        QTest::newRow("429") << 429;
        QTest::newRow("closed before the first byte") << 0;
    }

    // Refused ranges wait for a connection of their task to free up instead of asking every
    // retry period, and the working connections complete them.
    void cappedServer()
    {
        QFETCH(int, capStatus);
        QTemporaryDir dir;
        const QByteArray content = randomBytes(3 * mib, 11);
        const QString path = u"/capped-%1.bin"_s.arg(capStatus);
        m_server.addFile(path, content, {.throttle = 512 * 1024, .maxActive = 2, .capStatus = capStatus});
        const int refusedBefore = m_server.refusedRequests();
        Download download(m_server.url(path), 8, dir.path(), u"capped.bin"_s);
        download.task->start();
        QVERIFY(download.waitFinished());
        checkFile(dir.path(), u"capped.bin"_s, content);
        QVERIFY(download.sawWaiting);
        // About three seconds of transfer, a retry period of 200 ms: asking again on a timer
        // would have collected dozens of refusals.
        const int refused = m_server.refusedRequests() - refusedBefore;
        QVERIFY2(refused > 0 && refused < 2 * 8, qPrintable(QString::number(refused)));
    }

    void retryAfterHoldsItsRange_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<bool>("completes");
        QTest::newRow("a second") << QByteArray("1") << true;
        QTest::newRow("an hour") << QByteArray("3600") << false;
    }

    // A refusal's Retry-After holds the range it came with, also once nothing else is left.
    void retryAfterHoldsItsRange()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(bool, completes);
        QTemporaryDir dir;
        const QByteArray content = randomBytes(256 * 1024, 12);
        const QString path = u"/later-%1.bin"_s.arg(QString::fromLatin1(retryAfter));
        m_server.addFile(path, content, {.throttle = 512 * 1024, .maxActive = 1, .capRetryAfter = retryAfter});
        Download download(m_server.url(path), 2, dir.path(), u"later.bin"_s);
        download.task->start();
        if (completes) {
            QVERIFY(download.waitFinished());
            checkFile(dir.path(), u"later.bin"_s, content);
            return;
        }
        // The first range completes; the refused one is not asked again, however many
        // supervisor passes (100 ms) and retry periods (200 ms) go by.
        QTRY_VERIFY_WITH_TIMEOUT(download.done() == 128 * 1024, 30000);
        const qsizetype gets = m_server.requests(path).size();
        const qsizetype reports = download.progress.size();
        QTRY_VERIFY_WITH_TIMEOUT(download.progress.size() >= reports + 10, 30000);
        QCOMPARE(m_server.requests(path).size(), gets);
        QCOMPARE(download.finished.size(), 0);
    }

    // 1 MiB/s over 16 connections of a server that would give far more.
    void limitIsKept()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(7 * mib, 13);
        m_server.addFile(u"/limited.bin"_s, content);
        RateLimiter::shared().setRate(mib);
        Download download(m_server.url(u"/limited.bin"_s), 16, dir.path(), u"limited.bin"_s);
        download.task->start();
        QVERIFY(download.waitFinished());
        checkFile(dir.path(), u"limited.bin"_s, content);
        // Six seconds of transfer at the limit, from the first MiB on.
        const double rate = rateBetween(download.reached(mib), download.reached(7 * mib));
        qInfo("1 MiB/s limit: %.0f bytes/s over the last 6 MiB", rate);
        QVERIFY2(std::abs(rate - double(mib)) <= 0.1 * double(mib), qPrintable(QString::number(rate)));
    }

    // A new limit holds a second after it was set, for a running download.
    void limitChangeApplies()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(12 * mib, 14);
        m_server.addFile(u"/changed.bin"_s, content);
        RateLimiter::shared().setRate(512 * 1024);
        Download download(m_server.url(u"/changed.bin"_s), 16, dir.path(), u"changed.bin"_s);
        download.task->start();
        // Four seconds at the first limit, then about five at the second.
        QTRY_VERIFY_WITH_TIMEOUT(download.done() >= 2 * mib + mib / 4, 60000);
        const double before = rateBetween(download.reached(mib / 4), download.progress.last());
        QVERIFY(before > 0);
        RateLimiter::shared().setRate(2 * mib);
        const qint64 changedAt = Download::now();
        QVERIFY(download.waitFinished());
        checkFile(dir.path(), u"changed.bin"_s, content);
        const auto after = std::find_if(download.progress.begin(), download.progress.end(),
                                        [&](const auto &p) { return p.first >= changedAt + 1000; });
        QVERIFY(after != download.progress.end());
        const double rate = rateBetween(*after, download.reached(12 * mib));
        qInfo("512 KiB/s limit: %.0f bytes/s; 2 MiB/s from a second after the change: %.0f bytes/s", before, rate);
        QVERIFY2(std::abs(rate - 2.0 * mib) <= 0.1 * 2 * mib, qPrintable(QString::number(rate)));
    }

    // Two downloads under one limit: together at the limit, each about half.
    void tasksShareTheLimit()
    {
        QTemporaryDir dir;
        const QByteArray first = randomBytes(4 * mib, 15);
        const QByteArray second = randomBytes(4 * mib, 16);
        m_server.addFile(u"/share-a.bin"_s, first);
        m_server.addFile(u"/share-b.bin"_s, second);
        RateLimiter::shared().setRate(mib);
        Download a(m_server.url(u"/share-a.bin"_s), 16, dir.path(), u"a.bin"_s);
        Download b(m_server.url(u"/share-b.bin"_s), 4, dir.path(), u"b.bin"_s);
        a.task->start();
        b.task->start();
        QVERIFY(a.waitFinished() && b.waitFinished());
        checkFile(dir.path(), u"a.bin"_s, first);
        checkFile(dir.path(), u"b.bin"_s, second);
        // From when both have a quarter MiB to when the first has 3.5 MiB: both run all along.
        const qint64 from = std::max(a.reached(mib / 4).first, b.reached(mib / 4).first);
        const qint64 to = std::min(a.reached(3 * mib + mib / 2).first, b.reached(3 * mib + mib / 2).first);
        QVERIFY2(to - from >= 4000, qPrintable(u"%1 to %2"_s.arg(from).arg(to)));
        const auto at = [](const Download &d, qint64 ms) {
            return *std::find_if(d.progress.begin(), d.progress.end(), [&](const auto &p) { return p.first >= ms; });
        };
        const double rateA = rateBetween(at(a, from), at(a, to));
        const double rateB = rateBetween(at(b, from), at(b, to));
        qInfo("1 MiB/s shared: %.0f + %.0f bytes/s over %lld ms", rateA, rateB, to - from);
        QVERIFY2(std::abs(rateA + rateB - double(mib)) <= 0.1 * double(mib),
                 qPrintable(u"%1 + %2"_s.arg(rateA).arg(rateB)));
        QVERIFY2(rateA >= 0.35 * double(mib) && rateB >= 0.35 * double(mib),
                 qPrintable(u"%1 + %2"_s.arg(rateA).arg(rateB)));
    }
};

QTEST_GUILESS_MAIN(TestDownloadSpeed)
#include "test_download_speed.moc"
