/*
 * Runs downloads against a local nginx and checks the results by MD5, both through a DownloadTask
 * inside the test process and through the command-line program as a child process. initTestCase
 * must succeed first: it writes a 4 MiB file, records its checksum, picks two ports, makes
 * certificates and starts nginx, and the tests then share that server, its URLs and the checksum.
 * Tests that fetch something do so into a temporary folder of their own, so partial files and
 * progress files do not leak between them. The command-line tests judge exit code, stdout, stderr
 * and the files left behind. cleanupTestCase stops the server.
 */
#include "cli_run.h"
#include "core/logging/logger.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/readable_size.h"
#include "engine/transfer/download_task.h"
#include "progress_claims.h"
#include "queued_spy.h"
#include "test_helpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Only this absolute path is looked at; if nothing exists there, initTestCase skips the whole
// suite rather than failing it.
const QString nginxPath = u"/usr/sbin/nginx"_s;

// Returns the digest as 32 hex characters, or an empty array if the file cannot be opened. A
// missing download therefore shows up as a checksum mismatch in the QCOMPARE calls, with no
// separate existence check.
QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Passing the device makes the hash read it to the end, so the file never has to be held in
    // memory whole.
    hash.addData(&file);
    return hash.result().toHex();
}

// Listening on port 0 lets the system choose an unused port. The probe socket closes when the
// function returns, which leaves the port free for nginx to bind. A result of 0 means that
// listening failed.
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
    // Holds everything nginx needs: data, temporary files, certificates, configuration, log and
    // pid file.
    QTemporaryDir m_root;
    // Declared after m_root, so it is destroyed first: the process is gone before the folder it
    // serves from is deleted.
    QProcess m_nginx;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    // Reference checksum of data/file.bin, set once in initTestCase. The /slow/ and /flaky/
    // locations and the TLS server serve the same file, so it holds for them too.
    QByteArray m_md5;

    QString url(const QString &path) const { return u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path); }
    QString tlsUrl(const QString &path) const { return u"https://127.0.0.1:%1%2"_s.arg(m_tlsPort).arg(path); }
    QString caPath() const { return QDir(m_root.path()).filePath(u"tls/ca.pem"_s); }

    // The environment is a parameter so that a test can add or remove variables for the child
    // process alone, without touching its own.
    CliResult runCli(const QStringList &arguments,
                     const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess cli;
        cli.setProcessEnvironment(env);
        return runToEnd(cli, orbalinCliPath, arguments);
    }

    // A CA of the test's own and a certificate for 127.0.0.1 that it signed.
    static bool makeCertificates(const QString &folder)
    {
        // Runs one openssl command inside the folder, which is why the file names below are
        // relative. It gives false if the program cannot start, takes over 30 seconds, crashes or
        // exits with a non-zero code.
        const auto openssl = [&](const QStringList &arguments) {
            QProcess process;
            process.setWorkingDirectory(folder);
            process.start(u"openssl"_s, arguments);
            return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                   && process.exitCode() == 0;
        };
        // The && chain fixes the order, as each step reads files of earlier ones: first the
        // self-signed CA, then the server's key and signing request, then the certificate the CA
        // signs. The address goes into subjectAltName through ext.cnf because clients match an IP
        // address against that field. With -nodes the keys have no passphrase, so nginx can start
        // unattended.
        return QDir().mkpath(folder) && writeFile(QDir(folder).filePath(u"ext.cnf"_s), "subjectAltName=IP:127.0.0.1\n")
               && openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                           u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                           u"/CN=Orbalin test CA"_s, u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s})
               && openssl({u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                           u"-nodes"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-keyout"_s, u"server.key"_s, u"-out"_s,
                           u"server.csr"_s})
               && openssl({u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s,
                           u"ca.key"_s, u"-CAcreateserial"_s, u"-days"_s, u"2"_s, u"-extfile"_s, u"ext.cnf"_s,
                           u"-out"_s, u"server.pem"_s});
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
        // QTemporaryDir creates its folder for the owner only, so the root has to be opened up as
        // well as data; a closed parent would block access to the file below it.
        QVERIFY(QFile::setPermissions(m_root.path(), readable)
                && QFile::setPermissions(root.filePath(u"data"_s), readable));
        QFile data(root.filePath(u"data/file.bin"_s));
        QVERIFY(data.open(QIODevice::WriteOnly));
        QByteArray block(65536, Qt::Uninitialized);
        // A fixed seed gives the same bytes on every run. The state carries on from block to
        // block, so blocks differ and data written at the wrong offset changes the MD5. The
        // multiplication wraps at 32 bits, and the top byte is used: the first state is 87628868,
        // which gives the byte 5.
        quint32 state = 12345;
        for (int i = 0; i < 64; ++i) { // 4 MiB and a few bytes: the ranges are not all equal
            for (char &c : block) {
                state = state * 1664525u + 1013904223u;
                c = char(state >> 24);
            }
            data.write(block);
        }
        // The size becomes 64 * 65536 + 5 = 4194309 bytes. Split 16 ways that is 262144 bytes each
        // with 5 left over, so the split has to deal with a remainder.
        data.write("tail!");
        // Closing flushes buffered bytes to disk; md5Of opens the file separately and would
        // otherwise miss them.
        data.close();
        m_md5 = md5Of(data.fileName());

        m_port = freePort();
        QVERIFY(m_port != 0);
        m_tlsPort = freePort();
        // The first port is already released when the second is picked, so the system could hand
        // out the same one twice.
        QVERIFY(m_tlsPort != 0 && m_tlsPort != m_port);
        QVERIFY(makeCertificates(root.filePath(u"tls"_s)));
        const QString rootPath = m_root.path();
        // %1 is the root folder, %2 the plain port and %3 the TLS port. The temp paths keep nginx
        // out of its system-wide folders, which an ordinary user may not be able to write. /slow/
        // limits each response to 100k per second, so a download lasts long enough to be
        // interrupted. /flaky/ answers 503 to any request with a Range header and serves the file
        // normally without one.
        const QString config = u"worker_processes 1;\n"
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
                               "  server {\n"
                               "    listen 127.0.0.1:%3 ssl;\n"
                               "    root %1/data;\n"
                               "    ssl_certificate %1/tls/server.pem; ssl_certificate_key %1/tls/server.key;\n"
                               "  }\n"
                               "}\n"_s.arg(rootPath)
                                   .arg(m_port)
                                   .arg(m_tlsPort);
        QFile conf(root.filePath(u"nginx.conf"_s));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(config.toUtf8());
        conf.close();
        m_nginx.setProcessChannelMode(QProcess::ForwardedChannels);
        // With "daemon off" nginx stays in the foreground as the direct child of m_nginx.
        // Otherwise the started process would exit at once, and cleanupTestCase would have nothing
        // to terminate.
        m_nginx.start(nginxPath, {u"-c"_s, conf.fileName(), u"-p"_s, rootPath, u"-e"_s, rootPath + u"/error.log"_s,
                                  u"-g"_s, u"daemon off;"_s});
        QVERIFY(m_nginx.waitForStarted());
        // waitForStarted only tells that the process was launched, not that it listens yet. The
        // lambda is called anew on each try, with a fresh socket, until a connection succeeds or
        // 10 seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, m_port);
                return socket.waitForConnected(200);
            }(),
            10000);

        // Affects only this process, thus the DownloadTask test; the command-line program runs on
        // its own.
        spdlog::set_level(spdlog::level::warn);
    }

    void cleanupTestCase()
    {
        // Also covers an nginx that was never started, for instance after the skip in
        // initTestCase. terminate() asks for an orderly exit, and kill() follows only if that
        // takes more than 5 seconds.
        if (m_nginx.state() != QProcess::NotRunning) {
            m_nginx.terminate();
            if (!m_nginx.waitForFinished(5000))
                m_nginx.kill();
        }
    }

    void downloadTaskSixteenRanges()
    {
        QTemporaryDir dir;
        DownloadTask task(DownloadOptions{.url = url(u"/file.bin"_s), .folder = dir.path(), .connections = 16});
        // Both spies are connected before start(), so no early signal is lost.
        QueuedSpy finished(&task, &DownloadTask::taskFinished);
        QueuedSpy info(&task, &DownloadTask::rangeProgressChanged);
        task.start();
        QVERIFY(finished.waitFor(1, 30000));
        // The signal can arrive while the task is still winding down, so its end is awaited before
        // its results and files are inspected.
        QVERIFY(task.wait(5000));
        QCOMPARE(task.fileName(), u"file.bin"_s);
        QCOMPARE(md5Of(dir.filePath(u"file.bin"_s)), m_md5);
        // The .obl file holds the progress of an unfinished download, so none may remain beside a
        // complete one.
        QVERIFY(!QFile::exists(dir.filePath(u"file.bin.obl"_s)));
        QCOMPARE(info.last().first().value<RangeProgressList>().size(), 16);
    }

    void cliQuietDownload()
    {
        QTemporaryDir dir;
        // The folder "sub" does not exist beforehand, so this also checks that the program creates
        // the target folder. The -o name replaces the one from the URL.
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
        // Without -q, stdout carries nothing but the path of the finished file, while progress
        // goes to stderr. A script can therefore capture the path directly.
        QCOMPARE(result.out.trimmed(), QDir(dir.path()).filePath(u"file.bin"_s).toLocal8Bit());
        QVERIFY(result.err.contains("ranges"));
        QCOMPARE(md5Of(dir.filePath(u"file.bin"_s)), m_md5);
    }

    void cliTrustsPrivateCa_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("--cacert") << u"option"_s << 0;
        QTest::newRow("SSL_CERT_FILE") << u"environment"_s << 0;
        // Verification stays on: the system's roots do not know the test's CA.
        QTest::newRow("not trusted") << QString() << 1;
    }

    // A server whose certificate a private CA signed: trusted when told so, refused otherwise.
    void cliTrustsPrivateCa()
    {
        QFETCH(QString, how);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        QStringList arguments{u"-q"_s, u"-n"_s, u"8"_s, u"--proxy"_s, u"Off"_s, u"-d"_s, dir.path()};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Variables set on the machine running the test must not decide the outcome: only the row
        // under test may name a CA.
        env.remove(u"SSL_CERT_FILE"_s);
        env.remove(u"SSL_CERT_DIR"_s);
        if (how == u"option"_s)
            arguments << u"--cacert"_s << caPath();
        else if (how == u"environment"_s)
            env.insert(u"SSL_CERT_FILE"_s, caPath());
        const CliResult result = runCli(arguments << tlsUrl(u"/file.bin"_s), env);
        QCOMPARE(result.exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(md5Of(dir.filePath(u"file.bin"_s)), m_md5);
        } else {
            // The refusal must be about the certificate; an exit code of 1 alone could also come
            // from some other failed transfer.
            QVERIFY2(result.err.contains("certificate"), result.err.constData());
            QVERIFY(!QFile::exists(dir.filePath(u"file.bin"_s)));
        }
    }

    void cliRefuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        // Stands in wherever a row needs a well-formed URL. These rows expect a refusal of the
        // command line itself, exit code 2, whereas a failure while talking to the server gives 1.
        const QString good = u"http://127.0.0.1:1/x"_s;
        QTest::newRow("no url") << QStringList{} << 2 << QByteArray("URL");
        QTest::newRow("two urls") << QStringList{good, good} << 2 << QByteArray("URL");
        // Together with the next row this checks both ends of the accepted range, from just
        // outside: 0 and 257.
        QTest::newRow("blocks 0") << QStringList{u"-n"_s, u"0"_s, good} << 2 << QByteArray("--blocks");
        QTest::newRow("blocks 257") << QStringList{u"--blocks"_s, u"257"_s, good} << 2 << QByteArray("--blocks");
        QTest::newRow("reassign 0") << QStringList{u"--reassign-mib"_s, u"0"_s, good} << 2
                                    << QByteArray("--reassign-mib");
        QTest::newRow("bad proxy") << QStringList{u"--proxy"_s, u"proxy.example:1"_s, good} << 2
                                   << QByteArray("--proxy");
        QTest::newRow("bad rate") << QStringList{u"--limit-rate"_s, u"5T"_s, good} << 2 << QByteArray("--limit-rate");
        QTest::newRow("folder in name") << QStringList{u"-o"_s, u"../x.bin"_s, good} << 2 << QByteArray("--output");
        QTest::newRow("missing CA file") << QStringList{u"--cacert"_s, u"/nonexistent/ca.pem"_s, good} << 2
                                         << QByteArray("--cacert");
        QTest::newRow("ftp") << QStringList{u"ftp://127.0.0.1/x"_s} << 2 << QByteArray("http");
        QTest::newRow("unknown option") << QStringList{u"--fast"_s, good} << 2 << QByteArray("fast");
        // "404" is a marker, not a URL: cliRefuses replaces it with the address of a file nginx
        // does not have.
        QTest::newRow("probe fails") << QStringList{u"--proxy"_s, u"Off"_s, u"-q"_s, u"404"_s} << 1
                                     << QByteArray("404");
    }

    void cliRefuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        // The "no url" row has an empty list, on which last() must not be called.
        if (!arguments.isEmpty() && arguments.last() == u"404"_s)
            arguments.last() = url(u"/missing.bin"_s);
        const CliResult result = runCli(QStringList{u"-d"_s, dir.path()} + arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(message), result.err.constData());
        // Exactly one line on stderr: a clear message, without usage text or further log output
        // after it.
        QCOMPARE(result.err.count('\n'), 1);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void cliHelp()
    {
        const CliResult result = runCli({u"--help"_s});
        QCOMPARE(result.exitCode, 0);
        // "130" is no option but the exit code after SIGINT, which the help has to mention as
        // well.
        for (const char *option :
             {"--dir", "--blocks", "--output", "--proxy", "--reassign-mib", "--max-tries", "--quiet", "130"})
            QVERIFY2(result.out.contains(option), option);
    }

    void cliTriesExhausted()
    {
        QTemporaryDir dir;
        // A single try per range leaves no room for retries, so the 503 from /flaky/ ends the
        // download and must be named in the message.
        const CliResult result = runCli({u"-d"_s, dir.path(), u"-n"_s, u"2"_s, u"--max-tries"_s, u"1"_s, u"-q"_s,
                                         u"--proxy"_s, u"Off"_s, url(u"/flaky/file.bin"_s)});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("503"), result.err.constData());
    }

    void cliSignalStopsAndResumes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        // The exit codes follow the shell convention of 128 plus the signal number: 128 + 2 = 130
        // and 128 + 15 = 143.
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }

    void cliSignalStopsAndResumes()
    {
#ifdef Q_OS_UNIX
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        // Sixteen ranges of about 256 KiB at 100k per second take roughly 2.6 seconds, which
        // leaves time for the signal to arrive mid-transfer.
        const QStringList arguments{u"-d"_s, dir.path(),   u"-n"_s,  u"16"_s,
                                    u"-q"_s, u"--proxy"_s, u"Off"_s, url(u"/slow/file.bin"_s)};
        QProcess cli;
        cli.start(orbalinCliPath, arguments);
        QVERIFY(cli.waitForStarted());
        // A missing file counts as size 0, so this waits until the download has created its
        // target. A signal sent sooner could leave nothing to resume.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dir.filePath(u"file.bin"_s)).size() > 0, 30000);
        ::kill(pid_t(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), exitCode);
        QVERIFY(QFile::exists(dir.filePath(u"file.bin"_s)));
        // The progress up to the signal was saved, claiming only bytes that are there.
        QString error;
        const std::optional<QList<ByteRange>> stored =
            progress_file::decode(fileContent(dir.filePath(u"file.bin.obl"_s)), &error);
        // One stored entry per connection is expected, matching -n 16. An undecodable or absent
        // progress file fails here, before the claims are compared with the data.
        QVERIFY(stored && stored->size() == 16);
        QString why;
        QVERIFY2(claimsHold(dir.filePath(u"file.bin"_s), fileContent(QDir(m_root.path()).filePath(u"data/file.bin"_s)),
                            &why),
                 qPrintable(why));
        // The same command picks up where it stopped.
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(md5Of(dir.filePath(u"file.bin"_s)), m_md5);
        // file.bin must be the only file left, which shows that the resumed run removed the
        // progress file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"file.bin"_s});
#else
        QSKIP("POSIX signals");
#endif
    }
};

// The guiless variant creates a QCoreApplication, so no display is needed. The .moc include below
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestNginxDownload)
#include "test_nginx_download.moc"
