#include "cli_run.h"
#include "io_record.h"
#include "progress_claims.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

using namespace Qt::StringLiterals;

class TestCliDownload : public QObject
{
    Q_OBJECT

private:
    TestHttpServer m_server;

    // The program's writes and syncs recorded into record; failSync > 0 fails the data sync
    // after that many.
    static QProcessEnvironment recordingEnvironment(const QString &record, int failSync = -1)
    {
        QProcessEnvironment env = programEnvironment(QDir::tempPath());
        env.insert(u"LD_PRELOAD"_s,
                   QStringLiteral(ORBALIN_BINARY_DIR "/tests/support/liborbalin_io_record_preload.so"));
        env.insert(u"ORBALIN_IO_RECORD"_s, record);
        if (failSync >= 0)
            env.insert(u"ORBALIN_IO_FAIL_SYNC"_s, QString::number(failSync));
        return env;
    }

    CliResult runCli(const QStringList &arguments, QProcess *process = nullptr)
    {
        QProcess own;
        QProcess &cli = process ? *process : own;
        cli.setProcessEnvironment(programEnvironment(QDir::tempPath()));
        return runToEnd(cli, orbalinCliPath, arguments);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(orbalinCliPath));
        QVERIFY(m_server.start());
    }

    // An empty file: done at once, exit 0, no progress file.
    void emptyFile()
    {
        QTemporaryDir dir;
        m_server.addFile(u"/t.bin"_s, QByteArray());
        const CliResult result = runCli(
            {u"-q"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(), m_server.url(u"/t.bin"_s).toString()});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"t.bin"_s});
        QCOMPARE(QFileInfo(dir.filePath(u"t.bin"_s)).size(), 0);
    }

    // With --quiet, the error of a failed attempt is printed once while the download retries.
    void quietShowsRetryError()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(20000, 3);
        m_server.addFile(u"/q.bin"_s, content, {.failCount = 1, .failStatus = 503, .failMethod = "GET"});
        const CliResult result = runCli({u"-q"_s, u"-n"_s, u"1"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(),
                                         m_server.url(u"/q.bin"_s).toString()});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, "orbalin-cli: retrying after: HTTPStatusError: status 503 for url '"
                                 + m_server.url(u"/q.bin"_s).toEncoded() + "'\n");
        QCOMPARE(fileContent(dir.filePath(u"q.bin"_s)), content);
    }

    // A busy server at the probe: asked again when its Retry-After has passed, not given up.
    void busyServerAtProbe()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(30000, 24);
        m_server.addFile(u"/busy.bin"_s, content,
                         {.failCount = 2, .failStatus = 503, .headers = {{"Retry-After", "1"}}});
        const CliResult result = runCli(
            {u"-q"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(), m_server.url(u"/busy.bin"_s).toString()});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(fileContent(dir.filePath(u"busy.bin"_s)) == content);
        QVERIFY2(result.err.contains("503"), result.err.constData());
    }

    // Under --quiet one line per error, however many attempts fail with it at other positions.
    void quietErrorOncePerKind()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(400000, 25);
        m_server.addFile(u"/cuts.bin"_s, content, {.dropAfter = 50000, .dropCount = 5});
        const CliResult result = runCli({u"-q"_s, u"-n"_s, u"1"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(),
                                         m_server.url(u"/cuts.bin"_s).toString()});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(fileContent(dir.filePath(u"cuts.bin"_s)) == content);
        QCOMPARE(result.err.count('\n'), 1);
    }

    // No ETag, no Last-Modified, and the file replaced (same size) between a cut and its retry:
    // the retry compares bytes already written, notices, and the download starts over.
    void noValidatorChangeDuringRun()
    {
        QTemporaryDir dir;
        const QByteArray before = randomBytes(400000, 27);
        const QByteArray after = randomBytes(400000, 28);
        m_server.addFile(
            u"/swap.bin"_s, before,
            {.dropAfter = 100001, .dropCount = 1, .contentAfterDrops = after, .noEtag = true, .noLastModified = true});
        const CliResult result = runCli({u"-q"_s, u"-n"_s, u"1"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(),
                                         m_server.url(u"/swap.bin"_s).toString()});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(fileContent(dir.filePath(u"swap.bin"_s)) == after);
    }

    void cappedWithRetryAfter_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::newRow("a second") << "1"_ba;
        // Longer than the whole download: only connections the server already admitted,
        // kept open, carry the refused ranges.
        QTest::newRow("twenty seconds") << "20"_ba;
    }

    // A server that allows 4 connections and names a time to come back: refused ranges wait
    // for a free connection, then go one by one; they are not all refused again together.
    void cappedWithRetryAfter()
    {
        QFETCH(QByteArray, retryAfter);
        QTemporaryDir dir;
        const QByteArray content = randomBytes(4 * 1048576, 29);
        const QString path = u"/cap4-%1.bin"_s.arg(QString::fromLatin1(retryAfter));
        m_server.addFile(path, content, {.throttle = 2 * 1048576, .maxActive = 4, .capRetryAfter = retryAfter});
        const int refusedBefore = m_server.refusedRequests();
        const int connectionsBefore = m_server.totalConnections();
        const CliResult result = runCli({u"-q"_s, u"-n"_s, u"16"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(),
                                         u"-o"_s, u"cap4.bin"_s, m_server.url(path).toString()});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(fileContent(dir.filePath(u"cap4.bin"_s)) == content);
        const int refused = m_server.refusedRequests() - refusedBefore;
        QVERIFY2(refused <= 16, qPrintable(QString::number(refused)));
        // Only the first wave is refused: every later request rides a connection the server
        // admitted (one more connection for the probe's HEAD).
        QVERIFY2(refused <= 16 - 4, qPrintable(QString::number(refused)));
        const int connections = m_server.totalConnections() - connectionsBefore;
        QVERIFY2(connections <= 16 + 1, qPrintable(QString::number(connections)));
    }

    void userFileAtProgressName_data()
    {
        QTest::addColumn<QString>("name");      // the file the link serves
        QTest::addColumn<QByteArray>("theirs"); // already in the folder as name + ".obl"
        QTest::addColumn<bool>("nameGiven");
        QTest::addColumn<QString>("savedAs"); // empty: refused
        const QByteArray model = randomBytes(5000, 11);
        // A finished download that its server had named this way; a multiple of 24 bytes.
        const QByteArray finished = randomBytes(48, 12);
        QTest::newRow("derived, the user's file") << u"model"_s << model << false << u"model (1)"_s;
        QTest::newRow("derived, a finished download") << u"x.bin"_s << finished << false << u"x (1).bin"_s;
        QTest::newRow("given, the user's file") << u"model"_s << model << true << QString();
        QTest::newRow("given, a finished download") << u"x.bin"_s << finished << true << QString();
    }

    // A file that only carries the progress file's name is never written, adopted or deleted.
    void userFileAtProgressName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, theirs);
        QFETCH(bool, nameGiven);
        QFETCH(QString, savedAs);
        QTemporaryDir dir;
        const QByteArray content = randomBytes(300000, 13);
        const QString path = u"/own/"_s + name;
        m_server.addFile(path, content);
        const QString theirPath = dir.filePath(name + u".obl"_s);
        QVERIFY(writeFile(theirPath, theirs));
        QStringList arguments{u"-q"_s, u"-n"_s, u"4"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path()};
        if (nameGiven)
            arguments << u"-o"_s << name;
        const CliResult result = runCli(arguments << m_server.url(path).toString());
        QCOMPARE(fileContent(theirPath), theirs);
        if (savedAs.isEmpty()) {
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(result.err.contains("is not a progress file of this download"), result.err.constData());
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name + u".obl"_s});
        } else {
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(fileContent(dir.filePath(savedAs)), content);
            QStringList files = QDir(dir.path()).entryList(QDir::Files);
            files.sort();
            QStringList expected{name + u".obl"_s, savedAs};
            expected.sort();
            QCOMPARE(files, expected);
        }
    }

    void codingNobodyAskedFor_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<bool>("headLength");
        QTest::addColumn<int>("exitCode");
        for (const QByteArray &coding : {QByteArray("gzip"), QByteArray("deflate"), QByteArray("br")}) {
            QTest::addRow("%s, size in HEAD", coding.constData()) << coding << true << 0;
            QTest::addRow("%s, no size in HEAD", coding.constData()) << coding << false << 0;
        }
        QTest::newRow("unknown coding") << QByteArray("zstd") << true << 1;
    }

    // A server that compresses every GET although none was offered: the file is the decoded
    // content, or the download fails; never the coded bytes under the file's name.
    void codingNobodyAskedFor()
    {
        QFETCH(QByteArray, coding);
        QFETCH(bool, headLength);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        QByteArray content;
        for (int i = 0; content.size() < 400000; ++i)
            content += "line " + QByteArray::number(i) + " of a text that compresses well\n";
        const QString path = u"/coded/%1-%2.txt"_s.arg(QString::fromLatin1(coding)).arg(headLength);
        m_server.addFile(path, content, {.omitContentLength = !headLength, .forceCoding = coding});
        const CliResult result = runCli(
            {u"-q"_s, u"-n"_s, u"4"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(), m_server.url(path).toString()});
        const QString data = dir.filePath(path.section(u'/', -1));
        QCOMPARE(result.exitCode, exitCode);
        if (exitCode == 0) {
            QVERIFY(fileContent(data) == content);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        } else {
            QVERIFY2(result.err.contains("cannot be decoded"), result.err.constData());
            QCOMPARE(QFileInfo(data).size(), 0);
        }
    }

    // HEAD says 0 bytes, GET has the file: the file, not an empty one.
    void headSaysEmpty()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(200000, 21);
        m_server.addFile(u"/zero.bin"_s, content, {.headSaysEmpty = true});
        const CliResult result = runCli(
            {u"-q"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(), m_server.url(u"/zero.bin"_s).toString()});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(fileContent(dir.filePath(u"zero.bin"_s)) == content);
    }

    // Answers of 64 KiB where whole ranges were asked for are progress, not failures: no
    // error, each answer followed at once by a request from where it ended.
    void shortPartialAnswers()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(3 * 1048576 + 5, 22);
        m_server.addFile(u"/short.bin"_s, content, {.partialMax = 65536});
        m_server.clearRequests();
        const CliResult result = runCli({u"-q"_s, u"-n"_s, u"4"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(),
                                         m_server.url(u"/short.bin"_s).toString()});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        QVERIFY(fileContent(dir.filePath(u"short.bin"_s)) == content);
        qsizetype gets = 0;
        for (const TestHttpServer::Request &request : m_server.requests(u"/short.bin"_s))
            gets += request.method == "GET";
        const qsizetype step = content.size() / 4;
        const auto pieces = [](qsizetype bytes) { return (bytes + 65535) / 65536; };
        QCOMPARE(gets, 3 * pieces(step) + pieces(content.size() - 3 * step));
    }

