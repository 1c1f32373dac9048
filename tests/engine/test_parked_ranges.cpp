#include "engine/transfer/parked_ranges.h"

#include <QTest>

using namespace std::chrono_literals;
using Clock = ParkedRanges::Clock;
using Key = ParkedRanges::Key;

namespace {

const int ranges[4] = {};
const Key a = &ranges[0];
const Key b = &ranges[1];
const Key c = &ranges[2];
const Clock::time_point t0{};

} // namespace

class TestParkedRanges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parkedOnlyWhileOthersWork()
    {
        ParkedRanges parked;
        // A server that refuses everything has no cap to learn: ordinary retries.
        QVERIFY(!parked.park(a, 0, std::nullopt, t0));
        QVERIFY(parked.isEmpty());
        QCOMPARE(parked.nextChange(), std::nullopt);
        QVERIFY(parked.park(a, 7, std::nullopt, t0));
        QVERIFY(parked.park(b, 4, std::nullopt, t0));
        QCOMPARE(parked.cap(), 4);
        QVERIFY(parked.contains(a));
        QCOMPARE(parked.size(), 2);
        parked.remove(a);
        QVERIFY(!parked.contains(a));
        QCOMPARE(parked.size(), 1);
    }

    void freeConnectionsTakeThemInTurn()
    {
        ParkedRanges parked;
        QVERIFY(parked.park(a, 4, std::nullopt, t0));
        QVERIFY(parked.park(b, 4, t0 + 10s, t0)); // Retry-After: 10
        QVERIFY(parked.park(c, 4, std::nullopt, t0));
        QCOMPARE(parked.takeForFreeConnection(t0 + 1s), a);
        // b's Retry-After holds it; c, refused later, goes first.
        QCOMPARE(parked.takeForFreeConnection(t0 + 2s), c);
        QCOMPARE(parked.takeForFreeConnection(t0 + 9s), std::nullopt);
        QCOMPARE(parked.takeForFreeConnection(t0 + 10s), b);
        QVERIFY(parked.isEmpty());
    }

    // A connection the server admitted and kept open asks again at once for a range whose
    // Retry-After is a cap's turn-taking; one that asked the client to stay away holds.
    void openConnectionNeedNotWaitItsTurn()
    {
        ParkedRanges parked;
        QVERIFY(parked.park(a, 4, t0 + 300s, t0)); // Retry-After: 300
        QVERIFY(parked.park(b, 4, t0 + 3s, t0));   // Retry-After: 3
        QVERIFY(parked.park(c, 4, t0 + ParkedRanges::turnTakingWait, t0));
        QCOMPARE(parked.takeForFreeConnection(t0 + 1s), std::nullopt);
        QCOMPARE(parked.takeForOpenConnection(t0 + 1s), b);
        QCOMPARE(parked.takeForOpenConnection(t0 + 1s), c);
        QCOMPARE(parked.takeForOpenConnection(t0 + 299s), std::nullopt);
        QCOMPARE(parked.takeForOpenConnection(t0 + 300s), a);
        QVERIFY(parked.isEmpty());
    }

    void oneMoreConnectionNowAndThen()
    {
        ParkedRanges parked;
        QVERIFY(parked.park(a, 4, std::nullopt, t0));
        QVERIFY(parked.park(b, 4, std::nullopt, t0 + 5s));
        QCOMPARE(parked.nextChange(), t0 + 35s);
        QCOMPARE(parked.takeForProbe(t0 + 34s), std::nullopt);
        QCOMPARE(parked.takeForProbe(t0 + 35s), a);
        // The probe went through: the next one waits as long again.
        QCOMPARE(parked.nextChange(), t0 + 65s);
        QCOMPARE(parked.takeForProbe(t0 + 64s), std::nullopt);
        QCOMPARE(parked.takeForProbe(t0 + 65s), b);
        // Refused again: the cap holds, the next try waits from this refusal.
        QVERIFY(parked.park(b, 5, std::nullopt, t0 + 66s));
        QCOMPARE(parked.nextChange(), t0 + 96s);
        QCOMPARE(parked.takeForProbe(t0 + 95s), std::nullopt);
        QCOMPARE(parked.takeForProbe(t0 + 96s), b);
    }

    void probeWaitsForRetryAfter()
    {
        ParkedRanges parked;
        QVERIFY(parked.park(a, 2, t0 + 100s, t0));
        QCOMPARE(parked.nextChange(), t0 + 100s);
        QCOMPARE(parked.takeForProbe(t0 + 60s), std::nullopt);
        QCOMPARE(parked.takeForProbe(t0 + 100s), a);
    }

    void releasedWhenNothingElseWorks()
    {
        ParkedRanges parked;
        QVERIFY(parked.park(a, 3, t0 + 20s, t0));
        QVERIFY(parked.park(b, 2, std::nullopt, t0));
        const QList<ParkedRanges::Released> released = parked.releaseAll();
        QCOMPARE(released.size(), 2);
        QCOMPARE(released[0].range, a);
        QCOMPARE(released[0].notBefore, t0 + 20s);
        QCOMPARE(released[1].range, b);
        QCOMPARE(released[1].notBefore, std::nullopt);
        QVERIFY(parked.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestParkedRanges)
#include "test_parked_ranges.moc"
