/*
 * Checks the engine's pure functions and small file classes against fixed inputs, with no server
 * involved: range arithmetic, header parsing, file naming, proxy choice and the progress-file
 * layouts. Where a slot has a partner ending in _data, Qt Test runs the partner first to declare
 * columns and fill rows, then runs the slot once per row, and QFETCH reads that row's values by
 * column name and type. The name and type in a QFETCH must therefore match the addColumn call
 * exactly. Slots that touch files work in a QTemporaryDir of their own, while proxySetting changes
 * the process environment and the shared cfg and puts values back at its end.
 */
#include "core/settings/config.h"
#include "core/settings/proxy_setting.h"
#include "engine/files/download_files.h"
#include "engine/net/content_decoder.h"
#include "engine/net/content_range.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/remote_validator.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/readable_size.h"
#include "engine/transfer/download_task.h"
#include "engine/transfer/range_plan.h"
#include "test_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using RangeList = QList<std::pair<quint64, quint64>>;
using WorkerList = QList<ByteRange>;

// Qt Test finds the tests through the meta-object and runs private slots that take no arguments,
// so a new test needs only to be declared in the slots section. A helper such as writeProgress can
// stay there because its parameters keep it from being run as a test.
class TestEngineFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected pairs are first and last byte, both inclusive, so a size of 1000 ends at 999. Each
    // range gets size / blocks bytes and the last one also takes the remainder.
    void rangePlan_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<RangeList>("expected");
        QTest::newRow("1000 in 4") << quint64(1000) << 4 << RangeList{{0, 249}, {250, 499}, {500, 749}, {750, 999}};
        QTest::newRow("999 in 3") << quint64(999) << 3 << RangeList{{0, 332}, {333, 665}, {666, 998}};
        QTest::newRow("one range of 65536k+1") << quint64(2 * 65536 + 1) << 1 << RangeList{{0, 2 * 65536}};
        // Three bytes cannot feed eight ranges, so the count drops to three ranges of one byte.
        // Without that, size / blocks would be 0 and the ranges would be empty.
        QTest::newRow("fewer bytes than ranges") << quint64(3) << 8 << RangeList{{0, 0}, {1, 1}, {2, 2}};
        QTest::newRow("no size") << quint64(0) << 8 << RangeList{};
        // 100 / 8 is 12, so seven ranges of 12 bytes cover 0 to 83 and the last one holds the
        // other 16, from 84 to 99.
        RangeList eight;
        for (quint64 i = 0; i < 7; ++i)
            eight.append({i * 12, i * 12 + 11});
        eight.append({84, 99});
        QTest::newRow("100 in 8") << quint64(100) << 8 << eight;
        // 100 / 32 is 3, so 31 ranges cover 0 to 92 and the last takes 7 bytes, from 93 to 99.
        // This is where the last range differs most from the others.
        RangeList thirtyTwo;
        for (quint64 i = 0; i < 31; ++i)
            thirtyTwo.append({i * 3, i * 3 + 2});
        thirtyTwo.append({93, 99});
        QTest::newRow("100 in 32") << quint64(100) << 32 << thirtyTwo;
        // 640 / 32 is exactly 20, so nothing is left over and the loop can build all 32 ranges
        // alike.
        RangeList even;
        for (quint64 i = 0; i < 32; ++i)
            even.append({i * 20, i * 20 + 19});
        QTest::newRow("640 in 32") << quint64(640) << 32 << even;
    }

    void rangePlan()
    {
        QFETCH(quint64, size);
        QFETCH(int, blocks);
        QFETCH(RangeList, expected);
        QCOMPARE(RangePlan::evenRanges(size, blocks), expected);
    }

    // Each worker is start, process, endPos, where process is the next byte to get and endPos is
    // inclusive. The remainder is endPos - process, one less than the bytes left, so {0, 0, 20 *
    // mib} counts as 20 MiB. The worker with the largest remainder is the candidate, and it is
    // split only if that remainder is greater than the threshold.
    void splitPlan_data()
    {
        constexpr quint64 mib = 1048576;
        QTest::addColumn<WorkerList>("workers");
        QTest::addColumn<quint64>("threshold");
        QTest::addColumn<qsizetype>("index"); // -1: no split
        QTest::addColumn<quint64>("remainder");
        QTest::addColumn<quint64>("newEnd");
        QTest::addColumn<quint64>("newStart");
        QTest::newRow("ties keep the earlier")
            << WorkerList{{0, 0, 20 * mib}, {20 * mib + 1, 20 * mib + 1, 40 * mib + 1}} << 15 * mib << qsizetype(0)
            << 20 * mib << 10 * mib << 10 * mib + 1;
        // The comparison is strict: a remainder equal to the threshold is not split. The remainder
        // is still reported, and the two zeros after it are not compared.
        QTest::newRow("exactly the threshold")
            << WorkerList{{0, 0, 15 * mib}} << 15 * mib << qsizetype(-1) << 15 * mib << quint64(0) << quint64(0);
        // The larger half stays with the current worker: 8 MiB + 1 halves to 4 MiB + 1 rounded up,
        // which gives newEnd, and the new worker begins one byte later.
        QTest::newRow("odd remainder") << WorkerList{{0, 0, 8 * mib + 1}} << mib << qsizetype(0) << 8 * mib + 1
                                       << 4 * mib + 1 << 4 * mib + 2;
        // The first worker has 5 MiB left and the second 20 MiB - 1, so index 1 wins. Half of that
        // rounded up is 10 MiB, and added to process 10 MiB + 1 it gives newEnd 20 MiB + 1.
        QTest::newRow("largest is later") << WorkerList{{0, 5 * mib, 10 * mib}, {10 * mib + 1, 10 * mib + 1, 30 * mib}}
                                          << mib << qsizetype(1) << 20 * mib - 1 << 20 * mib + 1 << 20 * mib + 2;
        // A finished range has process one past endPos. With unsigned numbers endPos - process
        // would wrap to a huge value there, so such a range must count as 0. Even a threshold of 0
        // then yields no split.
        QTest::newRow("all finished") << WorkerList{{0, 100, 99}, {100, 200, 199}} << quint64(0) << qsizetype(-1)
                                      << quint64(0) << quint64(0) << quint64(0);
    }

    void splitPlan()
    {
        QFETCH(WorkerList, workers);
        QFETCH(quint64, threshold);
        QFETCH(qsizetype, index);
        QFETCH(quint64, remainder);
        QFETCH(quint64, newEnd);
        QFETCH(quint64, newStart);
        quint64 largest = 0;
        // planSplit reports the largest remainder through the pointer whether or not it splits,
        // which is why it is compared before the early return.
        const std::optional<DownloadTask::Split> split = DownloadTask::planSplit(workers, threshold, &largest);
        QCOMPARE(largest, remainder);
        if (index < 0) {
            QVERIFY(!split);
            return;
        }
        QVERIFY(split);
        QCOMPARE(split->index, index);
        QCOMPARE(split->newEnd, newEnd);
        QCOMPARE(split->newStart, newStart);
        // The two halves tile what the candidate had left.
        const ByteRange &candidate = workers[index];
        // For the odd remainder, the first half is 0 to 4 MiB + 1, or 4 MiB + 2 bytes, and the
        // second is 4 MiB + 2 to 8 MiB + 1, or 4 MiB bytes. Together they make the 8 MiB + 2 bytes
        // left. A gap or an overlap would change the sum.
        QCOMPARE((split->newEnd - candidate.process + 1) + (candidate.endPos - split->newStart + 1),
                 candidate.endPos - candidate.process + 1);
    }

    // In the rows marked false the three numbers are fillers, since contentRange returns before
    // comparing them.
    void contentRange_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint64>("first");
        QTest::addColumn<quint64>("last");
        QTest::addColumn<qint64>("total"); // -1: none
        QTest::newRow("whole") << QByteArray("bytes 0-99/100") << true << quint64(0) << quint64(99) << qint64(100);
        QTest::newRow("shorter than asked")
            << QByteArray("bytes 500-65535/1000000") << true << quint64(500) << quint64(65535) << qint64(1000000);
        // A total of * is valid and means the server does not know the size. It must come back as
        // no value, not as 0.
        QTest::newRow("unknown total") << QByteArray("bytes 5-9/*") << true << quint64(5) << quint64(9) << qint64(-1);
        // Blanks around the dash and the slash are tolerated.
        QTest::newRow("blanks") << QByteArray("bytes 1 - 2 / 3") << true << quint64(1) << quint64(2) << qint64(3);
        QTest::newRow("end before start")
            << QByteArray("bytes 9-5/100") << false << quint64(0) << quint64(0) << qint64(0);
        // The last byte is inclusive, so it must be below the total: with 100 bytes the highest
        // position is 99.
        QTest::newRow("end past total") << QByteArray("bytes 0-100/100") << false << quint64(0) << quint64(0)
                                        << qint64(0);
        QTest::newRow("no total") << QByteArray("bytes 0-99") << false << quint64(0) << quint64(0) << qint64(0);
        // This form names no range, so parse refuses it, yet its total can still be read with
        // totalOf, as contentRangeTotal checks.
        QTest::newRow("unsatisfied") << QByteArray("bytes */100") << false << quint64(0) << quint64(0) << qint64(0);
        QTest::newRow("other unit") << QByteArray("items 0-9/10") << false << quint64(0) << quint64(0) << qint64(0);
        QTest::newRow("empty") << QByteArray() << false << quint64(0) << quint64(0) << qint64(0);
    }

    // The partial answer's own statement of what it covers.
    void contentRange()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(quint64, first);
        QFETCH(quint64, last);
        QFETCH(qint64, total);
        const std::optional<ContentRange> range = ContentRange::parse(text);
        QCOMPARE(range.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(range->first, first);
        QCOMPARE(range->last, last);
        QCOMPARE(range->total, total < 0 ? std::nullopt : std::optional<quint64>(quint64(total)));
    }

    // The piece size moves the cuts through the coded stream. One byte at a time cuts inside every
    // multi-byte part of it, so the decoder has to keep its state between feed calls.
    void contentDecoder_data()
    {
        QTest::addColumn<int>("piece"); // bytes fed at a time; 0: all at once
        QTest::newRow("one byte at a time") << 1;
        QTest::newRow("odd pieces") << 777;
        QTest::newRow("all at once") << 0;
    }

    // A zlib-wrapped deflate stream, cut anywhere, decodes to the content; cut short it is
    // not finished; damaged it fails.
    void contentDecoder()
    {
        QFETCH(int, piece);
        QByteArray content;
        // Numbered rows compress well but are not one repeated pattern, and 200000 bytes of them
        // make the decoder hand on far more than it is fed.
        for (int i = 0; content.size() < 200000; ++i)
            content += "row " + QByteArray::number(i) + '\n';
        // qCompress puts a four-byte length in front of the zlib stream. That prefix is Qt's own
        // and no part of the deflate coding, so it has to come off first.
        const QByteArray coded = qCompress(content).mid(4);
        const int step = piece == 0 ? int(coded.size()) : piece;
        const std::unique_ptr<ContentDecoder> decoder = ContentDecoder::create("deflate");
        QVERIFY(decoder);
        QByteArray out;
        // The sink may be called any number of times per feed, so it appends. The order of the
        // calls is the order of the content.
        const auto sink = [&](const char *data, qsizetype length) {
            out.append(data, length);
            return true;
        };
        // The last piece is cut to what is left: the stream length is rarely a multiple of 777,
        // and a full step would read past the end.
        for (qsizetype at = 0; at < coded.size(); at += step)
            QVERIFY(decoder->feed(coded.constData() + at, std::min<qsizetype>(step, coded.size() - at), sink));
        QVERIFY(decoder->finished());
        QVERIFY(out == content);

        const std::unique_ptr<ContentDecoder> cut = ContentDecoder::create("deflate");
        // Half a stream holds no error in itself, so feed succeeds. Only finished() tells a
        // truncated body from a complete one, so a caller has to ask it after the last piece.
        QVERIFY(cut->feed(coded.constData(), coded.size() / 2, [](const char *, qsizetype) { return true; }));
        QVERIFY(!cut->finished());

        // The copy detaches on its first write, so coded stays intact. XOR with a non-zero value
        // is certain to change each of the two bytes.
        QByteArray damaged = coded;
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
        damaged[damaged.size() / 2 + 1] = char(damaged[damaged.size() / 2 + 1] ^ 0xaa);
        const std::unique_ptr<ContentDecoder> broken = ContentDecoder::create("deflate");
        const bool fed = broken->feed(damaged.constData(), damaged.size(),
                                      [](const char *, qsizetype) { return true; });
        // Damage can show up as a failed feed or as a stream that never reaches its end, depending
        // on where the changed bits fall. Either one counts as detected.
        QVERIFY(!fed || !broken->finished());
        // An unknown coding gives a null decoder, so the result of create has to be checked before
        // use. Names are trimmed and lower-cased by normalised, and identity becomes empty because
        // it means there is nothing to decode.
        QVERIFY(!ContentDecoder::create("zstd"));
        QCOMPARE(ContentDecoder::normalised(" Identity "), QByteArray());
        QCOMPARE(ContentDecoder::normalised("GZIP"), QByteArray("gzip"));
    }

    // totalOf looks only at the part after the slash, so it also answers for the unsatisfied form
    // that parse refuses.
    void contentRangeTotal()
    {
        QCOMPARE(ContentRange::totalOf("bytes */12345"), std::optional<quint64>(12345));
        QCOMPARE(ContentRange::totalOf("bytes 0-0/7"), std::optional<quint64>(7));
        QCOMPARE(ContentRange::totalOf("bytes 0-0/*"), std::nullopt);
    }

    // The rows follow the order of sources: the Content-Disposition header, a disposition inside
    // the query, the last part of the path, and at last a generated name. Header names are written
    // in several cases because the lookup must ignore case.
    void fileName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QList<QByteArray>>("headers"); // name, value, name, value…
        QTest::addColumn<QString>("expected");
        using H = QList<QByteArray>;
        // This path ends in a slash and so offers no name, which leaves the headers to decide.
        const QString plain = u"http://127.0.0.1/x/"_s;
        QTest::newRow("extended UTF-8") << plain
                                        << H{"Content-Disposition",
                                             "attachment; filename*=UTF-8''%E6%B5%8B%E8%AF%95.zip"}
                                        << u"测试.zip"_s;
        QTest::newRow("quoted") << plain << H{"content-disposition", "attachment; filename=\"report.pdf\""}
                                << u"report.pdf"_s;
        // The extended form normally has a charset and two apostrophes before the value. Without
        // them the whole text is taken as the name.
        QTest::newRow("extended without apostrophes")
            << plain << H{"CONTENT-DISPOSITION", "attachment; filename*=report.pdf"} << u"report.pdf"_s;
        // The extended parameter wins although it comes second, so the parser cannot stop at the
        // first filename it meets.
        QTest::newRow("extended wins") << plain
                                       << H{"Content-Disposition",
                                            "attachment; filename=\"a.txt\"; filename*=UTF-8''b.txt"}
                                       << u"b.txt"_s;
        QTest::newRow("path with query") << u"http://127.0.0.1/files/setup.exe?token=1"_s << H{} << u"setup.exe"_s;
        // Escapes in the path are read as UTF-8, as browsers save such links.
        QTest::newRow("path decoded") << u"http://127.0.0.1/a%20b.bin"_s << H{} << u"a b.bin"_s;
        QTest::newRow("path in UTF-8") << u"http://127.0.0.1/d/%E6%B5%8B%E8%AF%95%20report.pdf"_s << H{}
                                       << u"测试 report.pdf"_s;
        QTest::newRow("path escapes of ASCII") << u"http://127.0.0.1/d/a%41b%7Ec.bin"_s << H{} << u"aAb~c.bin"_s;
        // The byte FF cannot occur in UTF-8, so the whole part is left as written. Decoding only
        // some of the escapes would give a name that matches neither form.
        QTest::newRow("path not UTF-8 stays as written")
            << u"http://127.0.0.1/d/%FFx%E6.bin"_s << H{} << u"%FFx%E6.bin"_s;
        QTest::newRow("path with a broken escape") << u"http://127.0.0.1/%zz.bin"_s << H{} << u"%zz.bin"_s;
        // The header reads filename="a\"b.txt" on the wire. The backslash protects the inner
        // quote, which must not end the value.
        QTest::newRow("quoted with an escaped quote")
            << plain << H{"Content-Disposition", "attachment; filename=\"a\\\"b.txt\""} << u"a\"b.txt"_s;
        QTest::newRow("quoted with a semicolon")
            << plain << H{"Content-Disposition", "attachment; filename=\"a;b.txt\"; size=3"} << u"a;b.txt"_s;
        // The text filename=y lies inside the quoted note and is no parameter. Splitting at each
        // semicolon without minding quotes would pick it up.
        QTest::newRow("quoted after a quoted parameter")
            << plain << H{"Content-Disposition", "attachment; note=\"x; filename=y\"; filename=\"z.txt\""}
            << u"z.txt"_s;
        QTest::newRow("path with a blank") << u"http://127.0.0.1/a b.bin#part"_s << H{} << u"a b.bin"_s;
        // Storage links can carry the disposition as an escaped query parameter. It decodes to
        // attachment; filename="data.csv" and is preferred to the path, whose last part is only
        // 123.
        QTest::newRow("signed query")
            << u"http://127.0.0.1/o/123?response-content-disposition=attachment%3B%20filename%3D%22data.csv%22"_s << H{}
            << u"data.csv"_s;
        // A disposition without a file name does not end the search, and the path is tried next.
        QTest::newRow("empty disposition goes on")
            << u"http://127.0.0.1/f/y.bin"_s << H{"Content-Disposition", "inline"} << u"y.bin"_s;
        // With no name anywhere, the time passed as the third argument and the part of the content
        // type after the slash make up the name. The time is a parameter so that the result can be
        // fixed here.
        QTest::newRow("generated") << plain << H{"Content-Type", "application/zip"}
                                   << u"downloaded_file1700000000.zip"_s;
        QTest::newRow("generated keeps parameters") << plain << H{"Content-Type", "text/html; charset=utf-8"}
                                                    << u"downloaded_file1700000000.html; charset=utf-8"_s;
    }

    void fileName()
    {
        QFETCH(QString, url);
        QFETCH(QList<QByteArray>, headers);
        QFETCH(QString, expected);
        ResponseHeaders response;
        // The list is read as pairs. The bound i + 1 keeps a name without a value from reading
        // past the end.
        for (qsizetype i = 0; i + 1 < headers.size(); i += 2)
            response.add(headers[i], headers[i + 1]);
        QCOMPARE(deriveFileName(url, response, 1700000000).value(), expected);
    }

    // The generated name is the last resort and needs a content type for its extension. With no
    // name in the URL and no headers, the error text is the quoted name of the missing header, and
    // its kind is permanent.
    void fileNameNeedsContentType()
    {
        const std::expected<QString, LinkProbeError> name = deriveFileName(u"http://127.0.0.1/"_s, ResponseHeaders(),
                                                                           1);
        QVERIFY(!name);
        QCOMPARE(name.error().message(), u"'content-type'"_s);
        QCOMPARE(name.error().kind(), TaskError::Kind::Permanent);
    }

    void safeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
        // Only the text after the last separator counts, and both the slash and the backslash are
        // separators on every platform.
        QTest::newRow("parent folders") << u"../../etc/passwd"_s << u"passwd"_s;
        QTest::newRow("windows folders") << u"C:\\Windows\\evil.dll"_s << u"evil.dll"_s;
        // A name that is empty, or that has nothing left once its dots are removed, falls back to
        // a fixed one, so the result is never empty.
        QTest::newRow("dot dot") << u".."_s << u"downloaded_file"_s;
        QTest::newRow("dot") << u"."_s << u"downloaded_file"_s;
        QTest::newRow("empty") << QString() << u"downloaded_file"_s;
        // Each forbidden character becomes one underscore, including the control character before
        // the extension.
        QTest::newRow("forbidden characters") << u"a<b>c:d\"e|f?g*h\x01.txt"_s << u"a_b_c_d_e_f_g_h_.txt"_s;
        QTest::newRow("trailing dots and blanks") << u"name.txt. . "_s << u"name.txt"_s;
        // Windows reserves these names in either case and also with an extension, so an underscore
        // goes in front instead of a change to the extension.
        QTest::newRow("device name") << u"con.txt"_s << u"_con.txt"_s;
        QTest::newRow("device name alone") << u"LPT1"_s << u"_LPT1"_s;
        QTest::newRow("hidden file kept") << u".bashrc"_s << u".bashrc"_s;
        QTest::newRow("C1 controls") << u"a\u0085b\u009b.txt"_s << u"a_b_.txt"_s;
        // The override turns the display around, so this name would be shown as invoiceexe.pdf.
        // With the character removed, the real extension is visible.
        QTest::newRow("right-to-left override") << u"invoice\u202efdp.exe"_s << u"invoicefdp.exe"_s;
        QTest::newRow("invisible format characters") << u"\ufeffa\u200bb\u2066c\u2069.txt"_s << u"abc.txt"_s;
        QTest::newRow("line separator") << u"a\u2028b.txt"_s << u"a_b.txt"_s;
        // Trimming covers the ideographic and the no-break space too, not only the ASCII blank.
        QTest::newRow("other blanks at the ends") << u"\u3000a.txt\u00a0"_s << u"a.txt"_s;
        // Blanks in front go but the dot stays, because this function accepts hidden names. The
        // same input loses its dot in derivedName_data.
        QTest::newRow("blank before a dot part") << u"   .hidden"_s << u".hidden"_s;
        QTest::newRow("unicode") << u"测试.zip"_s << u"测试.zip"_s;
        // The length is limited to 240 in all, and the stem is cut so that the extension survives:
        // 236 letters and the four characters of .zip.
        QTest::newRow("too long") << QString(300, u'a') + u".zip"_s << QString(236, u'a') + u".zip"_s;
    }

    void safeName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(safeFileName(name), expected);
    }

    // These rows add one rule to those of safeName: dots and blanks at the front are stripped
    // together, in any mixture. A name with nothing else in it falls back to the fixed one.
    void derivedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
        QTest::newRow("dot file") << u".bash_profile"_s << u"bash_profile"_s;
        QTest::newRow("blank before a dot part") << u"   .hidden"_s << u"hidden"_s;
        QTest::newRow("dots and blanks") << u". .. x.txt"_s << u"x.txt"_s;
        QTest::newRow("only dots") << u"..."_s << u"downloaded_file"_s;
        // The folders have to go first. The dot before authorized_keys is at the front only once
        // ../.ssh/ has been cut off.
        QTest::newRow("folders first") << u"../.ssh/.authorized_keys"_s << u"authorized_keys"_s;
    }

    // A name the server chose never makes a hidden file.
    void derivedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(safeDerivedFileName(name), expected);
    }

    // Writes a progress file of the current layout that belongs to link.
    static void writeProgress(const QString &path, const QString &link)
    {
        ProgressFile file(path);
        QString error;
        // A failing QCOMPARE returns from this helper only. The failure is recorded, but the
        // calling test runs on.
        QCOMPARE(file.open(&error), file_io::Lock::Taken);
        file.read(&error);
        // The snapshot holds the link, a size of 100, no validator and one untouched range from 0
        // to 99. A result of 0 means success. The file object ends with this function, so the path
        // is no longer held when DownloadFiles::reserve opens it.
        QCOMPARE(file.write({link, 100, {}, {{0, 0, 99}}}), 0);
    }

    void reserveName_data()
    {
        QTest::addColumn<QStringList>("files"); // "name" a file, "name=link" a progress file of that link
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("expected"); // the name taken, or the start of the refusal
        // This must be the same link that reserveName passes to reserve, or the row about
        // continuing its own download would meet a foreign one.
        const QString mine = u"http://127.0.0.1/mine"_s;
        QTest::newRow("free") << QStringList{} << u"a.zip"_s << false << u"a.zip"_s;
        QTest::newRow("the user's file") << QStringList{u"a.zip"_s} << u"a.zip"_s << false << u"a (1).zip"_s;
        // The number 2 is taken by a progress file alone. A name is free only if neither the file
        // nor its progress file is in the way, so the search goes on to 3.
        QTest::newRow("numbers skip what is taken")
            << QStringList{u"a.zip"_s, u"a (1).zip"_s, u"a (2).zip.obl=http://127.0.0.1/other"_s} << u"a.zip"_s << false
            << u"a (3).zip"_s;
        // A number already in the name is not counted up. It is part of the stem, and a new one is
        // added after it.
        QTest::newRow("numbered name") << QStringList{u"a (1).zip"_s} << u"a (1).zip"_s << false << u"a (1) (1).zip"_s;
        QTest::newRow("no extension") << QStringList{u"README"_s} << u"README"_s << false << u"README (1)"_s;
        QTest::newRow("own download continues")
            << QStringList{u"b.bin"_s, u"b.bin.obl="_s + mine} << u"b.bin"_s << false << u"b.bin"_s;
        // With no = in the entry the progress file is empty. The first layout stored no link, so
        // there is nothing to tell whose it is, and the download continues in it.
        QTest::newRow("first-layout download continues")
            << QStringList{u"b.bin"_s, u"b.bin.obl"_s} << u"b.bin"_s << false << u"b.bin"_s;
        QTest::newRow("another link's download")
            << QStringList{u"b.bin"_s, u"b.bin.obl=http://127.0.0.1/other"_s} << u"b.bin"_s << false << u"b (1).bin"_s;
        // A name the user gave is never renumbered. It is either taken as it is, even over an
        // existing file, or refused as in the next row.
        QTest::newRow("given: the user's file is written over")
            << QStringList{u"b.bin"_s} << u"b.bin"_s << true << u"b.bin"_s;
        QTest::newRow("given: another link's download is refused")
            << QStringList{u"b.bin"_s, u"b.bin.obl=http://127.0.0.1/other"_s} << u"b.bin"_s << true << u"FileInUse:"_s;
    }

    void reserveName()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, name);
        QFETCH(bool, given);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString &entry : std::as_const(files)) {
            // Only the first = divides the entry, and everything after it is the link, so a link
            // may contain further = signs.
            const QString path = dir.filePath(entry.section(u'=', 0, 0));
            if (entry.contains(u'='))
                writeProgress(path, entry.section(u'=', 1));
            else
                QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        }
        const std::expected<std::unique_ptr<DownloadFiles>, TaskError> taken = DownloadFiles::reserve(
            {dir.path(), name, given, u"http://127.0.0.1/mine"_s});
        // A trailing colon marks a row that expects a refusal. A file name cannot end in one here,
        // so the two kinds of row do not mix.
        if (expected.endsWith(u':')) {
            QVERIFY(!taken);
            QVERIFY2(taken.error().text.startsWith(expected), qPrintable(taken.error().text));
            QVERIFY(taken.error().isPermanent());
            return;
        }
        if (!taken)
            QFAIL(qPrintable(taken.error().text));
        QCOMPARE((*taken)->fileName(), expected);
    }

    // A pair in use is nobody else's, in this process or another; released, it is free again,
    // and a progress file made for a download that never started goes with it.
    void reservationLocks()
    {
        QTemporaryDir dir;
        const DownloadFiles::Request request{dir.path(), u"c.bin"_s, false, u"http://127.0.0.1/c"_s};
        // value_or on the temporary moves the pointer out, and a refusal becomes null, which the
        // next check catches.
        std::unique_ptr<DownloadFiles> first = DownloadFiles::reserve(request).value_or(nullptr);
        QVERIFY(first && first->fileName() == u"c.bin"_s);
        QVERIFY(QFile::exists(dir.filePath(u"c.bin.obl"_s)));
        // The request is the same, link included, yet it gets another name. An existing progress
        // file of the same link is continued only while no one holds it.
        const std::unique_ptr<DownloadFiles> second = DownloadFiles::reserve(request).value_or(nullptr);
        QVERIFY(second);
        QCOMPARE(second->fileName(), u"c (1).bin"_s);
        DownloadFiles::Request resume = request;
        // A given name cannot move on to a number, so the same conflict now ends in a refusal.
        resume.nameGiven = true;
        const std::expected<std::unique_ptr<DownloadFiles>, TaskError> refused = DownloadFiles::reserve(resume);
        QVERIFY(!refused);
        QVERIFY2(refused.error().text.startsWith(u"FileInUse: "_s), qPrintable(refused.error().text));
        // Destroying the object releases the pair. Its progress file never recorded a download, so
        // it is deleted as well and leaves nothing behind in the folder.
        first.reset();
        QVERIFY(!QFile::exists(dir.filePath(u"c.bin.obl"_s)));
        // The reservation succeeds now that the name is free, although second still holds c
        // (1).bin. The temporary gives it back at the end of the statement.
        QVERIFY(DownloadFiles::reserve(resume));
    }

    // Units step by 1024 and carry two decimals: 1023 stays in bytes and 1536 / 1024 gives 1.50
    // KB.
    void readableSize_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << u"0.00 B"_s;
        QTest::newRow("bytes") << 1023.0 << u"1023.00 B"_s;
        QTest::newRow("1.5 KB") << 1536.0 << u"1.50 KB"_s;
        QTest::newRow("1 MB") << 1048576.0 << u"1.00 MB"_s;
        QTest::newRow("15 MB") << 15.0 * 1048576 << u"15.00 MB"_s;
        QTest::newRow("GB") << 3.0 * 1073741824 << u"3.00 GB"_s;
        // PB is the last unit, so larger sizes grow in number instead of running past the end of
        // the units.
        QTest::newRow("PB stays PB") << 2048.0 * 1125899906842624.0 << u"2048.00 PB"_s;
    }

    void readableSize()
    {
        QFETCH(double, size);
        QFETCH(QString, expected);
        QCOMPARE(getReadableSize(size), expected);
    }

    void windowsProxyText_data()
    {
        QTest::addColumn<quint32>("enable");
        QTest::addColumn<QString>("server");
        QTest::addColumn<std::optional<QString>>("expected");
        // The switch decides before the server text does: a server left over from earlier use
        // gives no proxy while enable is 0.
        QTest::newRow("disabled with a server") << 0u << u"127.0.0.1:8080"_s << std::optional<QString>();
        QTest::newRow("enabled") << 1u << u"127.0.0.1:8080"_s << std::optional<QString>(u"http://127.0.0.1:8080"_s);
        QTest::newRow("per-protocol list as one text")
            << 1u << u"http=127.0.0.1:1;https=127.0.0.1:2"_s
            << std::optional<QString>(u"http://http=127.0.0.1:1;https=127.0.0.1:2"_s);
    }

    void proxyEnableType_data()
    {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<std::optional<quint32>>("expected");
        // A DWORD is stored with its lowest byte first, so these four bytes are the number 1.
        const QByteArray one = QByteArray::fromHex("01000000");
        QTest::newRow("DWORD 1") << 4u << one << std::optional<quint32>(1);
        // Zero is a proper value meaning disabled, and must stay distinct from no value, which
        // means the entry could not be read.
        QTest::newRow("DWORD 0") << 4u << QByteArray(4, '\0') << std::optional<quint32>(0);
        QTest::newRow("text") << 1u << QByteArray("1\0", 2) << std::optional<quint32>();
        QTest::newRow("binary") << 3u << one << std::optional<quint32>();
        // The type has to match even where the first four bytes would read as 1, and in the row
        // after this the right type fails because it has two bytes instead of four.
        QTest::newRow("QWORD") << 11u << one + QByteArray(4, '\0') << std::optional<quint32>();
        QTest::newRow("short DWORD") << 4u << QByteArray(2, '\1') << std::optional<quint32>();
    }

    // "ProxyEnable" counts only as the DWORD it should be.
    void proxyEnableType()
    {
        QFETCH(quint32, type);
        QFETCH(QByteArray, data);
        QFETCH(std::optional<quint32>, expected);
        QString error;
        QCOMPARE(proxyEnableFromRegistry(type, data, &error), expected);
        // The error text is set exactly when no value comes back, so a caller can rely on either
        // one.
        QCOMPARE(error.isEmpty(), expected.has_value());
    }

    void windowsProxyText()
    {
        QFETCH(quint32, enable);
        QFETCH(QString, server);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(proxyFromInternetSettings(enable, server), expected);
    }

    void proxySetting()
    {
        const QByteArray saved = qgetenv("http_proxy");
        // Whether the variable existed is kept apart from its value, so that the end of the test
        // can choose between writing it back and removing it.
        const bool wasSet = qEnvironmentVariableIsSet("http_proxy");
        qunsetenv("http_proxy");
        qputenv("HTTP_PROXY", "http://127.0.0.1:9");
        cfg.set(cfg.proxyServer, u"Auto"_s, false);
        QCOMPARE(getProxy(), std::optional<QString>()); // only the lower-case name counts
#ifndef Q_OS_WIN
        // Names are case-sensitive here, so this sets a second variable beside HTTP_PROXY, and the
        // different port shows which of the two was read.
        qputenv("http_proxy", "http://127.0.0.1:3128");
        QCOMPARE(getProxy(), std::optional<QString>(u"http://127.0.0.1:3128"_s));
#endif
        // Off wins over the environment, where a proxy variable is still set at this point.
        cfg.set(cfg.proxyServer, u"Off"_s, false);
        QCOMPARE(getProxy(), std::optional<QString>());
        // Any text other than the two keywords is taken as the proxy itself, with its scheme kept.
        cfg.set(cfg.proxyServer, u"socks5://127.0.0.1:1080"_s, false);
        QCOMPARE(getProxy(), std::optional<QString>(u"socks5://127.0.0.1:1080"_s));
        cfg.set(cfg.proxyServer, u"Auto"_s, false);
        qunsetenv("HTTP_PROXY");
        if (wasSet)
            qputenv("http_proxy", saved);
        else
            qunsetenv("http_proxy");
        QCOMPARE(proxyFromEnvironment("", true), std::optional<QString>());
    }

    void headerSet()
    {
        // The sizes 9 and 10 in sessionHeaders_data build on this count, so adding or removing a
        // shared header means changing them too.
        QCOMPARE(Headers.size(), 9);
        // No coding is offered, so none is ever saved in place of the file.
        QCOMPARE(Headers.first(), (std::pair<QByteArray, QByteArray>("accept-encoding", "identity")));
        // Session names are lower-cased when they are merged, so a shared name with a capital
        // would no longer match the one meant to replace it.
        for (const auto &[name, value] : Headers)
            QCOMPARE(name, name.toLower());
        QCOMPARE(Headers.last().first, QByteArray("user-agent"));
    }

    void sessionHeaders_data()
    {
        QTest::addColumn<HeaderList>("session");
        QTest::addColumn<HeaderList>("changed"); // entries expected in the result, beyond Headers
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("none") << HeaderList{} << HeaderList{} << qsizetype(9);
        // A replaced header keeps its place, so the count stays at 9. The names come out in lower
        // case whatever the session used.
        QTest::newRow("replaced whatever the case")
            << HeaderList{{"Cookie", "sid=1"}, {"USER-AGENT", "Browser/1"}}
            << HeaderList{{"cookie", "sid=1"}, {"user-agent", "Browser/1"}} << qsizetype(9);
        QTest::newRow("added") << HeaderList{{"Referer", "http://127.0.0.1/p"}}
                               << HeaderList{{"referer", "http://127.0.0.1/p"}} << qsizetype(10);
        // An entry with a line break in its value is dropped whole, not shortened, since the break
        // would start a new header line. The shared cookie therefore stays, and x-a is not added.
        QTest::newRow("line breaks left out") << HeaderList{{"cookie", "a=1\r\nx-evil: 1"}, {"x-a", "b\nc"}}
                                              << HeaderList{{"cookie", "down_ip=1"}} << qsizetype(9);
        // An empty name, or one with a blank or a colon, cannot be written as a header line, so
        // the entry is skipped and the others still count.
        QTest::newRow("odd names left out")
            << HeaderList{{"", "v"}, {"a b", "v"}, {"a:b", "v"}} << HeaderList{} << qsizetype(9);
    }

    void sessionHeaders()
    {
        QFETCH(HeaderList, session);
        QFETCH(HeaderList, changed);
        QFETCH(qsizetype, size);
        const HeaderList merged = withSessionHeaders(Headers, session);
        QCOMPARE(merged.size(), size);
        for (const auto &entry : changed)
            QVERIFY2(merged.contains(entry), entry.first.constData());
        // Order kept: the shared set's names first, in their order.
        for (qsizetype i = 0; i < Headers.size(); ++i)
            QCOMPARE(merged[i].first, Headers[i].first);
    }

    void taskErrorKind_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("permanent");
        // These answers would be the same on the next attempt, so the error is permanent. The
        // second list holds timeouts, rate limits and server errors, which may pass, and 0, which
        // is no HTTP status at all.
        for (int status : {401, 403, 404, 410})
            QTest::addRow("%d", status) << status << true;
        for (int status : {0, 408, 429, 500, 502, 503})
            QTest::addRow("%d", status) << status << false;
    }

    void taskErrorKind()
    {
        QFETCH(int, status);
        QFETCH(bool, permanent);
        const TaskError error = TaskError::fromHttpStatus(status, u"x"_s);
        QCOMPARE(error.isPermanent(), permanent);
        QCOMPARE(error.httpStatus, status);
    }

    void progressRecords()
    {
        const WorkerList workers{{0, 10, 99}, {100, 100, 199}, {200, 300, 299}};
        QByteArray data;
        for (const ByteRange &worker : workers)
            progress_file::appendRecord(data, worker);
        // A record is three 64-bit numbers, 24 bytes, so three workers make 72. The first one
        // shows the order and the byte order: 0, then 0a for 10, then 63 for 99, each with its
        // lowest byte first.
        QCOMPARE(data.size(), 72);
        QCOMPARE(data.left(24), QByteArray::fromHex("00000000000000000a000000000000006300000000000000"));
        QString error;
        QCOMPARE(progress_file::decode(data, &error), std::optional<WorkerList>(workers));
        // 50 bytes are two records and two bytes over. Such a length is refused as a whole instead
        // of returning the two complete records.
        QVERIFY(!progress_file::decode(data.left(50), &error));
        QVERIFY(!error.isEmpty());
        // An empty file is valid and holds no ranges, so callers have to tell an empty list from
        // no value.
        QCOMPARE(progress_file::decode(QByteArray(), &error), std::optional<WorkerList>(WorkerList{}));
    }

    void progressLayouts()
    {
        const WorkerList workers{{0, 10, 99}, {100, 200, 199}};
        const progress_file::Snapshot snapshot{u"http://127.0.0.1/a"_s,
                                               200,
                                               {"\"e1\"", "Tue, 01 Oct 2024 10:00:00 GMT"},
                                               workers};
        QString error;
        // One slot of the current layout holds everything.
        QByteArray data = progress_file::encodeSlot(snapshot, 1, 0, 4096);
        QCOMPARE(progress_file::decodeSnapshot(data, &error), std::optional(snapshot));
        QCOMPARE(progress_file::decode(data, &error), std::optional(workers));
        // The later of two copies counts; a torn later copy leaves the earlier one.
        progress_file::Snapshot later = snapshot;
        later.workers[0].process = 50;
        // Zeros fill the first copy up to 4096 bytes, so that the second begins exactly there.
        data.resize(4096, '\0');
        data += progress_file::encodeSlot(later, 2, 0, 4096);
        QCOMPARE(progress_file::decodeSnapshot(data, &error)->workers, later.workers);
        QByteArray torn = data;
        // One changed bit, 60 bytes into the second copy, is enough to rule that copy out, and the
        // result falls back to the first with its old position.
        torn[4096 + 60] = char(torn[4096 + 60] ^ 1);
        QCOMPARE(progress_file::decodeSnapshot(torn, &error)->workers, workers);
        // The file now ends 50 bytes into the second copy, as after a write that was cut off. The
        // first copy still counts.
        torn.truncate(4096 + 50);
        QCOMPARE(progress_file::decodeSnapshot(torn, &error)->workers, workers);
        // No intact copy at all: damaged, not read as records.
        QByteArray broken = progress_file::encodeSlot(snapshot, 1, 0, 4096);
        // With a single damaged copy there is nothing to fall back on. The data must not be taken
        // for the first layout, since its bytes would then be read as ranges.
        broken[50] = char(broken[50] ^ 1);
        QVERIFY(!progress_file::decodeSnapshot(broken, &error));
        QVERIFY(!error.isEmpty());
        // The first layout: bare records, no link and no validator.
        QByteArray records;
        for (const ByteRange &worker : workers)
            progress_file::appendRecord(records, worker);
        const std::optional<progress_file::Snapshot> old = progress_file::decodeSnapshot(records, &error);
        QVERIFY(old && old->link.isEmpty() && old->validator.isEmpty());
        QCOMPARE(old->workers, workers);
    }

    // Rewrites never touch the latest copy: a file written over and over, and grown past its
    // room, always reads back as the last write, also after reopening.
    void progressFileRewrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"p.obl"_s);
        // A first-layout file stays whole until the first copy of the current one is written.
        QByteArray records;
        // This record equals the worker in the snapshot below, so the first read in round 0 can be
        // compared like the later ones.
        progress_file::appendRecord(records, {0, 5, 99});
        QVERIFY(writeFile(path, records));
        progress_file::Snapshot snapshot{u"http://127.0.0.1/p"_s, 100, {}, {{0, 5, 99}}};
        for (int round = 0; round < 3; ++round) {
            ProgressFile file(path);
            QString error;
            QCOMPARE(file.open(&error), file_io::Lock::Taken);
            // Only the workers are compared, because in round 0 the file is still in the first
            // layout and holds no link.
            QCOMPARE(file.read(&error)->workers, snapshot.workers);
            for (int i = 0; i < 5; ++i) {
                snapshot.workers.first().process += 1;
                // The growth comes in the middle of a round, so it is followed by two more writes
                // through the same object and then by the reopening in round 2.
                if (round == 1 && i == 2) {
                    // More ranges than the slots have room for.
                    snapshot.workers.clear();
                    for (quint64 w = 0; w < 400; ++w)
                        snapshot.workers.append({w, w, w});
                    // 400 ranges of one byte each cover 0 to 399, so the size has to follow for
                    // the snapshot to agree with itself.
                    snapshot.fileSize = 400;
                }
                QCOMPARE(file.write(snapshot), 0);
                // The content is read from disk and decoded apart from the ProgressFile object, so
                // it shows what another run would find after each single write.
                QCOMPARE(progress_file::decodeSnapshot(fileContent(path), &error), std::optional(snapshot));
            }
        }
    }

    // The first two columns are what was remembered and the next two what the server says now.
    // If-Range takes a strong tag, otherwise the date, otherwise nothing. Equal dates outweigh
    // different tags, and a contradiction needs a value of the same kind on both sides.
    void validator_data()
    {
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("lastModified");
        QTest::addColumn<QByteArray>("seenEtag");
        QTest::addColumn<QByteArray>("seenLastModified");
        QTest::addColumn<QByteArray>("ifRange");
        QTest::addColumn<bool>("contradicts");
        const QByteArray date1 = "Tue, 01 Oct 2024 10:00:00 GMT";
        const QByteArray date2 = "Wed, 02 Oct 2024 10:00:00 GMT";
        QTest::newRow("same") << QByteArray("\"a\"") << date1 << QByteArray("\"a\"") << date1 << QByteArray("\"a\"")
                              << false;
        QTest::newRow("other tag") << QByteArray("\"a\"") << QByteArray() << QByteArray("\"b\"") << QByteArray()
                                   << QByteArray("\"a\"") << true;
        QTest::newRow("other date") << QByteArray() << date1 << QByteArray() << date2 << date1 << true;
        // A weak tag does not promise identical bytes and may not be used in If-Range, so the date
        // takes its place.
        QTest::newRow("weak tag: the date is asked for")
            << QByteArray("W/\"a\"") << date1 << QByteArray("\"a\"") << date1 << date1 << false;
        // Servers behind one address may each make their own tag for the same file. The equal date
        // settles it, so the download need not start over.
        QTest::newRow("tag per machine, same date")
            << QByteArray("\"a\"") << date1 << QByteArray("\"b\"") << date1 << QByteArray("\"a\"") << false;
        // One side has only a tag and the other only a date. Nothing can be compared, and that is
        // no contradiction.
        QTest::newRow("nothing to compare")
            << QByteArray("\"a\"") << QByteArray() << QByteArray() << date1 << QByteArray("\"a\"") << false;
        QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray("\"b\"") << date2 << QByteArray() << false;
    }

    void validator()
    {
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, lastModified);
        QFETCH(QByteArray, seenEtag);
        QFETCH(QByteArray, seenLastModified);
        QFETCH(QByteArray, ifRange);
        QFETCH(bool, contradicts);
        const RemoteValidator planned{etag, lastModified};
        QCOMPARE(planned.ifRange(), ifRange);
        QCOMPARE(planned.contradicts({seenEtag, seenLastModified}), contradicts);
    }

    // The dates are measured against 10:00:00, the time fixed in retryAfter, so 10:02:00 means 120
    // seconds.
    void retryAfter_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("seconds"); // -1: unreadable
        QTest::newRow("seconds") << QByteArray("120") << qint64(120);
        QTest::newRow("zero") << QByteArray(" 0 ") << qint64(0);
        QTest::newRow("date") << QByteArray("Tue, 01 Oct 2024 10:02:00 GMT") << qint64(120);
        QTest::newRow("old date form") << QByteArray("Tuesday, 01-Oct-24 10:01:00 GMT") << qint64(60);
        // A date already past means no wait. It gives 0, not a negative number, so it cannot be
        // confused with the -1 for an unreadable value.
        QTest::newRow("past date") << QByteArray("Tue, 01 Oct 2024 09:00:00 GMT") << qint64(0);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
        QTest::newRow("garbage") << QByteArray("soon") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }

    void retryAfter()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, seconds);
        // The clock is passed in as UTC, as the GMT dates need, so the result depends neither on
        // the time nor on the zone of the machine.
        const QDateTime now = QDateTime::fromString(u"2024-10-01T10:00:00Z"_s, Qt::ISODate);
        const std::optional<std::chrono::seconds> wait = parseRetryAfter(value, now);
        QCOMPARE(wait ? qint64(wait->count()) : qint64(-1), seconds);
    }

    // Ranges tile a file if they start at 0, each begins one past the end of the one before, and
    // the last ends at size - 1.
    void tiling_data()
    {
        QTest::addColumn<WorkerList>("workers");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<bool>("tiles");
        QTest::newRow("whole") << WorkerList{{0, 0, 99}, {100, 150, 199}} << quint64(200) << true;
        // A position one past the end marks a complete range and is allowed. For 0 to 99 that is
        // 100, so the 120 in a later row lies outside.
        QTest::newRow("complete ranges") << WorkerList{{0, 100, 99}, {100, 200, 199}} << quint64(200) << true;
        // Byte 99 belongs to no range here, and in the next row byte 100 belongs to two. Each is
        // off by a single byte.
        QTest::newRow("gap") << WorkerList{{0, 0, 98}, {100, 150, 199}} << quint64(200) << false;
        QTest::newRow("overlap") << WorkerList{{0, 0, 100}, {100, 150, 199}} << quint64(200) << false;
        QTest::newRow("other size") << WorkerList{{0, 0, 99}, {100, 150, 199}} << quint64(300) << false;
        QTest::newRow("position outside") << WorkerList{{0, 120, 99}, {100, 150, 199}} << quint64(200) << false;
        QTest::newRow("empty") << WorkerList{} << quint64(200) << false;
    }

    void tiling()
    {
        QFETCH(WorkerList, workers);
        QFETCH(quint64, size);
        QFETCH(bool, tiles);
        QCOMPARE(progress_file::tilesFile(workers, size), tiles);
    }
};

// The main function made here creates a QCoreApplication, so the tests need no display. The moc
// file is included after the class because Q_OBJECT stands in a source file and the generated code
// needs the full class definition.
QTEST_GUILESS_MAIN(TestEngineFunctions)
#include "test_engine_functions.moc"