#ifdef Q_OS_UNIX
    // A file-size limit stands for a full disk: the download ends with the system's message
    // instead of retrying for ever.
    void fullDiskEnds()
    {
        QTemporaryDir dir;
        m_server.addFile(u"/big.bin"_s, randomBytes(2 * 1048576, 4));
        QProcess cli;
        cli.setChildProcessModifier([] {
            const rlimit limit{300000, 300000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        const CliResult result = runCli({u"-q"_s, u"-n"_s, u"4"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(),
                                         m_server.url(u"/big.bin"_s).toString()},
                                        &cli);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("OSError: cannot write") && result.err.contains("File too large"),
                 result.err.constData());
        QString why;
        QVERIFY2(claimsHold(dir.filePath(u"big.bin"_s), fileContent(dir.filePath(u"big.bin"_s)), &why),
                 qPrintable(why));
    }

#ifdef Q_OS_LINUX
    // A download that failed for good gives back the space it had taken ahead.
    void permanentFailureGivesSpaceBack()
    {
        QTemporaryDir dir;
        m_server.addFile(u"/gone.bin"_s, randomBytes(64 * 1048576, 26),
                         {.failCount = 1000, .failStatus = 410, .failMethod = "GET"});
        const CliResult result = runCli({u"-q"_s, u"-n"_s, u"2"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(),
                                         m_server.url(u"/gone.bin"_s).toString()});
        QCOMPARE(result.exitCode, 1);
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(u"gone.bin"_s)).constData(), &info), 0);
        QCOMPARE(info.st_size, 0);
        QVERIFY2(info.st_blocks * 512 < 1048576, qPrintable(QString::number(info.st_blocks)));
    }

    // A data sync that fails (the disk lost a write): the download ends, and the progress file
    // claims no more than its last copy before the failure.
    void failedSyncClaimsNothingMore()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(6 * 1048576, 23);
        m_server.addFile(u"/eio.bin"_s, content, {.throttle = 1500000});
        const QString record = dir.filePath(u"io.record"_s);
        QProcess cli;
        cli.setProcessEnvironment(recordingEnvironment(record, 2));
        QTemporaryDir downloads;
        const CliResult result = runToEnd(cli, orbalinCliPath,
                                          {u"-q"_s, u"-n"_s, u"4"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, downloads.path(),
                                           m_server.url(u"/eio.bin"_s).toString()});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("cannot sync"), result.err.constData());
        const QString data = QFileInfo(downloads.filePath(u"eio.bin"_s)).canonicalFilePath();
        const QList<IoEvent> events = readIoRecord(record);
        QByteArray lastGood;
        bool failed = false;
        for (const IoEvent &event : events) {
            if (event.path == data && event.kind == IoEvent::SyncEnd && event.error != 0)
                failed = true;
            else if (event.path == data + u".obl"_s && event.kind == IoEvent::Write) {
                QVERIFY2(!failed, "a progress copy was written after the failed sync");
                lastGood = event.bytes;
            }
        }
        QVERIFY(failed);
        QString error;
        const std::optional<progress_file::Snapshot> before = progress_file::decodeSnapshot(lastGood, &error);
        const std::optional<progress_file::Snapshot> after =
            progress_file::decodeSnapshot(fileContent(data + u".obl"_s), &error);
        QVERIFY(before && after);
        QCOMPARE(after->workers, before->workers);
        QString why;
        QVERIFY2(copiesFollowSyncs(events, data, &why), qPrintable(why));
    }
