/*
 * Checks how a task is kept as one line of text and how a file of such lines is read and changed.
 * The first tests handle single lines: text is quoted, a record goes out through toLine and back
 * through fromLine, and malformed lines have to be refused. The later ones work on a file and
 * compare the parsed records, and in places the raw bytes, after changes. TaskRecordBatch sits
 * above the file and holds submitted changes back until the outermost batch object is destroyed.
 */
#include "core/tasks/task_record_batch.h"
#include "core/tasks/task_record_file.h"
#include "test_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

using namespace Qt::StringLiterals;

namespace {
#ifdef Q_OS_WIN
const QByteArray eol = "\r\n";
#else
const QByteArray eol = "\n";
#endif

// Equal arguments give equal records, because the URL is built from the name and the rest is
// fixed. Tests rely on this to build the expected result of a status change.
TaskRecord record(const QString &name, const QString &status = u"working"_s)
{
    return {u"http://example.com/"_s + name, name, u"/tmp/d"_s, 32, status};
}
} // namespace

class TestTaskRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void literal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");

        QTest::newRow("plain") << u"setup.exe"_s << u"'setup.exe'"_s;
        QTest::newRow("single quote") << u"it's.zip"_s << u"\"it's.zip\""_s;
        QTest::newRow("both quotes") << u"it's \"x\".zip"_s << u"'it\\'s \"x\".zip'"_s;
        QTest::newRow("double quote only") << u"say \"hi\""_s << u"'say \"hi\"'"_s;
        QTest::newRow("windows folder") << u"D:\\Downloads"_s << u"'D:\\\\Downloads'"_s;
        QTest::newRow("chinese") << u"中文 文件.zip"_s << u"'中文 文件.zip'"_s;
        QTest::newRow("tab lf cr") << u"a\tb\nc\rd"_s << u"'a\\tb\\nc\\rd'"_s;
        QTest::newRow("control") << QString(u"a\x01\x7f"_s) << u"'a\\x01\\x7f'"_s;
        QTest::newRow("latin-1 nbsp") << QString(QChar(0xa0)) << u"'\\xa0'"_s;
        QTest::newRow("zero width space") << QString(QChar(0x200b)) << u"'\\u200b'"_s;
        QTest::newRow("line separator") << QString(QChar(0x2028)) << u"'\\u2028'"_s;
        QTest::newRow("ideographic space") << QString(QChar(0x3000)) << u"'\\u3000'"_s;
        QTest::newRow("private use") << QString(QChar(0xe000)) << u"'\\ue000'"_s;
        QTest::newRow("astral private use") << QString::fromUcs4(U"\U000f0000", 1) << u"'\\U000f0000'"_s;
        QTest::newRow("emoji") << QString::fromUcs4(U"\U0001f600", 1)
                               << QString(u"'"_s + QString::fromUcs4(U"\U0001f600", 1) + u"'"_s);
        QTest::newRow("empty") << QString() << u"''"_s;
    }

    void literal()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(TaskRecord::quote(text), literal);

        // The text stands in two fields with more keys behind them, so a wrongly closed literal
        // would spoil the rest of the line.
        const TaskRecord written{u"https://a.b/c?x='1'"_s, text, text, 7, u"paused"_s};
        const std::optional<TaskRecord> read = TaskRecord::fromLine(written.toLine());
        QVERIFY(read);
        QCOMPARE(*read, written);
    }

    void exampleLine()
    {
        const TaskRecord r{u"https://example.com/setup.exe"_s, u"setup.exe"_s, u"D:\\Downloads"_s, 32, u"paused"_s};
        QCOMPARE(r.toLine(), u"{'url': 'https://example.com/setup.exe', 'fileName': 'setup.exe', "
                             "'filePath': 'D:\\\\Downloads', 'blockNum': 32, 'status': 'paused'}"_s);
    }

    // The digests follow the five keys only when the task has them; a line without them is the old one.
    void digestsRoundTrip()
    {
        TaskRecord r{u"https://example.com/a.iso"_s, u"a.iso"_s, u"/d"_s, 8, u"finished"_s};
        // Taken before the digests are set, as it serves below both as the start of the longer
        // line and as a line without digests.
        const QString plain = r.toLine();
        QVERIFY(!plain.contains(u"checksum"_s) && !plain.contains(u"sha256"_s));
        r.checksum = ExpectedDigest::parse(u"md5=0123456789ABCDEF0123456789abcdef"_s);
        r.sha256 = QByteArray(32, '\x5a');
        // chopped(1) drops the closing brace so the new keys can follow. The mixed-case MD5 digits
        // come out in lower case, and 32 bytes of 0x5a become 64 digits.
        QCOMPARE(r.toLine(), plain.chopped(1) + u", 'checksum': 'md5=0123456789abcdef0123456789abcdef', 'sha256': '"_s
                                 + QString(u"5a"_s).repeated(32) + u"'}"_s);
        QCOMPARE(TaskRecord::fromLine(r.toLine()), std::optional<TaskRecord>(r));
        QCOMPARE(TaskRecord::fromLine(plain),
                 std::optional<TaskRecord>(TaskRecord{r.url, r.fileName, r.filePath, 8, r.status}));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");

        QTest::newRow("double-quoted keys, loose blanks")
            << uR"({ "url" :'u' ,"fileName":  'f', 'filePath': "p", 'blockNum': 3 , 'status': 'finished' })"_s << true;
        QTest::newRow("CR LF end")
            << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, 'status': 'paused'}\r\n"_s << true;
        // A raw string, so the parser itself sees the backslashes and has to decode one escape of
        // each length: two, four and eight digits.
        QTest::newRow("escapes")
            << uR"({'url': '\x41\u4e2d\U0001f600', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, 'status': 's'})"_s
            << true;
        QTest::newRow("missing field") << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'status': 'paused'}"_s
                                       << false;
        QTest::newRow("unknown field")
            << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, 'status': 'x', 'y': 'z'}"_s << false;
        // The status is missing as well, which leaves five pairs in all: counting the pairs would
        // not be enough to refuse this line.
        QTest::newRow("duplicate field")
            << u"{'url': 'u', 'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3}"_s << false;
        QTest::newRow("number as text")
            << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': '3', 'status': 'x'}"_s << false;
        // The url literal runs on to the quote before fileName and ends there, so the parser meets
        // a bare word where a comma or brace is due.
        QTest::newRow("unterminated")
            << u"{'url': 'u, 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, 'status': 'x'}"_s << false;
        QTest::newRow("cut short") << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, 'stat"_s << false;
        QTest::newRow("trailing junk")
            << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, 'status': 'x'} x"_s << false;
        QTest::newRow("bad escape digits")
            << u"{'url': '\\xZZ', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, 'status': 'x'}"_s << false;
        QTest::newRow("garbage") << u"not a record"_s << false;
        const QString sha = QString(u"ab"_s).repeated(32);
        // The type name may be in capitals and the hex digits in mixed case; 20 times 0A gives the
        // 40 digits that SHA-1 needs.
        QTest::newRow("digests")
            << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, 'status': 'finished', "
               "'checksum': 'SHA-1=%1', 'sha256': '%2'}"_s.arg(QString(u"0A"_s).repeated(20), sha)
            << true;
        QTest::newRow("checksum of a wrong length") << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, "
                                                       "'status': 'x', 'checksum': 'sha-256=abcd'}"_s
                                                    << false;
        QTest::newRow("checksum of unknown kind") << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, "
                                                     "'status': 'x', 'checksum': 'crc32=abcd1234'}"_s
                                                  << false;
        QTest::newRow("sha256 not hex") << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, "
                                           "'status': 'x', 'sha256': '%1'}"_s.arg(QString(u"zz"_s).repeated(32))
                                        << false;
        QTest::newRow("sha256 as number") << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, "
                                             "'status': 'x', 'sha256': 12}"_s
                                          << false;
        QTest::newRow("duplicate digest")
            << u"{'url': 'u', 'fileName': 'f', 'filePath': 'p', 'blockNum': 3, 'status': 'x', "
               "'sha256': '%1', 'sha256': '%1'}"_s.arg(sha)
            << false;
    }

    void parse()
    {
        QFETCH(QString, line);
        QFETCH(bool, valid);
        QCOMPARE(TaskRecord::fromLine(line).has_value(), valid);
    }

    void appendRewriteRemove()
    {
        QTemporaryDir dir;
        TaskRecordFile file(dir.filePath(u"Orbalin 记录文件"_s));
        const TaskRecord a = record(u"a.zip"_s), b = record(u"b.zip"_s), c = record(u"it's.zip"_s);
        // Reading a missing file gives no records and creates it, so the existence check has to
        // come after the read.
        QVERIFY(file.readAll().isEmpty());
        QVERIFY(QFile::exists(file.path()));

        for (const TaskRecord &r : {a, b, a, c})
            QVERIFY(file.append(r));
        QCOMPARE(file.readAll(), (QList<TaskRecord>{a, b, a, c}));

        // Identical records change together; other lines keep their text and order.
        QVERIFY(file.rewriteStatus(a, u"paused"_s));
        const TaskRecord pausedA = record(u"a.zip"_s, u"paused"_s);
        QCOMPARE(file.readAll(), (QList<TaskRecord>{pausedA, b, pausedA, c}));
        QCOMPARE(fileContent(file.path()), (pausedA.toLine().toUtf8() + eol + b.toLine().toUtf8() + eol
                                            + pausedA.toLine().toUtf8() + eol + c.toLine().toUtf8() + eol));

        // A record whose status differs is not the same record.
        QVERIFY(file.rewriteStatus(a, u"finished"_s));
        // Both copies of a now say paused, so nothing matched; the call still succeeds and the
        // file stays as it was.
        QCOMPARE(file.readAll(), (QList<TaskRecord>{pausedA, b, pausedA, c}));

        QVERIFY(file.remove(pausedA));
        QCOMPARE(file.readAll(), (QList<TaskRecord>{b, c}));
        QVERIFY(file.remove(record(u"absent"_s)));
        QCOMPARE(file.readAll(), (QList<TaskRecord>{b, c}));
    }

    void readsDamagedAndForeignFiles()
    {
        QTemporaryDir dir;
        TaskRecordFile file(dir.filePath(u"records"_s));
        const TaskRecord a = record(u"a.zip"_s), b = record(u"b.zip"_s);
        // CR LF lines, a damaged line, blank lines, no line end at the very end.
        QVERIFY(writeFile(file.path(), a.toLine().toUtf8() + "\r\n{'url': broken\r\n\r\n   \n" + b.toLine().toUtf8()));

        std::ostringstream log;
        // readAll logs through spdlog's default logger, so one that writes into a string takes its
        // place for the call. The earlier logger has to return afterwards, as the sink only refers
        // to the local stream.
        auto previous = spdlog::default_logger();
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
        // A new spdlog logger starts at info and would drop debug messages; the call has to follow
        // the swap to reach it.
        spdlog::set_level(spdlog::level::debug);
        const QList<TaskRecord> records = file.readAll();
        spdlog::set_default_logger(previous);

        QCOMPARE(records, (QList<TaskRecord>{a, b}));
        const QString text = QString::fromStdString(log.str());
        QVERIFY2(text.contains(u"line 2 of the task record file"_s), qPrintable(text));
        QVERIFY2(text.contains(u"Unfinished Task is following:[\"{'url': 'http://example.com/a.zip'"_s),
                 qPrintable(text));
        // The dump shows raw lines with their ends, quoted as by quote: the empty CR LF line is
        // '\r\n', the line of three blanks '   \n', and a record with single quotes inside goes
        // into double quotes.
        QVERIFY2(text.contains(u"\\r\\n\", '\\r\\n', '   \\n', \"{'url'"_s), qPrintable(text));

        // Appending after a last line without its end starts a new line.
        const TaskRecord c = record(u"c.zip"_s);
        QVERIFY(file.append(c));
        QCOMPARE(file.readAll(), (QList<TaskRecord>{a, b, c}));
        QVERIFY(file.rewriteStatus(b, u"finished"_s));
        QCOMPARE(file.readAll(), (QList<TaskRecord>{a, record(u"b.zip"_s, u"finished"_s), c}));
    }

    // One user action over many tasks rewrites the file once, when the batch ends.
    void batchWritesOnceAtTheEnd()
    {
        QTemporaryDir dir;
        TaskRecordFile file(dir.filePath(u"Orbalin 记录文件"_s));
        const TaskRecord a = record(u"a.zip"_s), b = record(u"b.zip"_s), c = record(u"c.zip"_s);
        for (const TaskRecord &r : {a, b, c})
            QVERIFY(file.append(r));
        const QByteArray before = fileContent(file.path());
        const TaskRecord pausedA = record(u"a.zip"_s, u"paused"_s), pausedB = record(u"b.zip"_s, u"paused"_s);
        const TaskRecord d = record(u"d.zip"_s);
        QStringList errors;
        // Callbacks run as late as the batch's destructor, so errors is declared outside the block
        // and outlives it.
        const auto onError = [&errors](const QString &error) { errors.append(error); };
        {
            // Needs a name: an unnamed temporary would be destroyed at the end of the statement,
            // and the batch with it.
            const TaskRecordBatch batch;
            // The pair is old and new record: both set changes a line, an empty new one removes
            // it, an empty old one appends.
            TaskRecordBatch::submit(file.path(), {a, pausedA}, onError);
            {
                // A nested batch joins the outer one.
                const TaskRecordBatch inner;
                TaskRecordBatch::submit(file.path(), {b, pausedB}, onError);
            }
            TaskRecordBatch::submit(file.path(), {c, std::nullopt}, onError);
            TaskRecordBatch::submit(file.path(), {std::nullopt, d}, onError);
            // Later changes see earlier ones.
            TaskRecordBatch::submit(file.path(), {pausedB, b}, onError);
            QCOMPARE(fileContent(file.path()), before);
        }
        // a is paused, b goes to paused and back, c is removed and d is appended, which leaves
        // three records.
        QCOMPARE(file.readAll(), (QList<TaskRecord>{pausedA, b, d}));
        QVERIFY(errors.isEmpty());

        // Without a batch a change is written at once.
        TaskRecordBatch::submit(file.path(), {d, std::nullopt}, onError);
        QCOMPARE(file.readAll(), (QList<TaskRecord>{pausedA, b}));

        // A file that cannot be written tells every change of the batch.
        {
            const TaskRecordBatch batch;
            TaskRecordBatch::submit(u"/nonexistent-folder/records"_s, {a, pausedA}, onError);
            TaskRecordBatch::submit(u"/nonexistent-folder/records"_s, {std::nullopt, d}, onError);
        }
        // Read after the block, since the write fails when the batch ends; two changes were
        // submitted, so onError ran twice. Outside a batch the next call fails at once and adds
        // the third.
        QCOMPARE(errors.size(), 2);
        TaskRecordBatch::submit(u"/nonexistent-folder/records"_s, {std::nullopt, d}, onError);
        QCOMPARE(errors.size(), 3);
    }

    void unwritableFolderFails()
    {
        TaskRecordFile file(u"/nonexistent-folder/records"_s);
        // The missing parent folder is not created, so the append fails and error then holds a
        // text.
        QVERIFY(!file.append(record(u"a"_s)));
        QVERIFY(!file.error().isEmpty());
        QVERIFY(!file.rewriteStatus(record(u"a"_s), u"paused"_s));
    }
};

QTEST_GUILESS_MAIN(TestTaskRecord)
#include "test_task_record.moc"
