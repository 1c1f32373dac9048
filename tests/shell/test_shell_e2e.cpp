#include "app/common/task_record.h"
#include "app/common/task_record_file.h"
#include "test_http_server.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString statusOf(const QString &recordPath, const QString &url)
{
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (const std::optional<TaskRecord> record = TaskRecord::fromLine(QString::fromUtf8(line).trimmed()))
            if (record->url == url)
                return record->status;
    }
    return {};
}

} // namespace

// The real program, started in a folder of its own, rebuilds its tasks from the record
// file: the working one downloads from a local server and its record turns "finished".
class TestShellEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restoredWorkingTaskFinishes()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (char &byte : data)
            byte = char(generator.bounded(256));
        server.addFile(u"/working.bin"_s, data, {.throttle = 4 * 1024 * 1024});
        server.addFile(u"/paused.bin"_s, QByteArray(100, 'p'));
        server.addFile(u"/finished.bin"_s, QByteArray(100, 'f'));

        QTemporaryDir folder, tmp, downloads;
        const QString recordPath = folder.filePath(u"Orbalin 记录文件"_s);
        TaskRecordFile records(recordPath);
        const QString working = server.url(u"/working.bin"_s).toString();
        const QString paused = server.url(u"/paused.bin"_s).toString();
        const QString finished = server.url(u"/finished.bin"_s).toString();
        QVERIFY(records.append({working, u"working.bin"_s, downloads.path(), 8, u"working"_s}));
        QVERIFY(records.append({paused, u"paused.bin"_s, downloads.path(), 8, u"paused"_s}));
        QVERIFY(records.append({finished, u"finished.bin"_s, downloads.path(), 8, u"finished"_s}));

        // No update check: it would reach out to the network.
        QFile config(folder.filePath(u"Orbalin 配置文件.json"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"Software": {"CheckUpdateAtStartUp": false}})");
        config.close();

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TMPDIR"_s, tmp.path());
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.remove(u"QT_SCALE_FACTOR"_s);
        env.remove(u"QT_ENABLE_HIGHDPI_SCALING"_s);
        env.remove(u"http_proxy"_s);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.path());
        process.setProgram(QStringLiteral(ORBALIN_EXECUTABLE));
        process.setArguments({u"--debug"_s});
        process.start();
        QVERIFY(process.waitForStarted(10000));

        QTRY_COMPARE_WITH_TIMEOUT(statusOf(recordPath, working), u"finished"_s, 60000);
        QCOMPARE(fileContent(downloads.filePath(u"working.bin"_s)), data);
        QVERIFY(!QFile::exists(downloads.filePath(u"working.bin.obl"_s)));
        QCOMPARE(statusOf(recordPath, paused), u"paused"_s);
        QCOMPARE(statusOf(recordPath, finished), u"finished"_s);
        QVERIFY(server.requests(u"/paused.bin"_s).size() <= 1); // its probe at most, no transfer
        QVERIFY(!QFile::exists(downloads.filePath(u"paused.bin"_s)));
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        process.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestShellEndToEnd)
#include "test_shell_e2e.moc"