#endif

    // Killed at random moments, round after round: every time the progress file claims only
    // bytes the data file holds, and in the end the file is the server's, byte for byte.
    void crashAtRandomMoments()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(8 * 1048576 + 123, 6);
        m_server.addFile(u"/crash.bin"_s, content, {.throttle = 400000});
        const QStringList arguments{u"-q"_s,  u"-n"_s, u"8"_s,     u"--proxy"_s,
                                    u"Off"_s, u"-d"_s, dir.path(), m_server.url(u"/crash.bin"_s).toString()};
        const QString data = dir.filePath(u"crash.bin"_s);
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("random seed %u", seed);
        QRandomGenerator random(seed);
        bool done = false;
        QTemporaryDir recordDir;
        const QString record = recordDir.filePath(u"io.record"_s);
        for (int round = 0; round < 12 && !done; ++round) {
            QProcess cli;
            cli.setProcessEnvironment(recordingEnvironment(record));
            cli.start(orbalinCliPath, arguments);
            QVERIFY(cli.waitForStarted());
            done = cli.waitForFinished(int(random.bounded(50, 1500))); // done before the kill
            if (done)
                break;
            cli.kill();
            QVERIFY(cli.waitForFinished(30000));
            // A pair, or nothing: never a data file without its progress file before the end.
            QVERIFY(!QFile::exists(data) || QFile::exists(data + u".obl"_s));
            QString why;
            QVERIFY2(claimsHold(data, content, &why), qPrintable(u"round %1: "_s.arg(round) + why));
        }
        m_server.setOptions(u"/crash.bin"_s, {});
        if (!done)
            QCOMPARE(runCli(arguments).exitCode, 0);
        QVERIFY(fileContent(data) == content);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"crash.bin"_s});
