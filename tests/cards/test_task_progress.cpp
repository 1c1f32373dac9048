// The progress display's arithmetic and the live-name rule, as tables.
#include "core/tasks/live_file_name.h"
#include "gui/cards/task_progress.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Typed quint64 so that products such as 3 * MiB fit the quint64 columns without a cast; QTest
// checks each cell's type against its column.
constexpr quint64 MiB = 1048576;
}

// QTest stores table cells through the meta-type system, and saved_data() has a column of
// QList<ByteRange>.
Q_DECLARE_METATYPE(ByteRange)

class TestTaskProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void percent_data();
    void percent();
    void stretch_data();
    void stretch();
    void total_data();
    void total();
    void speed_data();
    void speed();
    void progress_data();
    void progress();
    void leftTime_data();
    void leftTime();
    void freeName();
    void edges_data();
    void edges();
    void saved_data();
    void saved();
};

void TestTaskProgress::percent_data()
{
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("process");
    QTest::addColumn<quint64>("end");
    QTest::addColumn<int>("percent");
    QTest::newRow("untouched") << quint64(0) << quint64(0) << quint64(999) << 0;
    // 299 of 1000 is 29.9 percent. The result is cut, not rounded, so 100 is not shown early.
    QTest::newRow("fraction dropped") << quint64(0) << quint64(299) << quint64(1000) << 29;
    // The ratio is taken over end - start, here 29 of 100; over the 101 bytes it would give 28.
    // Floating point can miss this row too: 0.29 * 100 lands just under 29 and would be cut to 28.
    QTest::newRow("exact 29") << quint64(100) << quint64(129) << quint64(200) << 29;
    QTest::newRow("complete") << quint64(250) << quint64(499) << quint64(499) << 100;
    // end - start is 0 here, so a plain ratio would divide by zero; the expected answer is 100.
    QTest::newRow("one byte") << quint64(7) << quint64(7) << quint64(7) << 100;
    // Without a cap, 70000 of 65535 would read 106.
    QTest::newRow("past the end") << quint64(0) << quint64(70000) << quint64(65535) << 100;
    QTest::newRow("huge range") << quint64(0) << quint64(1) << std::numeric_limits<quint64>::max() - 1 << 0;
    // The position is 2^63 - 1, so multiplying it by 100 in 64 bits would wrap. The exact half
    // must still come out as 50.
    QTest::newRow("huge half") << quint64(0) << (std::numeric_limits<quint64>::max() - 1) / 2
                               << std::numeric_limits<quint64>::max() - 1 << 50;
}

void TestTaskProgress::percent()
{
    QFETCH(quint64, start);
    QFETCH(quint64, process);
    QFETCH(quint64, end);
    QFETCH(int, percent);
    QCOMPARE(rangePercent({start, process, end}), percent);
}

void TestTaskProgress::stretch_data()
{
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("end");
    QTest::addColumn<int>("factor");
    // The length is end - start, one less than the number of bytes, so a range ending at MiB - 1
    // still gives 0 and the next row gives 1.
    QTest::newRow("below 1 MiB") << quint64(0) << MiB - 1 << 0;
    QTest::newRow("exactly 1 MiB") << quint64(0) << MiB << 1;
    // 900000 bytes are about 0.86 MiB, and the fraction is dropped: 5.86 becomes 5. The start of 3
    // MiB must not count.
    QTest::newRow("5.9 MiB") << 3 * MiB << 3 * MiB + 5 * MiB + 900000 << 5;
    QTest::newRow("one byte") << quint64(5) << quint64(5) << 0;
    // The range holds about 1.8e13 MiB, far beyond int. With the cap at max / 256 = 8388607, even
    // 256 such factors add up within int.
    QTest::newRow("open end stays within int")
        << quint64(0) << std::numeric_limits<quint64>::max() - 1 << std::numeric_limits<int>::max() / 256;
}

