#include "app/common/config.h"
#include "app/common/download_task.h"
#include "app/common/logger.h"
#include "app/common/methods.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "queued_spy.h"
#include "cli_run.h"
#include "progress_claims.h"
#include "test_helpers.h"

using namespace Qt::StringLiterals;

namespace {

const QString nginxPath = u"/usr/sbin/nginx"_s;

QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex();
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}


} // namespace

// A real nginx, started by the test on a free loopback port with its own configuration.
class TestNginxDownload : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QProcess m_nginx;
    quint16 m_port = 0;
    QByteArray m_md5;

    QString url(const QString &path) const { return u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path); }

    CliResult runCli(const QStringList &arguments)
    {
        QProcess cli;
        return runToEnd(cli, orbalinCliPath, arguments);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFile::exists(nginxPath))
            QSKIP("nginx is not installed");
        QVERIFY(QFile::exists(orbalinCliPath));
        QVERIFY(m_root.isValid());
        const QDir root(m_root.path());
        QVERIFY(root.mkpath(u"data"_s) && root.mkpath(u"tmp"_s));
        // nginx started as root serves as an unprivileged user, which must reach the files.
        const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(m_root.path(), readable) && QFile::setPermissions(root.filePath(u"data"_s), readable));
        QFile data(root.filePath(u"data/file.bin"_s));
        QVERIFY(data.open(QIODevice::WriteOnly));
        QByteArray block(65536, Qt::Uninitialized);
        quint32 state = 12345;
        for (int i = 0; i < 64; ++i) { // 4 MiB and a few bytes: the ranges are not all equal
            for (char &c : block) {
                state = state * 1664525u + 1013904223u;
                c = char(state >> 24);
            }
            data.write(block);
        }
        data.write("tail!");
        data.close();
        m_md5 = md5Of(data.fileName());

        m_port = freePort();
        QVERIFY(m_port != 0);
        const QString rootPath = m_root.path();
        const QString config =
            u"worker_processes 1;\n"
            "pid %1/nginx.pid;\n"
            "error_log %1/error.log warn;\n"
            "events { worker_connections 512; }\n"
            "http {\n"
            "  access_log off; sendfile on; default_type application/octet-stream; types { }\n"
            "  client_body_temp_path %1/tmp; proxy_temp_path %1/tmp; fastcgi_temp_path %1/tmp;\n"
            "  uwsgi_temp_path %1/tmp; scgi_temp_path %1/tmp;\n"
            "  server {\n"
            "    listen 127.0.0.1:%2;\n"
            "    root %1/data;\n"
            "    location /slow/ { alias %1/data/; limit_rate 100k; }\n"
            "    location /flaky/ { alias %1/data/; if ($http_range) { return 503; } }\n"
            "  }\n"
            "}\n"_s.arg(rootPath)
                .arg(m_port);
        QFile conf(root.filePath(u"nginx.conf"_s));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(config.toUtf8());
        conf.close();
        m_nginx.setProcessChannelMode(QProcess::ForwardedChannels);
        m_nginx.start(nginxPath, {u"-c"_s, conf.fileName(), u"-p"_s, rootPath, u"-e"_s, rootPath + u"/error.log"_s,
                                  u"-g"_s, u"daemon off;"_s});
        QVERIFY(m_nginx.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, m_port);
                return socket.waitForConnected(200);
            }(),
            10000);

        cfg.set(cfg.proxyServer, u"Off"_s, false);
        spdlog::set_level(spdlog::level::warn);
    }

    void cleanupTestCase()
    {
        if (m_nginx.state() != QProcess::NotRunning) {
            m_nginx.terminate();
            if (!m_nginx.waitForFinished(5000))
                m_nginx.kill();
        }
    }

    void downloadTaskSixteenRanges()
    {
        QTemporaryDir dir;
        DownloadTask task(url(u"/file.bin"_s), 16, dir.path());
        QueuedSpy finished(&task, &DownloadTask::taskFinished);
        QueuedSpy info(&task, &DownloadTask::workerInfoChange);
        task.start();
        QVERIFY(finished.waitFor(1, 30000));
        QVERIFY(task.wait(5000));
        QCOMPARE(task.fileName(), u"file.bin"_s);
        QCOMPARE(md5Of(dir.filePath(u"file.bin"_s)), m_md5);
        QVERIFY(!QFile::exists(dir.filePath(u"file.bin.obl"_s)));
        QCOMPARE(info.last().first().value<WorkerInfoList>().size(), 16);
    }

    void cliQuietDownload()
    {
        QTemporaryDir dir;
        const CliResult result = runCli({u"-n"_s, u"16"_s, u"-o"_s, u"named.bin"_s, u"-d"_s, dir.filePath(u"sub"_s),
                                         u"-q"_s, u"--proxy"_s, u"Off"_s, url(u"/file.bin"_s)});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(md5Of(dir.filePath(u"sub/named.bin"_s)), m_md5);
        QVERIFY(!QFile::exists(dir.filePath(u"sub/named.bin.obl"_s)));
    }

    void cliProgressWithoutTerminal()
    {
        QTemporaryDir dir;
        const CliResult result = runCli({u"-d"_s, dir.path(), u"--proxy"_s, u"Off"_s, url(u"/file.bin"_s)});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out.trimmed(), QDir(dir.path()).filePath(u"file.bin"_s).toLocal8Bit());
        QVERIFY(result.err.contains("ranges"));
        QCOMPARE(md5Of(dir.filePath(u"file.bin"_s)), m_md5);
    }

    void cliRefuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        const QString good = u"http://127.0.0.1:1/x"_s;
        QTest::newRow("no url") << QStringList{} << 2 << QByteArray("URL");
        QTest::newRow("two urls") << QStringList{good, good} << 2 << QByteArray("URL");
        QTest::newRow("blocks 0") << QStringList{u"-n"_s, u"0"_s, good} << 2 << QByteArray("--blocks");
        QTest::newRow("blocks 257") << QStringList{u"--blocks"_s, u"257"_s, good} << 2 << QByteArray("--blocks");
        QTest::newRow("reassign 0") << QStringList{u"--reassign-mib"_s, u"0"_s, good} << 2 << QByteArray("--reassign-mib");
        QTest::newRow("bad proxy") << QStringList{u"--proxy"_s, u"proxy.example:1"_s, good} << 2 << QByteArray("--proxy");
        QTest::newRow("bad rate") << QStringList{u"--limit-rate"_s, u"5T"_s, good} << 2 << QByteArray("--limit-rate");
        QTest::newRow("folder in name") << QStringList{u"-o"_s, u"../x.bin"_s, good} << 2 << QByteArray("--output");
        QTest::newRow("ftp") << QStringList{u"ftp://127.0.0.1/x"_s} << 2 << QByteArray("http");
        QTest::newRow("unknown option") << QStringList{u"--fast"_s, good} << 2 << QByteArray("fast");
        QTest::newRow("probe fails") << QStringList{u"--proxy"_s, u"Off"_s, u"-q"_s, u"404"_s} << 1 << QByteArray("404");
    }

    void cliRefuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        if (!arguments.isEmpty() && arguments.last() == u"404"_s)
            arguments.last() = url(u"/missing.bin"_s);
        const CliResult result = runCli(QStringList{u"-d"_s, dir.path()} + arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(message), result.err.constData());
        QCOMPARE(result.err.count('\n'), 1);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void cliHelp()
    {
        const CliResult result = runCli({u"--help"_s});
        QCOMPARE(result.exitCode, 0);
        for (const char *option : {"--dir", "--blocks", "--output", "--proxy", "--reassign-mib", "--max-tries", "--quiet", "130"})
            QVERIFY2(result.out.contains(option), option);
    }

    void cliTriesExhausted()
    {
        QTemporaryDir dir;
        const CliResult result = runCli({u"-d"_s, dir.path(), u"-n"_s, u"2"_s, u"--max-tries"_s, u"1"_s, u"-q"_s,
                                         u"--proxy"_s, u"Off"_s, url(u"/flaky/file.bin"_s)});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("503"), result.err.constData());
    }

    void cliSignalStopsAndResumes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }

    void cliSignalStopsAndResumes()
    {
#ifdef Q_OS_UNIX
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QStringList arguments{u"-d"_s, dir.path(), u"-n"_s, u"16"_s, u"-q"_s, u"--proxy"_s, u"Off"_s,
                                    url(u"/slow/file.bin"_s)};
        QProcess cli;
        cli.start(orbalinCliPath, arguments);
        QVERIFY(cli.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dir.filePath(u"file.bin"_s)).size() > 0, 30000);
        ::kill(pid_t(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), exitCode);
        QVERIFY(QFile::exists(dir.filePath(u"file.bin"_s)));
        // The progress up to the signal was saved, claiming only bytes that are there.
        QString error;
        const std::optional<QList<DownloadWorker>> stored =
            progress_file::decode(fileContent(dir.filePath(u"file.bin.obl"_s)), &error);
        QVERIFY(stored && stored->size() == 16);
        QString why;
        QVERIFY2(claimsHold(dir.filePath(u"file.bin"_s), fileContent(QDir(m_root.path()).filePath(u"data/file.bin"_s)), &why),
                 qPrintable(why));
        // The same command picks up where it stopped.
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(md5Of(dir.filePath(u"file.bin"_s)), m_md5);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"file.bin"_s});
#else
        QSKIP("POSIX signals");
#endif
    }
};

QTEST_GUILESS_MAIN(TestNginxDownload)
#include "test_nginx_download.moc"
