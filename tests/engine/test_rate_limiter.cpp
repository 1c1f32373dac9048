#include "core/settings/config.h"
#include "core/settings/speed_limit_setting.h"
#include "engine/text/rate_text.h"
#include "engine/transfer/rate_limiter.h"
#include "engine/transfer/rate_share.h"

#include <QTest>

#include <functional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Clock = RateLimiter::Clock;

namespace {

constexpr quint64 kib = 1024;
constexpr quint64 mib = 1024 * kib;
constexpr quint64 chunk = 64 * kib;

// One task as the limiter sees it: `connections` connections that each have a chunk in hand
// whenever the server gives them one; `serverRate` 0 is a server faster than any limit. Its
// loop asks every `wakeEvery` (a busy machine wakes it late).
struct SimTask
{
    int connections = 1;
    quint64 serverRate = 0;
    Clock::duration joinAt = 0s;
    int wakeEveryMs = 1;
};

} // namespace

Q_DECLARE_METATYPE(SimTask)

namespace {

// Drives the limiter with made-up time in 1 ms steps, the tasks asking in a rotating order,
// and returns the bytes each task took in each whole second. `atSecond` runs before a second.
QList<QList<quint64>> simulate(RateLimiter &limiter, const QList<SimTask> &tasks, int seconds,
                               const std::function<void(int, Clock::time_point)> &atSecond = {})
{
    const Clock::time_point start{};
    QList<QList<quint64>> taken(tasks.size(), QList<quint64>(seconds, 0));
    QList<RateLimiter::ClientId> ids(tasks.size(), 0);
    QList<double> inHand(tasks.size(), 0); // bytes the server has delivered, not yet taken
    for (int ms = 0; ms < seconds * 1000; ++ms) {
        const Clock::time_point now = start + std::chrono::milliseconds(ms);
        if (ms % 1000 == 0 && atSecond)
            atSecond(ms / 1000, now);
        for (qsizetype n = 0; n < tasks.size(); ++n) {
            const qsizetype i = (n + ms) % tasks.size();
            const SimTask &task = tasks[i];
            if (now - start < task.joinAt || ms % task.wakeEveryMs != 0)
                continue;
            if (ids[i] == 0)
                ids[i] = limiter.join();
            const double cap = double(task.connections * chunk);
            inHand[i] = task.serverRate == 0 ? cap : std::min(cap, inHand[i] + double(task.serverRate) / 1000.0);
            while (inHand[i] >= 1) {
                const quint64 bytes = quint64(std::min(inHand[i], double(chunk)));
                if (!limiter.take(ids[i], bytes, now))
                    break;
                inHand[i] -= double(bytes);
                taken[i][ms / 1000] += bytes;
            }
            if (inHand[i] < 1)
                limiter.stopWaiting(ids[i]);
        }
    }
    for (const RateLimiter::ClientId id : ids)
        if (id != 0)
            limiter.leave(id);
    return taken;
}

quint64 sum(const QList<quint64> &perSecond, int from, int to)
{
    quint64 total = 0;
    for (int s = from; s < to; ++s)
        total += perSecond[s];
    return total;
}

} // namespace

