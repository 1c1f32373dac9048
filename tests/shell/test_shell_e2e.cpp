/*
 * Runs the built program as a separate process and judges it from outside, by the record file it
 * keeps, the files it downloads and the requests a local HTTP server logs. One test writes records
 * before the start and waits for the unfinished one to complete; the other starts without records
 * and sends a download message over a paired socket. Both poll the record file for the final
 * status before they compare content, then kill the process.
 */
#include "core/tasks/task_record.h"
#include "core/tasks/task_record_file.h"
#include "paired_client.h"
#include "program_process.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Reads the record file afresh on each call, so it can be polled while the program rewrites it.
// The first record with this url wins and lines that don't parse are skipped. A missing file or an
// unknown url gives an empty string, which lets a wait go on until the record appears.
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

void startProgram(QProcess &process, const QString &folder, const QString &tmp, const QJsonObject &settings)
{
    ::startProgram(process, QStringLiteral(ORBALIN_EXECUTABLE), folder, tmp, settings);
}

} // namespace

class TestShellEndToEnd : public QObject
{
    Q_OBJECT

    // The program's folder; its log is shown when a test fails.
    std::unique_ptr<QTemporaryDir> folder;

private Q_SLOTS:
    // A new folder for each test, so records and settings of one run can't reach the next.
    void init() { folder = std::make_unique<QTemporaryDir>(); }

    void cleanup()
    {
        // Runs after a failed test too, and has to print the logs before the reset below deletes
        // them with the folder.
        if (QTest::currentTestFailed()) {
            for (const QFileInfo &log : QDir(folder->path()).entryInfoList({u"*.log"_s}, QDir::Files))
                qWarning().noquote() << log.fileName() << ":\n" << QString::fromUtf8(fileContent(log.filePath()));
        }
        folder.reset();
    }

    // Rebuilt from the record file: the working task downloads from a local server
    // and its record turns "finished"; the others stay as they were.
    void restoredWorkingTaskFinishes()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        // 3 MiB + 17 is 3145745 bytes, one more than a multiple of 8, so eight ranges can't all be
        // the same size.
        const QByteArray data = randomBytes(3 * 1024 * 1024 + 17, 7);
        server.addFile(u"/working.bin"_s, data, {.throttle = 4 * 1024 * 1024});
        server.addFile(u"/paused.bin"_s, QByteArray(100, 'p'));
        server.addFile(u"/finished.bin"_s, QByteArray(100, 'f'));

        QTemporaryDir tmp, downloads;
        const QString recordPath = folder->filePath(u"Orbalin 记录文件"_s);
        TaskRecordFile records(recordPath);
        const QString working = server.url(u"/working.bin"_s).toString();
        const QString paused = server.url(u"/paused.bin"_s).toString();
        const QString finished = server.url(u"/finished.bin"_s).toString();
        QVERIFY(records.append({working, u"working.bin"_s, downloads.path(), 8, u"working"_s}));
        QVERIFY(records.append({paused, u"paused.bin"_s, downloads.path(), 8, u"paused"_s}));
        QVERIFY(records.append({finished, u"finished.bin"_s, downloads.path(), 8, u"finished"_s}));

        QProcess process;
        startProgram(process, folder->path(), tmp.path(), {});
        // A failed check inside a helper returns from the helper alone; without this test the
        // function would run on.
        if (QTest::currentTestFailed())
            return;

        QTRY_COMPARE_WITH_TIMEOUT(statusOf(recordPath, working), u"finished"_s, 60000);
        QCOMPARE(fileContent(downloads.filePath(u"working.bin"_s)), data);
        QVERIFY(!QFile::exists(downloads.filePath(u"working.bin.obl"_s)));
        // Checked after the wait, when the program has had a whole download's time to touch these
        // records by mistake.
        QCOMPARE(statusOf(recordPath, paused), u"paused"_s);
        QCOMPARE(statusOf(recordPath, finished), u"finished"_s);
        QVERIFY(server.requests(u"/paused.bin"_s).size() <= 1); // its probe at most, no transfer
        QVERIFY(!QFile::exists(downloads.filePath(u"paused.bin"_s)));
        QCOMPARE(process.state(), QProcess::Running);
        // The wait lets the process end before the temporary folders it works in are removed.
        process.kill();
        process.waitForFinished(5000);
    }

    // A captured download from the extension's side of the socket becomes a task in
    // the configured folder with the configured range count, and finishes.
    void browserLinkIsDownloaded()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        const QByteArray data = randomBytes(2 * 1024 * 1024 + 5, 11);
        server.addFile(u"/captured.bin"_s, data, {.throttle = 4 * 1024 * 1024});
        const QString link = server.url(u"/captured.bin"_s).toString();

        QTemporaryDir tmp, downloads;
        QProcess process;
        startProgram(process, folder->path(), tmp.path(),
                     {{u"Browser"_s, QJsonObject{{u"EnableBrowserExtension"_s, true}}},
                      {u"Download"_s, QJsonObject{{u"DownloadFolder"_s, downloads.path()}, {u"MaxBlockNum"_s, 4}}}});
        if (QTest::currentTestFailed())
            return;

        // The program needs a moment to listen; the extension retries the same way.
        std::unique_ptr<PairedClient> paired;
        // Each retry assigns a new attempt to paired, and the loop ends at the first one that
        // isn't null.
        QTRY_VERIFY_WITH_TIMEOUT((paired = pairWithProgram(folder->path())) != nullptr, 20000);
        QVERIFY(paired->serverProofHeld);
        QWebSocket &client = *paired->socket;
        QSignalSpy &messages = *paired->messages;
        // Takes the first message already collected, so pairing must not return before one has
        // arrived.
        const QJsonObject version = QJsonDocument::fromJson(messages.first().first().toString().toUtf8()).object();
        QCOMPARE(version.value(u"type"_s).toString(), u"version"_s);
        client.sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{u"id"_s, 3},
                                                        {u"url"_s, link},
                                                        {u"mime"_s, u""_s},
                                                        {u"fileSize"_s, data.size()},
                                                        {u"startTime"_s, u"2026-12-15T06:00:00.000Z"_s},
                                                        {u"state"_s, u"in_progress"_s}})
                                  .toJson(QJsonDocument::Compact)));

        const QString recordPath = folder->filePath(u"Orbalin 记录文件"_s);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(recordPath, link), u"finished"_s, 60000);
        QCOMPARE(fileContent(downloads.filePath(u"captured.bin"_s)), data);
        const QList<TaskRecord> records = TaskRecordFile(recordPath).readAll();
        // One record means the message made one task; its 4 is the MaxBlockNum from the settings
        // above.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().blockNum, 4);
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        process.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestShellEndToEnd)
#include "test_shell_e2e.moc"
