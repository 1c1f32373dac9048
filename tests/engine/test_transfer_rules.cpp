// The rules a transfer applies to each answer and each failed attempt, as tables: whether an
// answer is used and from where, which bytes are compared again, and when a range goes again.
#include "engine/net/response_check.h"
#include "engine/transfer/overlap_check.h"
#include "engine/transfer/range_plan.h"
#include "engine/transfer/retry_policy.h"

#include <QTest>

using namespace std::chrono_literals;
using WorkerList = QList<ByteRange>;
using Overlaps = QHash<qsizetype, quint64>;
using Verdict = ResponseCheck::Verdict;

// QTest's addColumn accepts only types known to Qt's meta type system, so the verdict and the two
// optional types must be declared before the data functions use them as columns.
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(std::optional<ContentRange>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestTransferRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is judged against a file of 1000 bytes. A ContentRange reads first byte, last byte,
    // total, with the last byte included, so {100, 999, 1000} is the final 900 bytes.
    void partial_data()
    {
        QTest::addColumn<std::optional<ContentRange>>("range");
        QTest::addColumn<bool>("sizeKnown");
        QTest::addColumn<quint64>("asked");
        QTest::addColumn<Verdict>("verdict");
        // Compared only when the verdict is Use; the 0 in the other rows is a filler.
        QTest::addColumn<quint64>("bodyPos");
        const std::optional<ContentRange> none;
        QTest::newRow("as asked") << std::optional(ContentRange{100, 999, 1000}) << true << quint64(100) << Verdict::Use
                                  << quint64(100);
        // The server may send less than the rest of the file. The answer is still used, and
        // partial() checks that answerEnd reports 199, the last byte this answer covers.
        QTest::newRow("shorter than asked")
            << std::optional(ContentRange{100, 199, 1000}) << true << quint64(100) << Verdict::Use << quint64(100);
        // The body begins 100 bytes before the position asked for, so bodyPos must be 0: it tells
        // where the body's first byte belongs, not where the request wanted to start.
        QTest::newRow("starts earlier") << std::optional(ContentRange{0, 999, 1000}) << true << quint64(100)
                                        << Verdict::Use << quint64(0);
        // Without a total there is nothing to hold against the 1000 bytes planned, so this can't
        // count as a changed file.
        QTest::newRow("total unknown") << std::optional(ContentRange{100, 999, std::nullopt}) << true << quint64(100)
                                       << Verdict::Use << quint64(100);
        QTest::newRow("no Content-Range") << none << true << quint64(100) << Verdict::NoRange << quint64(0);
        // This row and the next carry the same range with a total of 2000. Only a known planned
        // size of 1000 turns the difference into Changed.
        QTest::newRow("another size") << std::optional(ContentRange{100, 999, 2000}) << true << quint64(100)
                                      << Verdict::Changed << quint64(0);
        QTest::newRow("another size, none planned")
            << std::optional(ContentRange{100, 999, 2000}) << false << quint64(100) << Verdict::Use << quint64(100);
        // Bytes 100 to 199 would never arrive, so using this body would leave a hole in the file.
        QTest::newRow("starts later: a gap")
            << std::optional(ContentRange{200, 999, 1000}) << true << quint64(100) << Verdict::Misplaced << quint64(0);
        // The last byte is 99, one short of the 100 asked for, so the answer holds nothing that
        // was wanted.
        QTest::newRow("ends before") << std::optional(ContentRange{0, 99, 1000}) << true << quint64(100)
                                     << Verdict::Misplaced << quint64(0);
    }

    void partial()
    {
        QFETCH(std::optional<ContentRange>, range);
        QFETCH(bool, sizeKnown);
        QFETCH(quint64, asked);
        QFETCH(Verdict, verdict);
        QFETCH(quint64, bodyPos);
        // The fields are planned size, whether it is known, position asked for, only connection,
        // and decoding. The last two matter to whole() and stay false here.
        const ResponseCheck::Result result = ResponseCheck::partial(range, {1000, sizeKnown, asked, false, false});
        QCOMPARE(result.verdict, verdict);
        // The range is dereferenced below, which is valid because the one row without a range
        // expects NoRange and never gets here.
        if (verdict == Verdict::Use) {
            QCOMPARE(result.bodyPos, bodyPos);
            QCOMPARE(result.answerEnd, std::optional(range->last));
        }
    }

    // Answers that carry the whole file instead of a range. The length is the header's text, not a
    // number, and is absent when the server sent none.
    void whole_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("length");
        QTest::addColumn<quint64>("asked");
        QTest::addColumn<bool>("oneConnection");
        QTest::addColumn<bool>("decoding");
        QTest::addColumn<Verdict>("verdict");
        const std::optional<QByteArray> none;
        QTest::newRow("from 0") << std::optional<QByteArray>("1000") << quint64(0) << false << false << Verdict::Use;
        QTest::newRow("no length") << none << quint64(0) << false << false << Verdict::Use;
        QTest::newRow("another length") << std::optional<QByteArray>("999") << quint64(0) << false << false
                                        << Verdict::Changed;
        // With decoding on, the header counts the encoded bytes, so 37 says nothing about the 1000
        // decoded bytes and must not be read as a changed file.
        QTest::newRow("decoded: any length")
            << std::optional<QByteArray>("37") << quint64(0) << true << true << Verdict::Use;
        // The body starts at 0 although 500 was asked for. This row and the next differ only in
        // oneConnection: a lone connection may take the file again from the start, while one of
        // several gets RangeIgnored.
        QTest::newRow("range ignored") << std::optional<QByteArray>("1000") << quint64(500) << false << false
                                       << Verdict::RangeIgnored;
        QTest::newRow("only connection") << std::optional<QByteArray>("1000") << quint64(500) << true << false
                                         << Verdict::Use;
    }

    void whole()
    {
        QFETCH(std::optional<QByteArray>, length);
        QFETCH(quint64, asked);
        QFETCH(bool, oneConnection);
        QFETCH(bool, decoding);
        QFETCH(Verdict, verdict);
        const ResponseCheck::Result result = ResponseCheck::whole(length, {1000, true, asked, oneConnection, decoding});
        QCOMPARE(result.verdict, verdict);
        if (verdict == Verdict::Use)
            QCOMPARE(result.bodyPos, quint64(0));
    }

    // A difference needs two known sizes. If either the answer's size or the planned one is
    // missing, the result is false, even for 999 against 1000.
    void sizeDiffers()
    {
        QVERIFY(ResponseCheck::sizeDiffers(999, {1000, true}));
        QVERIFY(!ResponseCheck::sizeDiffers(1000, {1000, true}));
        QVERIFY(!ResponseCheck::sizeDiffers(std::nullopt, {1000, true}));
        QVERIFY(!ResponseCheck::sizeDiffers(999, {1000, false}));
    }

    // A ByteRange reads start, next byte to write, last byte, so a complete range has its middle
    // value one past its end. The overlaps map a range's index to how many bytes just before its
    // next position are fetched again and compared.
    void overlapAtResume_data()
    {
        QTest::addColumn<WorkerList>("workers");
        QTest::addColumn<Overlaps>("overlaps");
        QTest::addColumn<bool>("checkable");
        // 20000 bytes are there, but the overlap stops at 8192.
        QTest::newRow("own bytes") << WorkerList{{0, 20000, 99999}} << Overlaps{{0, 8192}} << true;
        QTest::newRow("few own bytes") << WorkerList{{0, 100, 99999}} << Overlaps{{0, 100}} << true;
        // Range 1 has no bytes of its own, yet the complete range 0 ends right before it, so its
        // 5000 bytes serve as the overlap.
        QTest::newRow("a whole range before")
            << WorkerList{{0, 5000, 4999}, {5000, 5000, 99999}} << Overlaps{{1, 5000}} << true;
        // The overlap runs across the border: 1000 bytes of range 1 itself plus the 5000 of range
        // 0 make 6000.
        QTest::newRow("own and whole before")
            << WorkerList{{0, 5000, 4999}, {5000, 6000, 99999}} << Overlaps{{1, 6000}} << true;
        // Bytes 10 to 4999 are missing right before range 1, so it gets no entry. Range 0 still
        // compares its own 10 bytes, which keeps the whole resume checkable.
        QTest::newRow("unfinished before: nothing to lean on")
            << WorkerList{{0, 10, 4999}, {5000, 5000, 99999}} << Overlaps{{0, 10}} << true;
        // Range 2 follows a range with nothing written, so it can't reach back to the bytes of
        // range 0. Only range 1, directly behind them, gets an overlap.
        QTest::newRow("untouched after untouched")
            << WorkerList{{0, 5000, 4999}, {5000, 5000, 9999}, {10000, 10000, 99999}} << Overlaps{{1, 5000}} << true;
        // The 5000 saved bytes belong to a finished range, and the only unfinished range lies
        // before them. No request will touch them again, so nothing can confirm them and checkable
        // is false.
        QTest::newRow("bytes only after the unfinished: unchecked")
            << WorkerList{{0, 0, 4999}, {5000, 10000, 9999}} << Overlaps{} << false;
        // The overlaps are empty here too, but no bytes were saved, so there is nothing that needs
        // checking.
        QTest::newRow("untouched") << WorkerList{{0, 0, 4999}, {5000, 5000, 9999}} << Overlaps{} << true;
        QTest::newRow("all complete") << WorkerList{{0, 5000, 4999}} << Overlaps{} << true;
        // Range 2 leans on the 4000 bytes from 5000 to 8999 and stops there, because range 0
        // before them is empty.
        QTest::newRow("bytes before a gap only")
            << WorkerList{{0, 0, 4999}, {5000, 9000, 8999}, {9000, 9000, 9999}} << Overlaps{{2, 4000}} << true;
    }

    void overlapAtResume()
    {
        QFETCH(WorkerList, workers);
        QFETCH(Overlaps, overlaps);
        QFETCH(bool, checkable);
        const OverlapCheck::Placement placement = OverlapCheck::atResume(workers);
        QCOMPARE(placement.overlaps, overlaps);
        QCOMPARE(placement.checkable, checkable);
    }

    // A retry looks only at the range's own progress: next position minus start, at most
    // overlapBytes. For {100, 150, 999} that is 50.
    void overlapAtRetry()
    {
        QCOMPARE(OverlapCheck::atRetry({0, 0, 999}), quint64(0));
        QCOMPARE(OverlapCheck::atRetry({100, 150, 999}), quint64(50));
        QCOMPARE(OverlapCheck::atRetry({0, 100000, 999999}), OverlapCheck::overlapBytes);
    }

    // The usual delay is 5 seconds in every row, so the expected wait is the server's figure held
    // between 5 and 3600 seconds.
    void retryAfterWait_data()
    {
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<qint64>("waitSeconds");
        QTest::newRow("below the usual delay") << qint64(1) << qint64(5);
        QTest::newRow("as asked") << qint64(60) << qint64(60);
        QTest::newRow("longest") << qint64(3600) << qint64(3600);
        QTest::newRow("beyond") << qint64(7200) << qint64(3600);
        // Centuries: bounded before they become clock ticks.
        QTest::newRow("300 years") << qint64(300) * 365 * 86400 << qint64(3600);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << qint64(3600);
    }

    void retryAfterWait()
    {
        QFETCH(qint64, asked);
        QFETCH(qint64, waitSeconds);
        const RetryPolicy::Clock::duration wait = RetryPolicy::retryAfterWait(std::chrono::seconds(asked), 5s);
        QCOMPARE(std::chrono::duration_cast<std::chrono::seconds>(wait).count(), waitSeconds);
        // A parked range has a lower ceiling, 300 seconds, and no floor: asked 1 stays 1, where
        // the ordinary wait gives 5, and 7200 becomes 300.
        const RetryPolicy::Clock::duration parked = RetryPolicy::parkedWait(std::chrono::seconds(asked));
        QCOMPARE(std::chrono::duration_cast<std::chrono::seconds>(parked).count(), std::min<qint64>(asked, 300));
    }

    void refusal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<quint64>("written");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("503") << 503 << quint64(0) << false << true;
        QTest::newRow("429") << 429 << quint64(0) << false << true;
        QTest::newRow("404") << 404 << quint64(0) << false << false;
        // Status 0 goes with attempts that got no HTTP status. A connection closed before any byte
        // counts as a refusal; bytes received or a mere timeout rule that out.
        QTest::newRow("closed before a byte") << 0 << quint64(0) << true << true;
        QTest::newRow("closed after bytes") << 0 << quint64(10) << true << false;
        QTest::newRow("timed out") << 0 << quint64(0) << false << false;
    }

    void refusal()
    {
        QFETCH(int, status);
        QFETCH(quint64, written);
        QFETCH(bool, closed);
        QFETCH(bool, refused);
        QCOMPARE(RetryPolicy::isRefusal(status, written, closed), refused);
    }

    void freshPlan_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<bool>("sizeKnown");
        QTest::addColumn<WorkerList>("workers");
        QTest::newRow("no size: one open range") << quint64(0) << false << WorkerList{{0, 0, openEnd}};
        // A known size of 0 must give no ranges at all: the end is inclusive, so even {0, 0, 0}
        // would ask for one byte.
        QTest::newRow("empty file") << quint64(0) << true << WorkerList{};
        QTest::newRow("one byte: one range") << quint64(1) << true << WorkerList{{0, 0, 0}};
        // 1001 / 2 is 500, so the first range has 500 bytes and the last one 501.
        QTest::newRow("odd size: the last range takes the rest")
            << quint64(1001) << true << WorkerList{{0, 0, 499}, {500, 500, 1000}};
        QTest::newRow("large, two ranges")
            << quint64(64 * 1048576) << true
            << WorkerList{{0, 0, 32 * 1048576 - 1}, {32 * 1048576, 32 * 1048576, 64 * 1048576 - 1}};
    }

    void freshPlan()
    {
        QFETCH(quint64, size);
        QFETCH(bool, sizeKnown);
        QFETCH(WorkerList, workers);
        QCOMPARE(RangePlan::fresh(size, sizeKnown, 2), workers);
    }

    // The expected piece is size / blocks / 8, kept between 1 MiB and 8 MiB; 0 means the file is
    // not split this way.
    void windowPlan_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<quint64>("piece");
        constexpr quint64 mib = 1048576;
        QTest::newRow("one connection: no window") << 64 * mib << 1 << quint64(0);
        // 16 MiB over 8 connections is exactly two 1 MiB pieces each, which is still too small;
        // one byte more, in the next row, turns the window on.
        QTest::newRow("small: no window") << 16 * mib << 8 << quint64(0);
        QTest::newRow("just above two pieces a connection") << 16 * mib + 1 << 8 << mib;
        // 200 MiB / 10 is 20 MiB a connection, and an eighth of that is 2.5 MiB.
        QTest::newRow("a piece an eighth of a connection's share") << 200 * mib << 10 << 2 * mib + 512 * 1024;
        QTest::newRow("large: pieces of at most 8 MiB") << 1024 * mib << 16 << 8 * mib;
        QTest::newRow("huge") << 100 * 1024 * mib << 16 << 8 * mib;
    }

    void windowPlan()
    {
        QFETCH(quint64, size);
        QFETCH(int, blocks);
        QFETCH(quint64, piece);
        QCOMPARE(RangePlan::windowPiece(size, blocks), piece);
        if (piece == 0)
            return;
        const WorkerList workers = RangePlan::windowed(size, blocks, piece);
        // One piece for each connection, plus one last range that holds the rest of the file.
        QCOMPARE(workers.size(), blocks + 1);
        quint64 next = 0;
        // The ranges must join without gap or overlap and start with nothing written. Since ends
        // are inclusive, the next start is endPos + 1, and after the last range that sum must
        // equal the size.
        for (const ByteRange &worker : workers) {
            QCOMPARE(worker.startPos, next);
            QCOMPARE(worker.process, worker.startPos);
            next = worker.endPos + 1;
        }
        QCOMPARE(next, size);
        QCOMPARE(workers.first().endPos, piece - 1);
        QCOMPARE(workers.last().startPos, blocks * piece);
    }

    // A range holds the others back when its next position lies more than the reach before
    // restStart, the start of the range holding the rest.
    void holdingBack_data()
    {
        QTest::addColumn<WorkerList>("workers");
        QTest::addColumn<quint64>("restStart");
        QTest::addColumn<int>("index"); // -1: none
        // reach 1000 in every row
        QTest::newRow("close behind the rest")
            << WorkerList{{0, 1500, 1999}, {2000, 2000, 2999}} << quint64(2000) << -1;
        // 2000 - 1000 is exactly the reach and still allowed; in the next row 2000 - 999 is 1001,
        // so range 0 is reported.
        QTest::newRow("just within reach") << WorkerList{{0, 1000, 1999}, {2000, 2000, 2999}} << quint64(2000) << -1;
        QTest::newRow("a byte beyond reach") << WorkerList{{0, 999, 1999}, {2000, 2000, 2999}} << quint64(2000) << 0;
        // Range 0 is complete and skipped. Range 1 is 3000 - 1100 = 1900 bytes behind, while range
        // 2 is only 100 behind.
        QTest::newRow("the first unfinished range, far behind")
            << WorkerList{{0, 1000, 999}, {1000, 1100, 1999}, {2000, 2900, 2999}, {3000, 3000, 4999}} << quint64(3000)
            << 1;
        QTest::newRow("only the rest is left")
            << WorkerList{{0, 3000, 2999}, {3000, 3000, 4999}} << quint64(3000) << -1;
        QTest::newRow("all complete") << WorkerList{{0, 3000, 2999}} << quint64(3000) << -1;
    }

    void holdingBack()
    {
        QFETCH(WorkerList, workers);
        QFETCH(quint64, restStart);
        QFETCH(int, index);
        const std::optional<qsizetype> slow = RangePlan::holdingBack(workers, restStart, 1000);
        QCOMPARE(slow.value_or(-1), qsizetype(index));
    }

    // The prefix is the unbroken run of written bytes from position 0; whatever lies behind the
    // first hole doesn't count.
    void keptPrefix_data()
    {
        QTest::addColumn<WorkerList>("workers");
        QTest::addColumn<quint64>("prefix");
        QTest::newRow("nothing written") << WorkerList{{0, 0, 999}} << quint64(0);
        // The 400 bytes from 500 on are written but lie behind the hole at 300 to 499.
        QTest::newRow("first range part way") << WorkerList{{0, 300, 499}, {500, 900, 999}} << quint64(300);
        QTest::newRow("first complete, second part way") << WorkerList{{0, 500, 499}, {500, 700, 999}} << quint64(700);
        QTest::newRow("all complete") << WorkerList{{0, 500, 499}, {500, 1000, 999}} << quint64(1000);
        // No range covers 500 to 599, so the run ends at 500 although the second range is
        // complete.
        QTest::newRow("a gap after the first") << WorkerList{{0, 500, 499}, {600, 1000, 999}} << quint64(500);
        QTest::newRow("not from 0") << WorkerList{{100, 500, 499}} << quint64(0);
    }

    void keptPrefix()
    {
        QFETCH(WorkerList, workers);
        QFETCH(quint64, prefix);
        QCOMPARE(RangePlan::keptPrefix(workers), prefix);
    }

    // One failed attempt passes through three rules: the new failure count, the delay before the
    // next try, and whether the tries are used up. The count from the first is what the last one
    // judges.
    void nextAttempt_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<quint64>("written");
        QTest::addColumn<int>("maxTries");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("immediate");
        QTest::addColumn<bool>("exhausted");
        QTest::newRow("first failure") << 0 << quint64(0) << 5 << 1 << false << false;
        QTest::newRow("in a row") << 3 << quint64(0) << 5 << 4 << false << false;
        // The fifth failure in a row reaches the limit of 5.
        QTest::newRow("last try") << 4 << quint64(0) << 5 << 5 << false << true;
        // An attempt that delivered bytes starts the count afresh, so 4 becomes 1 rather than 5,
        // and the range goes again without delay.
        QTest::newRow("bytes came: a cut") << 4 << quint64(65536) << 5 << 1 << true << false;
        // A limit of 0 means no limit, so even 1001 failures don't exhaust it.
        QTest::newRow("for ever") << 1000 << quint64(0) << 0 << 1001 << false << false;
    }

    void nextAttempt()
    {
        QFETCH(int, failures);
        QFETCH(quint64, written);
        QFETCH(int, maxTries);
        QFETCH(int, after);
        QFETCH(bool, immediate);
        QFETCH(bool, exhausted);
        QCOMPARE(RetryPolicy::failuresAfter(failures, written), after);
        QCOMPARE(RetryPolicy::delayAfter(written, 5s) == RetryPolicy::Clock::duration::zero(), immediate);
        QCOMPARE(RetryPolicy::exhausted(after, maxTries), exhausted);
    }
};

QTEST_GUILESS_MAIN(TestTransferRules)
#include "test_transfer_rules.moc"