void TestTaskProgress::stretch()
{
    QFETCH(quint64, start);
    QFETCH(quint64, end);
    QFETCH(int, factor);
    // The position is set to start, so these rows cover only ranges without progress.
    QCOMPARE(rangeStretch({start, start, end}), factor);
}

void TestTaskProgress::total_data()
{
    QTest::addColumn<RangeProgressList>("report");
    QTest::addColumn<quint64>("total");
    // A complete range and one missing only its last byte show the same position.
    QTest::newRow("complete range counted whole") << RangeProgressList{{0, 249, 249, false, true}} << quint64(250);
    // Same numbers as the row above, but without the last flag. Only that flag tells 250 bytes
    // from 249, since the position stops at end in both cases.
    QTest::newRow("missing only its last byte") << RangeProgressList{{0, 249, 249}} << quint64(249);
    // The position has not moved from start, yet one byte is held; position minus start alone
    // would give 0.
    QTest::newRow("one-byte range held") << RangeProgressList{{500, 500, 500, false, true}} << quint64(1);
    QTest::newRow("one-byte range untouched") << RangeProgressList{{500, 500, 500}} << quint64(0);
    // While the size is unknown, end follows the position. Equal values do not mark the range
    // complete, so no extra byte is added.
    QTest::newRow("size unknown, growing") << RangeProgressList{{0, 4096, 4096}} << quint64(4096);
    // The fourth value marks a waiting range. It does not change the count: the 100 bytes already
    // received stay in the total.
    QTest::newRow("waiting range") << RangeProgressList{{0, 100, 999, true}} << quint64(100);
    QTest::newRow("mixed") << RangeProgressList{{0, 249, 249, false, true},
                                                {250, 300, 499},
                                                {500, 500, 500, false, true}}
                           << quint64(250 + 50 + 1);
    QTest::newRow("empty report") << RangeProgressList{} << quint64(0);
}

void TestTaskProgress::total()
{
    QFETCH(RangeProgressList, report);
    QFETCH(quint64, total);
    QCOMPARE(reportTotal(report), total);
    // Adding up received() range by range has to give the same number as reportTotal(), so that
    // the parts of a display agree with its total.
    quint64 sum = 0;
    for (const RangeProgress &range : report)
        sum += range.received();
    QCOMPARE(sum, total);
}

void TestTaskProgress::speed_data()
{
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<QString>("text");
    // Units step by 1024 although they are labelled KB and MB: 1048576 bytes are exactly 1.00 MB.
    QTest::newRow("1 MiB in a second") << qint64(MiB) << u"1.00 MB/s"_s;
    QTest::newRow("equal totals") << qint64(0) << u"0.00 B/s"_s;
    QTest::newRow("1.5 MiB") << qint64(MiB * 3 / 2) << u"1.50 MB/s"_s;
    // A total that falls between two reports gives a negative delta, which is shown as no speed
    // instead of a minus sign.
    QTest::newRow("clamped back") << qint64(-4096) << u"0.00 B/s"_s;
}

void TestTaskProgress::speed()
{
    QFETCH(qint64, delta);
    QFETCH(QString, text);
    QCOMPARE(speedText(delta), text);
}

void TestTaskProgress::progress_data()
{
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("fileSize");
    QTest::addColumn<QString>("text");
    QTest::newRow("12 MB of 1 GB") << 12 * MiB << 1024 * MiB << u"12.00 MB/1.00 GB"_s;
    // 1000 is below 1024, so the size stays in bytes.
    QTest::newRow("nothing yet") << quint64(0) << quint64(1000) << u"0.00 B/1000.00 B"_s;
    // The received part is capped at the file size, so the text does not claim more than the
    // whole.
    QTest::newRow("counted past the size") << quint64(2000) << quint64(1000) << u"1000.00 B/1000.00 B"_s;
    // A file size of 0 means unknown: the slash and the second number are left out, and 1536 /
    // 1024 gives 1.50 KB.
    QTest::newRow("size unknown") << quint64(1536) << quint64(0) << u"1.50 KB"_s;
}