#ifdef Q_OS_LINUX
        // What a kill cannot show: no progress copy claimed a byte before a sync covered it.
        QString why;
        int copies = 0;
        QVERIFY2(copiesFollowSyncs(readIoRecord(record), QFileInfo(data).canonicalFilePath(), &why, &copies),
                 qPrintable(why));
        QVERIFY(copies > 0);
#endif
    }
#endif

    // The digest is computed as the bytes are written: one range or many ranges, each type;
    // a file with another digest fails with one line that names both and stays where it is.
    void checksum_data()
    {
        QTest::addColumn<QString>("blocks");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("sized"); // the server tells the size
        const int size = 3 * 1048576 + 17;
        QTest::newRow("sha-256, one range")
            << u"1"_s << u"sha-256"_s << int(QCryptographicHash::Sha256) << true << size << true;
        QTest::newRow("sha-256, many ranges")
            << u"8"_s << u"sha-256"_s << int(QCryptographicHash::Sha256) << true << size << true;
        // Large enough for the connections to take it in pieces from the front.
        const int pieces = 20 * 1048576 + 3;
        QTest::newRow("sha-256, in pieces")
            << u"4"_s << u"sha-256"_s << int(QCryptographicHash::Sha256) << true << pieces << true;
        QTest::newRow("wrong sha-256, in pieces")
            << u"4"_s << u"sha-256"_s << int(QCryptographicHash::Sha256) << false << pieces << true;
        QTest::newRow("SHA-1, many ranges")
            << u"8"_s << u"SHA-1"_s << int(QCryptographicHash::Sha1) << true << size << true;
        QTest::newRow("sha-512, one range")
            << u"1"_s << u"sha-512"_s << int(QCryptographicHash::Sha512) << true << size << true;
        QTest::newRow("md5, many ranges") << u"8"_s << u"md5"_s << int(QCryptographicHash::Md5) << true << size << true;
        QTest::newRow("sha-256, no size")
            << u"8"_s << u"sha-256"_s << int(QCryptographicHash::Sha256) << true << size << false;
        QTest::newRow("sha-256, empty file")
            << u"8"_s << u"sha-256"_s << int(QCryptographicHash::Sha256) << true << 0 << true;
        QTest::newRow("wrong sha-256, one range")
            << u"1"_s << u"sha-256"_s << int(QCryptographicHash::Sha256) << false << size << true;
        QTest::newRow("wrong md5, many ranges")
            << u"8"_s << u"md5"_s << int(QCryptographicHash::Md5) << false << size << true;
        QTest::newRow("wrong sha-1, no size")
            << u"8"_s << u"sha-1"_s << int(QCryptographicHash::Sha1) << false << size << false;
    }
    void checksum()
    {
        QFETCH(QString, blocks);
        QFETCH(QString, type);
        QFETCH(int, algorithm);
        QFETCH(bool, right);
        QFETCH(int, size);
        QFETCH(bool, sized);
        QTemporaryDir dir;
        const QByteArray content = randomBytes(size, 31);
        m_server.addFile(u"/sum.bin"_s, content,
                         {.dropAfter = sized ? 700001 : -1, .dropCount = sized ? 2 : 0, .omitContentLength = !sized});
        const QByteArray actual = QCryptographicHash::hash(content, QCryptographicHash::Algorithm(algorithm));
        QByteArray expected = actual;
        if (!right)
            expected[0] = char(expected[0] ^ 1);
        const CliResult result = runCli({u"-q"_s, u"-n"_s, blocks, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(),
                                         u"--checksum"_s, type + u'=' + QString::fromLatin1(expected.toHex()),
                                         m_server.url(u"/sum.bin"_s).toString()});
        QVERIFY(fileContent(dir.filePath(u"sum.bin"_s)) == content);
        if (right) {
            QCOMPARE(result.exitCode, 0);
            QVERIFY(!QFile::exists(dir.filePath(u"sum.bin.obl"_s)));
        } else {
            QCOMPARE(result.exitCode, 1);
            // The last line, after the one of a retry that a cut caused.
            const QList<QByteArray> lines = result.err.trimmed().split('\n');
            QCOMPARE(result.err.count("ChecksumMismatch"), 1);
            QCOMPARE(lines.last(), "orbalin-cli: ChecksumMismatch: " + type.toLower().toLatin1() + " expected "
                                       + expected.toHex() + ", got " + actual.toHex());
        }
    }

    // A value that is not TYPE=HEX of the type's length is a usage error: nothing is fetched.
    void malformedChecksum_data()
    {
        QTest::addColumn<QString>("value");
        const QString hex64 = QString(64, u'a');
        QTest::newRow("short") << u"sha-256=abc"_s;
        QTest::newRow("long") << u"md5="_s + hex64;
        QTest::newRow("no hyphen") << u"sha256="_s + hex64;
        QTest::newRow("unknown type") << u"crc32=deadbeef"_s;
        QTest::newRow("not hex") << u"sha-256="_s + QString(63, u'a') + u'g';
        QTest::newRow("no value") << u"sha-256"_s;
        QTest::newRow("empty") << QString();
    }
    void malformedChecksum()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        m_server.addFile(u"/bad-sum.bin"_s, randomBytes(1000, 32));
        m_server.clearRequests();
        const CliResult result = runCli({u"-q"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(), u"--checksum"_s, value,
                                         m_server.url(u"/bad-sum.bin"_s).toString()});
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.startsWith("orbalin-cli: --checksum must be"), result.err.constData());
        QVERIFY(m_server.requests(u"/bad-sum.bin"_s).isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // A resumed download hashes again what was written before, and its digest is the file's.
    void resumedChecksum()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(800000, 33);
        m_server.addFile(u"/again.bin"_s, content);
        QByteArray partial = content.left(600000);
        partial.replace(300000, 100000, QByteArray(100000, '\0')); // bytes the progress does not claim
        QVERIFY(writeFile(dir.filePath(u"again.bin"_s), partial));
        QByteArray records;
        progress_file::appendRecord(records, {0, 300000, 399999});
        progress_file::appendRecord(records, {400000, 600000, 799999});
        QVERIFY(writeFile(dir.filePath(u"again.bin.obl"_s), records));
        const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        const CliResult result = runCli({u"-q"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(), u"-o"_s, u"again.bin"_s,
                                         u"--checksum"_s, u"sha-256="_s + QString::fromLatin1(digest),
                                         m_server.url(u"/again.bin"_s).toString()});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(fileContent(dir.filePath(u"again.bin"_s)) == content);
        QVERIFY(!QFile::exists(dir.filePath(u"again.bin.obl"_s)));
    }