class TestRateLimiter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bucketLevel_data()
    {
        QTest::addColumn<double>("tokens");
        QTest::addColumn<quint64>("rate");
        QTest::addColumn<qint64>("elapsedUs");
        QTest::addColumn<double>("expected");
        QTest::newRow("a chunk of debt paid in 62.5 ms") << -65536.0 << mib << qint64(62500) << 0.0;
        QTest::newRow("half paid") << -65536.0 << mib << qint64(31250) << -32768.0;
        QTest::newRow("fills to half a second") << 0.0 << mib << qint64(5000000) << 524288.0;
        QTest::newRow("no time, no change") << -100.0 << mib << qint64(0) << -100.0;
        QTest::newRow("clock read early by another thread") << 10.0 << mib << qint64(-300) << 10.0;
        QTest::newRow("above a lower rate's burst stays") << 5000.0 << quint64(1000) << qint64(1000) << 5000.0;
    }

    void bucketLevel()
    {
        QFETCH(double, tokens);
        QFETCH(quint64, rate);
        QFETCH(qint64, elapsedUs);
        QFETCH(double, expected);
        QCOMPARE(RateLimiter::refilled(tokens, rate, std::chrono::microseconds(elapsedUs)), expected);
    }

    void retryTime_data()
    {
        QTest::addColumn<quint64>("rate");
        QTest::addColumn<quint64>("taken"); // at once from an empty bucket
        QTest::addColumn<qint64>("expectedUs");
        QTest::newRow("no limit: never wait") << quint64(0) << chunk << qint64(0);
        QTest::newRow("debt of 1 ms: the shortest sleep") << mib << quint64(1049) << qint64(2000);
        QTest::newRow("debt of 20 ms") << quint64(1000000) << quint64(20001) << qint64(20001);
        QTest::newRow("debt of 62.5 ms: the longest sleep") << mib << chunk << qint64(50000);
    }

    void retryTime()
    {
        QFETCH(quint64, rate);
        QFETCH(quint64, taken);
        QFETCH(qint64, expectedUs);
        RateLimiter limiter;
        const Clock::time_point t0{};
        limiter.setRate(rate, t0);
        const RateLimiter::ClientId id = limiter.join();
        // An empty bucket at t0 holds something a microsecond later.
        QVERIFY(limiter.take(id, taken, t0 + 1us));
        QCOMPARE(limiter.retryIn(t0 + 1us).count(), expectedUs);
    }

    // Each task's bytes over whole seconds 1..9 (the first second holds the start-up).
    void sharedFairly_data()
    {
        QTest::addColumn<quint64>("rate");
        QTest::addColumn<QList<SimTask>>("tasks");
        QTest::addColumn<QList<quint64>>("expectedPerSecond");
        QTest::newRow("one task, 16 connections") << mib << QList<SimTask>{{16}} << QList<quint64>{mib};
        QTest::newRow("two tasks, 16 and 1 connections")
            << mib << QList<SimTask>{{16}, {1}} << QList<quint64>{mib / 2, mib / 2};
        QTest::newRow("three tasks share 3 MiB/s")
            << 3 * mib << QList<SimTask>{{4}, {8}, {32}} << QList<quint64>{mib, mib, mib};
        QTest::newRow("a slow server keeps what it gets, the other takes the rest")
            << mib << QList<SimTask>{{16}, {4, 100 * kib}} << QList<quint64>{mib - 100 * kib, 100 * kib};
        QTest::newRow("a late task claims no backlog")
            << mib << QList<SimTask>{{8}, {8, 0, 1s}} << QList<quint64>{mib / 2, mib / 2};
        QTest::newRow("loops that wake late lose nothing")
            << mib << QList<SimTask>{{16, 0, 0s, 40}, {16, 0, 0s, 70}} << QList<quint64>{mib / 2, mib / 2};
        QTest::newRow("a small limit") << 50 * kib << QList<SimTask>{{4}, {4}} << QList<quint64>{25 * kib, 25 * kib};
    }

    void sharedFairly()
    {
        QFETCH(quint64, rate);
        QFETCH(QList<SimTask>, tasks);
        QFETCH(QList<quint64>, expectedPerSecond);
        RateLimiter limiter;
        limiter.setRate(rate, Clock::time_point{});
        const QList<QList<quint64>> taken = simulate(limiter, tasks, 10);
        quint64 all = 0;
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            const double got = double(sum(taken[i], 1, 10));
            const double want = 9.0 * double(expectedPerSecond[i]);
            // A task runs at most a turn and a chunk ahead of another.
            QVERIFY2(std::abs(got - want) <= double(2 * chunk),
                     qPrintable(QStringLiteral("task %1: %2 bytes, expected %3").arg(i).arg(got).arg(want)));
            all += sum(taken[i], 0, 10);
        }
        // The whole run: the rate times the time, plus at most the burst and a chunk of debt.
        QVERIFY2(double(all) <= 10.0 * double(rate) + RateLimiter::burst(rate) + double(chunk),
                 qPrintable(QString::number(all)));
        QVERIFY2(double(all) >= 10.0 * double(rate) - double(chunk), qPrintable(QString::number(all)));
    }

    void rateChangeAppliesAtOnce_data()
    {
        QTest::addColumn<quint64>("before");
        QTest::addColumn<quint64>("after");
        QTest::newRow("down") << 4 * mib << 512 * kib;
        QTest::newRow("up") << 512 * kib << 2 * mib;
        QTest::newRow("limit on") << quint64(0) << mib;
    }

    void rateChangeAppliesAtOnce()
    {
        QFETCH(quint64, before);
        QFETCH(quint64, after);
        RateLimiter limiter;
        limiter.setRate(before, Clock::time_point{});
        const QList<QList<quint64>> taken = simulate(limiter, {{16}, {4}}, 8, [&](int second, Clock::time_point now) {
            if (second == 4)
                limiter.setRate(after, now);
        });
        const QList<quint64> total{taken[0][4] + taken[1][4], sum(taken[0], 5, 8) + sum(taken[1], 5, 8)};
        // The second right after the change: the new rate, give or take the chunk of debt
        // taken before it.
        QVERIFY2(double(total[0]) <= double(after) + RateLimiter::burst(after) + double(chunk),
                 qPrintable(QString::number(total[0])));
        QVERIFY2(double(total[0]) >= double(after) - double(chunk), qPrintable(QString::number(total[0])));
        QVERIFY2(std::abs(double(total[1]) - 3.0 * double(after)) <= double(chunk),
                 qPrintable(QString::number(total[1])));
    }

    void rateText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected"); // -1: refused
        QTest::newRow("kibibytes") << u"500K"_s << qint64(512000);
        QTest::newRow("mebibytes, lower case") << u"2m"_s << qint64(2097152);
        QTest::newRow("a fraction of a unit") << u"1.5M"_s << qint64(1572864);
        QTest::newRow("gibibytes") << u"1G"_s << qint64(1073741824);
        QTest::newRow("plain bytes") << u"65536"_s << qint64(65536);
        QTest::newRow("no limit") << u"0"_s << qint64(0);
        QTest::newRow("blanks around") << u" 300K "_s << qint64(307200);
        QTest::newRow("a fraction of a byte") << u"1.5"_s << qint64(-1);
        QTest::newRow("negative") << u"-1M"_s << qint64(-1);
        QTest::newRow("unknown unit") << u"5T"_s << qint64(-1);
        QTest::newRow("a unit alone") << u"K"_s << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
        QTest::newRow("too large to mean it") << u"99999G"_s << qint64(-1);
    }

    void rateText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        const std::optional<quint64> rate = parseRateText(text);
        QCOMPARE(rate ? qint64(*rate) : qint64(-1), expected);
    }

    // The connections of one task take in turn: a paused one keeps its place, and the others
    // queue behind it rather than taking first.
    void connectionsTakeTurns()
    {
        RateLimiter limiter;
        const Clock::time_point t0{};
        limiter.setRate(mib, t0);
        RateShare share(limiter);
        const int connections[3] = {};
        const RateShare::Key a = &connections[0], b = &connections[1], c = &connections[2];
        QVERIFY(share.admit(a, chunk, t0 + 1ms));
        QVERIFY(!share.admit(b, chunk, t0 + 1ms));
        QVERIFY(!share.admit(c, chunk, t0 + 1ms));
        QVERIFY(!share.admit(a, chunk, t0 + 1ms)); // behind b and c
        QList<RateShare::Key> resumed;
        // curl hands a resumed connection's held data back at once; the server has sent more,
        // which queues again.
        const auto resume = [&](Clock::time_point now) {
            return [&, now](RateShare::Key key) {
                resumed.append(key);
                QVERIFY(share.admit(key, chunk, now));
                QVERIFY(!share.admit(key, chunk, now));
            };
        };
        share.resumeWaiting(resume(t0 + 30ms), t0 + 30ms);
        QVERIFY(resumed.isEmpty()); // still in debt
        for (int turn = 1; turn <= 5; ++turn) {
            const Clock::time_point now = t0 + 1ms + turn * 63ms;
            share.resumeWaiting(resume(now), now);
            QCOMPARE(resumed.size(), turn);
        }
        QCOMPARE(resumed, (QList<RateShare::Key>{b, c, a, b, c}));
        // A connection that goes away leaves the queue; the limit taken off lets all the
        // others go at once.
        share.forget(b);
        limiter.setRate(0, t0 + 1s);
        resumed.clear();
        share.resumeWaiting([&](RateShare::Key key) { resumed.append(key); }, t0 + 1s);
        QCOMPARE(resumed, (QList<RateShare::Key>{a, c}));
        QVERIFY(!share.hasWaiting());
        QVERIFY(share.admit(b, 16 * mib, t0 + 1s));
    }

    // The window's setting reaches running downloads through the shared limiter at once.
    void followsTheSetting()
    {
        cfg.set(cfg.speedLimit, 300, false);
        followSpeedLimitSetting();
        QCOMPARE(RateLimiter::shared().rate(), quint64(300 * 1024));
        cfg.set(cfg.speedLimit, 2048, false);
        QCOMPARE(RateLimiter::shared().rate(), quint64(2 * mib));
        cfg.set(cfg.speedLimit, 0, false);
        QCOMPARE(RateLimiter::shared().rate(), quint64(0));
    }

    void limitOff()
    {
        RateLimiter limiter;
        const Clock::time_point t0{};
        limiter.setRate(mib, t0);
        const RateLimiter::ClientId id = limiter.join();
        QVERIFY(limiter.take(id, chunk, t0 + 1us));
        QVERIFY(!limiter.take(id, chunk, t0 + 2us));
        limiter.setRate(0, t0 + 3us);
        QCOMPARE(limiter.rate(), quint64(0));
        for (int i = 0; i < 100; ++i)
            QVERIFY(limiter.take(id, 16 * mib, t0 + 4us));
        QCOMPARE(limiter.retryIn(t0 + 4us).count(), 0);
        // On again: no burst saved from the time without a limit.
        limiter.setRate(mib, t0 + 10s);
        QVERIFY(!limiter.take(id, chunk, t0 + 10s));
        QVERIFY(limiter.take(id, chunk, t0 + 10s + 1ms));
    }
};

QTEST_GUILESS_MAIN(TestRateLimiter)
#include "test_rate_limiter.moc"