void TestTaskProgress::progress()
{
    QFETCH(quint64, total);
    QFETCH(quint64, fileSize);
    QFETCH(QString, text);
    QCOMPARE(progressText(total, fileSize), text);
}

void TestTaskProgress::leftTime_data()
{
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("fileSize");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<QString>("text");
    // A delta of 0 would be a division by zero; it has its own text.
    QTest::newRow("no progress") << quint64(10) << quint64(1000) << qint64(0) << u"Infinity"_s;
    QTest::newRow("clamped back") << quint64(10) << quint64(1000) << qint64(-5) << u"Infinity"_s;
    // Minutes are not split into hours: 3725 s are 62 * 60 + 5. The 0.4 s left over is dropped.
    QTest::newRow("62:05") << quint64(0) << quint64(37254) << qint64(10) << u"62:05"_s; // 3725.4 s
    QTest::newRow("00:59") << quint64(1) << quint64(60) << qint64(1) << u"00:59"_s;
    QTest::newRow("100:00") << quint64(0) << quint64(6000) << qint64(1) << u"100:00"_s;
    QTest::newRow("done") << quint64(1000) << quint64(1000) << qint64(100) << u"00:00"_s;
    // The sizes are unsigned, so 1000 - 1100 would wrap to a huge number; the case must be caught
    // before subtracting.
    QTest::newRow("past the size") << quint64(1100) << quint64(1000) << qint64(100) << u"00:00"_s;
    // Size 0 has to be told apart from "past the size", or 100 received bytes would read as
    // finished with 00:00.
    QTest::newRow("size unknown") << quint64(100) << quint64(0) << qint64(100) << u"Infinity"_s;
}

void TestTaskProgress::leftTime()
{
    QFETCH(quint64, total);
    QFETCH(quint64, fileSize);
    QFETCH(qint64, delta);
    QFETCH(QString, text);
    QCOMPARE(leftTimeText(total, fileSize, delta), text);
}

void TestTaskProgress::freeName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    const QStringList live{u"a.zip"_s, u"a (1).zip"_s, u"noext"_s};
    // Stands in for the names held by running tasks. None of them exists in the folder, so the
    // first three checks depend on this callback alone.
    auto taken = [&](const QString &name) { return live.contains(name); };
    QCOMPARE(freeLiveFileName(folder, u"b.zip"_s, taken), u"b.zip"_s);
    // Both a.zip and a (1).zip are live, so counting goes on to 2. The number goes before the
    // extension, or at the end when there is none.
    QCOMPARE(freeLiveFileName(folder, u"a.zip"_s, taken), u"a (2).zip"_s);
    QCOMPARE(freeLiveFileName(folder, u"noext"_s, taken), u"noext (1)"_s);
    // A leftover file or progress file on disk is never reused for the new name.
    QFile leftover(folder + u"/a (2).zip.obl"_s);
    // Only the progress file exists, not a (2).zip itself, and that is enough to rule the name
    // out.
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    QFile existing(folder + u"/a (3).zip"_s);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    // The callback rules out the plain name and 1, the progress file rules out 2 and the finished
    // file 3, which leaves 4.
    QCOMPARE(freeLiveFileName(folder, u"a.zip"_s, taken), u"a (4).zip"_s);

    QVERIFY(isSameFile(folder, u"x.bin"_s, folder + u"/"_s, u"x.bin"_s));
    // Neither sub nor x.bin exists on disk, so the comparison has to work on the path text,
    // without help from the file system.
    QVERIFY(isSameFile(folder + u"/sub/.."_s, u"x.bin"_s, folder, u"x.bin"_s));
    QVERIFY(!isSameFile(folder, u"x.bin"_s, folder, u"y.bin"_s));
}