#ifdef Q_OS_LINUX
    // One range is hashed as it is written and the file is never read; with many ranges the
    // bytes written ahead are read back, each byte at most once.
    void checksumReadsBack_data()
    {
        QTest::addColumn<QString>("blocks");
        QTest::addColumn<int>("size");
        QTest::newRow("one range") << u"1"_s << 4 * 1048576 + 5;
        QTest::newRow("many ranges") << u"8"_s << 4 * 1048576 + 5;
        QTest::newRow("in pieces") << u"4"_s << 12 * 1048576 + 5;
    }
    void checksumReadsBack()
    {
        QFETCH(QString, blocks);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QByteArray content = randomBytes(size, 34);
        // Ranges served side by side, so that many of them are written ahead of the first.
        m_server.addFile(u"/read.bin"_s, content, {.throttle = 2000000, .dropAfter = 1000001, .dropCount = 1});
        const QString record = dir.filePath(u"io.record"_s);
        QProcess cli;
        cli.setProcessEnvironment(recordingEnvironment(record));
        QTemporaryDir downloads;
        const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        const CliResult result = runToEnd(cli, orbalinCliPath,
                                          {u"-q"_s, u"-n"_s, blocks, u"--proxy"_s, u"Off"_s, u"-d"_s, downloads.path(),
                                           u"--checksum"_s, u"sha-256="_s + QString::fromLatin1(digest),
                                           m_server.url(u"/read.bin"_s).toString()});
        QCOMPARE(result.exitCode, 0);
        const QString data = QFileInfo(downloads.filePath(u"read.bin"_s)).canonicalFilePath();
        QList<std::pair<quint64, quint64>> reads;
        int writes = 0;
        for (const IoEvent &event : readIoRecord(record)) {
            if (event.path != data)
                continue;
            if (event.kind == IoEvent::Read)
                reads.append({event.offset, event.offset + event.length});
            else if (event.kind == IoEvent::Write)
                ++writes;
        }
        QVERIFY(writes > 0);
        if (blocks == u"1"_s) {
            QVERIFY(reads.isEmpty());
            return;
        }
        QVERIFY(!reads.isEmpty());
        std::sort(reads.begin(), reads.end());
        for (qsizetype i = 1; i < reads.size(); ++i)
            QVERIFY(reads[i].first >= reads[i - 1].second);
        QVERIFY(reads.last().second <= quint64(content.size()));
    }
#endif

    // NO_PROXY and the like never send a chosen proxy's requests direct.
    void environmentKeepsItsHandsOff()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(5000, 7);
        m_server.addFile(u"/via.bin"_s, content);
        QProcess cli;
        QProcessEnvironment env = programEnvironment(QDir::tempPath());
        env.insert(u"NO_PROXY"_s, u"*"_s);
        env.insert(u"no_proxy"_s, u"*"_s);
        cli.setProcessEnvironment(env);
        cli.start(orbalinCliPath, {u"-q"_s, u"--proxy"_s, u"http://127.0.0.1:%1"_s.arg(m_server.port()), u"-d"_s,
                                   dir.path(), u"http://127.0.0.1:9/via.bin"_s});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(fileContent(dir.filePath(u"via.bin"_s)), content);
        for (const TestHttpServer::Request &request : m_server.requests(u"/via.bin"_s))
            QVERIFY(request.target.startsWith("http://127.0.0.1:9/"));
    }
};

QTEST_GUILESS_MAIN(TestCliDownload)
#include "test_cli_download.moc"
