/*
 * Checks that log lines arrive complete in files of limited size and that Qt's own messages land
 * in the same log. Each test opens a log in a temporary folder, writes, drops the loggers and only
 * then reads the files.
 */
#include "core/logging/logger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

class TestLogging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rotatesIntoSetAsideFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Orbalin 运行日志.log"_s);
        logger::openLogFile(path, 4096);

        // Several threads at once, as the engine's threads log beside the GUI thread.
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // t is captured by value, since the loop moves on while the thread runs.
            threads.append(QThread::create([t] {
                for (int i = 0; i < 100; ++i)
                    SPDLOG_INFO("thread {} line {} {}", t, i, u"中文"_s);
            }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(10000));
            delete thread;
        }
        // Dropping the loggers gets buffered lines to disk before the files are read.
        spdlog::drop_all();

        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        // A line takes at least 52 bytes, so 400 need 20800, more than five full files of 4096
        // hold.
        QVERIFY2(files.size() > 5, qPrintable(files.join(u", "_s)));
        qint64 lines = 0;
        for (const QString &name : files) {
            QVERIFY(name.startsWith(u"Orbalin 运行日志"_s) && name.endsWith(u".log"_s));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.size() <= 4096);
            const QList<QByteArray> content = file.readAll().split('\n');
            for (const QByteArray &line : content) {
                if (line.isEmpty())
                    continue;
                QVERIFY2(line.contains("[info] [test_logging.cpp:"), line.constData());
                QVERIFY(line.endsWith("中文"));
                ++lines;
            }
        }
        // Four threads with 100 lines each: none lost in a rotation.
        QCOMPARE(lines, 400);
    }

    void qtWarningsReachTheLog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"log.log"_s);
        logger::openLogFile(path);
        logger::redirectQtMessages();
        // The warning must stay on the very next line.
        const int line = __LINE__ + 1;
        qWarning("a warning from Qt");
        // Qt's own handler comes back before the logger goes away.
        qInstallMessageHandler(nullptr);
        spdlog::drop_all();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray expected = "[warning] [test_logging.cpp:" + QByteArray::number(line) + "] a warning from Qt";
        QVERIFY(file.readAll().contains(expected));
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "test_logging.moc"
