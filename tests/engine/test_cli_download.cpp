#include "cli_run.h"
#include "progress_claims.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;


class TestCliDownload : public QObject
{
    Q_OBJECT

private:
    TestHttpServer m_server;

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
        const CliResult result = runCli({u"-q"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(), m_server.url(u"/t.bin"_s).toString()});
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
        QVERIFY2(claimsHold(dir.filePath(u"big.bin"_s), fileContent(dir.filePath(u"big.bin"_s)), &why), qPrintable(why));
    }

    // Killed at random moments, round after round: every time the progress file claims only
    // bytes the data file holds, and in the end the file is the server's, byte for byte.
    void crashAtRandomMoments()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(8 * 1048576 + 123, 6);
        m_server.addFile(u"/crash.bin"_s, content, {.throttle = 400000});
        const QStringList arguments{u"-q"_s, u"-n"_s, u"8"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path(),
                                    m_server.url(u"/crash.bin"_s).toString()};
        const QString data = dir.filePath(u"crash.bin"_s);
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("random seed %u", seed);
        QRandomGenerator random(seed);
        bool done = false;
        for (int round = 0; round < 12 && !done; ++round) {
            QProcess cli;
            cli.setProcessEnvironment(programEnvironment(QDir::tempPath()));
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
        cli.start(orbalinCliPath, {u"-q"_s, u"--proxy"_s, u"http://127.0.0.1:%1"_s.arg(m_server.port()), u"-d"_s, dir.path(),
                            u"http://127.0.0.1:9/via.bin"_s});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(fileContent(dir.filePath(u"via.bin"_s)), content);
        for (const TestHttpServer::Request &request : m_server.requests(u"/via.bin"_s))
            QVERIFY(request.target.startsWith("http://127.0.0.1:9/"));
    }
};

QTEST_GUILESS_MAIN(TestCliDownload)
#include "test_cli_download.moc"