void TestTaskProgress::edges_data()
{
    QTest::addColumn<QList<int>>("shares");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("edges");
    QTest::newRow("no shares: equal") << QList<int>{0, 0, 0, 0} << 700 << QList<int>{0, 175, 350, 525, 700};
    // Each edge is cut from its exact place, 33.3 and 66.7, and the last one is the full width.
    // The last bar takes the spare pixel, so no gap is left at the end.
    QTest::newRow("equal, uneven width") << QList<int>{0, 0, 0} << 100 << QList<int>{0, 33, 66, 100};
    QTest::newRow("equal shares") << QList<int>{2, 2} << 101 << QList<int>{0, 50, 101};
    QTest::newRow("by share") << QList<int>{1, 3} << 400 << QList<int>{0, 100, 400};
    // The two zero shares take 3 each, and the remaining 694 is split evenly: 3 + 347 = 350, then
    // 697.
    QTest::newRow("share 0 gets the minimum") << QList<int>{0, 1, 1, 0} << 700 << QList<int>{0, 3, 350, 697, 700};
    QTest::newRow("rounding tiles the row") << QList<int>{1, 1, 1} << 100 << QList<int>{0, 33, 66, 100};
    // Four minimums of 3 need 12, but only 8 is there. Shares are then ignored, even the 5, and
    // each bar gets 2.
    QTest::newRow("too narrow for minimums") << QList<int>{0, 0, 0, 5} << 8 << QList<int>{0, 2, 4, 6, 8};
    // The result has one edge more than there are shares, so an empty list still yields the left
    // edge.
    QTest::newRow("none") << QList<int>{} << 500 << QList<int>{0};
    QTest::newRow("one") << QList<int>{7} << 500 << QList<int>{0, 500};
}

void TestTaskProgress::edges()
{
    QFETCH(QList<int>, shares);
    QFETCH(int, width);
    QFETCH(QList<int>, edges);
    // The 3 is the minimum bar width that the rows above reckon with.
    QCOMPARE(barEdges(shares, width, 3), edges);
}

void TestTaskProgress::saved_data()
{
    QTest::addColumn<QList<ByteRange>>("workers");
    QTest::addColumn<RangeProgressList>("report");
    QTest::addColumn<quint64>("size");
    // A worker's position is the next byte to fetch, so 500 with end 499 means complete. The
    // report pulls it back to 499 and sets the last flag. The size is the last end plus one, 999 +
    // 1.
    QTest::newRow("two ranges, one complete")
        << QList<ByteRange>{{0, 500, 499}, {500, 700, 999}}
        << RangeProgressList{{0, 499, 499, false, true}, {500, 700, 999}} << quint64(1000);
    QTest::newRow("untouched") << QList<ByteRange>{{0, 0, 9}} << RangeProgressList{{0, 0, 9}} << quint64(10);
    // An open end cannot be shown, so the position takes its place in the report, and the size is
    // 0 for unknown.
    QTest::newRow("size unknown") << QList<ByteRange>{{0, 4096, openEnd}} << RangeProgressList{{0, 4096, 4096}}
                                  << quint64(0);
    // Position 9 means that byte 9 is still to come, so the range is reported without the complete
    // flag.
    QTest::newRow("last byte missing") << QList<ByteRange>{{0, 9, 9}} << RangeProgressList{{0, 9, 9}} << quint64(10);
    // Bytes 10 to 19 belong to no worker. The last end plus one would give 30, but with a hole in
    // the ranges no size is derived.
    QTest::newRow("gap: no size") << QList<ByteRange>{{0, 0, 9}, {20, 20, 29}}
                                  << RangeProgressList{{0, 0, 9}, {20, 20, 29}} << quint64(0);
}

void TestTaskProgress::saved()
{
    QFETCH(QList<ByteRange>, workers);
    QFETCH(RangeProgressList, report);
    QFETCH(quint64, size);
    QCOMPARE(savedReport(workers), report);
    QCOMPARE(savedFileSize(workers), size);
}

QTEST_GUILESS_MAIN(TestTaskProgress)
#include "test_task_progress.moc"
