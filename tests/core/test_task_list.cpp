// A download's life on the task model, with no widget: pause, resume, delete with and without
// files, restart, the queue's order, a restart of the program, and duplicates, against the
// in-process test server.

#include "core/settings/config.h"
#include "core/tasks/download_queue.h"
#include "core/tasks/task_list.h"
#include "core/tasks/task_record.h"
#include "queued_spy.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Status = DownloadItem::Status;

namespace {

QStringList recordLines(const QString &path)
{
    QStringList lines = QString::fromUtf8(fileContent(path)).split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    return lines;
}

QString line(const DownloadItem &item, const QString &status, const QByteArray &sha256 = {})
{
    return TaskRecord{item.url(), item.fileName(),         item.folder(), item.connections(),
                      status,     item.digests().expected, sha256}
        .toLine();
}

QByteArray sha256(const QByteArray &content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}

// Bytes the GETs asked for ("bytes=a-b", "bytes=a-", or the whole file without a range).
qint64 askedBytes(const QList<TestHttpRequest> &requests, qint64 size)
{
    qint64 asked = 0;
    for (const TestHttpRequest &request : requests) {
        if (request.method != "GET")
            continue;
        const QByteArray range = request.header("range");
        if (!range.startsWith("bytes=")) {
            asked += size;
            continue;
        }
        const QList<QByteArray> ends = range.mid(6).split('-');
        const qint64 first = ends.value(0).toLongLong();
        asked += ends.value(1).isEmpty() ? size - first : ends.value(1).toLongLong() - first + 1;
    }
    return asked;
}

// Bytes written so far, as the item's last report tells.
quint64 written(const QueuedSpy &reports)
{
    quint64 total = 0;
    if (!reports.isEmpty())
        for (const RangeProgress &range : reports.last().first().value<RangeProgressList>())
            total += range.received();
    return total;
}

} // namespace

class TestTaskList : public QObject
{
    Q_OBJECT

private:
    // A list over a fresh application folder (its record file) and download folder.
    struct Fixture
    {
        QTemporaryDir app;
        QTemporaryDir downloads;
        std::unique_ptr<TaskList> list;

        Fixture() { reopen(); }
        void reopen()
        {
            list = std::make_unique<TaskList>(app.filePath(u"records"_s));
            list->setDownloadContext({{100ms, 200ms, 5s}});
        }
        QString record() const { return list->recordPath(); }
        QString path(const QString &name) const { return QDir(downloads.path()).filePath(name); }
        DownloadItem *add(const QString &url, const QString &name = {}, Status status = Status::Working)
        {
            return list->add({url, downloads.path(), 4, name, status});
        }
    };

    // Waits until the item's task has ended after a pause or a delete.
    static bool waitStopped(DownloadItem *item)
    {
        return QTest::qWaitFor([item] { return !item->isStopping(); }, 30000);
    }
    static bool waitStatus(DownloadItem *item, Status status)
    {
        return QTest::qWaitFor([item, status] { return item->status() == status; }, 30000);
    }

    TestHttpServer m_server;
    QByteArray m_data;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_data = randomBytes(400 * 1024 + 7, 9);
        m_server.addFile(u"/file.bin"_s, m_data);
        m_server.addFile(u"/slow.bin"_s, m_data, {.throttle = 100 * 1024});
        cfg.set(cfg.proxyServer, u"Off"_s, false);
        cfg.set(cfg.maxConcurrentTasks, 0, false);
    }

    void cleanup() { cfg.set(cfg.maxConcurrentTasks, 0, false); }

    // A probed name is recorded once known, and the finished line keeps the SHA-256.
    void completesAndRecords()
    {
        Fixture f;
        DownloadItem *item = f.add(m_server.url(u"/file.bin"_s).toString());
        QVERIFY(item);
        QueuedSpy named(item, &DownloadItem::nameSettled);
        QueuedSpy completed(item, &DownloadItem::completed);
        QVERIFY(named.wait(10000));
        QCOMPARE(item->fileName(), u"file.bin"_s);
        QCOMPARE(recordLines(f.record()), QStringList{line(*item, u"working"_s)});
        QVERIFY(completed.wait(30000));
        QCOMPARE(item->status(), Status::Finished);
        QCOMPARE(fileContent(f.path(u"file.bin"_s)), m_data);
        QVERIFY(!QFileInfo::exists(f.path(u"file.bin.obl"_s)));
        QCOMPARE(item->digests().sha256, sha256(m_data));
        QCOMPARE(recordLines(f.record()), QStringList{line(*item, u"finished"_s, sha256(m_data))});
    }

    // A pause keeps the progress file; the resume goes on from it and ends in the whole file.
    void pauseThenResume()
    {
        Fixture f;
        DownloadItem *item = f.add(m_server.url(u"/slow.bin"_s).toString(), u"p.bin"_s);
        QueuedSpy progressed(item, &DownloadItem::progressed);
        QVERIFY(QTest::qWaitFor([&] { return written(progressed) > quint64(m_data.size() / 2); }, 30000));
        item->pause();
        QCOMPARE(item->status(), Status::Paused);
        QVERIFY(!item->task());
        QCOMPARE(recordLines(f.record()), QStringList{line(*item, u"paused"_s)});
        QVERIFY(waitStopped(item));
        QVERIFY(QFileInfo::exists(f.path(u"p.bin.obl"_s)));

        m_server.clearRequests();
        QueuedSpy completed(item, &DownloadItem::completed);
        item->resume();
        QCOMPARE(item->status(), Status::Working);
        QCOMPARE(recordLines(f.record()), QStringList{line(*item, u"working"_s)});
        QVERIFY(completed.wait(60000));
        QCOMPARE(fileContent(f.path(u"p.bin"_s)), m_data);
        // The resume went on from the progress file: it asked for less than the file.
        QVERIFY(askedBytes(m_server.requests(u"/slow.bin"_s), m_data.size()) < m_data.size());
    }

    void remove_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("withFiles");
        QTest::newRow("running, files kept") << false << false;
        QTest::newRow("running, files deleted") << false << true;
        QTest::newRow("paused, files kept") << true << false;
        QTest::newRow("paused, files deleted") << true << true;
    }

    // A delete takes the item out of the record file; its files go only when asked, and a
    // file beside them that is not the download's stays.
    void remove()
    {
        QFETCH(bool, paused);
        QFETCH(bool, withFiles);
        Fixture f;
        QVERIFY(writeFile(f.path(u"other.bin"_s), "mine"));
        DownloadItem *item = f.add(m_server.url(u"/slow.bin"_s).toString(), u"r.bin"_s);
        QueuedSpy progressed(item, &DownloadItem::progressed);
        QVERIFY(progressed.waitFor(2, 30000));
        if (paused) {
            item->pause();
            QVERIFY(waitStopped(item));
        }
        QueuedSpy removed(item, &DownloadItem::removed);
        item->remove(withFiles);
        QCOMPARE(item->status(), Status::Canceled);
        QCOMPARE(removed.size(), 1);
        QVERIFY(recordLines(f.record()).isEmpty());
        QVERIFY(waitStopped(item));
        QCOMPARE(QFileInfo::exists(f.path(u"r.bin"_s)), !withFiles);
        QCOMPARE(QFileInfo::exists(f.path(u"r.bin.obl"_s)), !withFiles);
        QCOMPARE(fileContent(f.path(u"other.bin"_s)), QByteArray("mine"));
        QVERIFY(!f.list->itemOf(item->url()));
        // A deleted item stays deleted.
        item->resume();
        item->restart();
        QCOMPARE(item->status(), Status::Canceled);
        QVERIFY(!item->task());
    }

    // A finished item whose file is gone is lost and downloads again on restart; a failed one
    // goes on once the server serves again.
    void restartLost()
    {
        Fixture f;
        DownloadItem *item = f.add(m_server.url(u"/file.bin"_s).toString(), u"l.bin"_s);
        QVERIFY(waitStatus(item, Status::Finished));
        QVERIFY(!item->isLost());
        QVERIFY(QFile::remove(f.path(u"l.bin"_s)));
        QVERIFY(item->isLost());
        item->restart();
        QCOMPARE(item->status(), Status::Working);
        QVERIFY(item->digests().sha256.isEmpty());
        QCOMPARE(recordLines(f.record()), QStringList{line(*item, u"working"_s)});
        QVERIFY(waitStatus(item, Status::Finished));
        QCOMPARE(fileContent(f.path(u"l.bin"_s)), m_data);

        m_server.addFile(u"/gone.bin"_s, m_data, {.failCount = 1000, .failStatus = 404});
        DownloadItem *failing = f.add(m_server.url(u"/gone.bin"_s).toString(), u"g.bin"_s);
        QueuedSpy wrong(failing, &DownloadItem::wentWrong);
        QVERIFY(QTest::qWaitFor([failing] { return failing->isLost(); }, 30000));
        QCOMPARE(wrong.first().at(0).value<TaskError>().httpStatus, 404);
        QVERIFY(wrong.first().at(1).toBool());
        m_server.setOptions(u"/gone.bin"_s, {});
        failing->restart();
        QVERIFY(waitStatus(failing, Status::Finished));
        QCOMPARE(fileContent(f.path(u"g.bin"_s)), m_data);
    }

    // With one place, items download one after the other in the order they came; a waiting
    // item that is paused gives its turn to the next.
    void queueOrder()
    {
        cfg.set(cfg.maxConcurrentTasks, 1, false);
        Fixture f;
        QList<DownloadItem *> items;
        QStringList started;
        for (int i = 0; i < 4; ++i) {
            const QString path = u"/q%1.bin"_s.arg(i);
            m_server.addFile(path, m_data, {.throttle = 400 * 1024});
            DownloadItem *item = f.add(m_server.url(path).toString(), u"q%1.bin"_s.arg(i));
            connect(item, &DownloadItem::bytesArrived, this, [&started, item] { started << item->fileName(); });
            items << item;
        }
        QCOMPARE(f.list->queue()->downloadingCount(), 1);
        QVERIFY(!items[0]->isWaiting());
        QVERIFY(items[1]->isWaiting() && items[2]->isWaiting() && items[3]->isWaiting());
        items[2]->pause();
        QVERIFY(!items[2]->isWaiting());
        QVERIFY(QTest::qWaitFor([&] { return items[3]->status() == Status::Finished; }, 60000));
        QCOMPARE(started, (QStringList{u"q0.bin"_s, u"q1.bin"_s, u"q3.bin"_s}));
        QCOMPARE(items[2]->status(), Status::Paused);
    }

    // What the record file holds comes back after a restart of the program: statuses, names,
    // digests, and a paused download that goes on from its progress file.
    void restoreAfterRestart()
    {
        Fixture f;
        DownloadItem *done = f.add(m_server.url(u"/file.bin"_s).toString(), u"done.bin"_s);
        QVERIFY(waitStatus(done, Status::Finished));
        DownloadItem *paused = f.add(m_server.url(u"/slow.bin"_s).toString(), u"half.bin"_s);
        QueuedSpy progressed(paused, &DownloadItem::progressed);
        QVERIFY(QTest::qWaitFor([&] { return written(progressed) > quint64(m_data.size() / 2); }, 30000));
        paused->pause();
        QVERIFY(waitStopped(paused));
        const QStringList before = recordLines(f.record());
        QCOMPARE(before.size(), 2);
        QueuedSpy stopped(f.list.get(), &TaskList::allStopped);
        f.list->stopAll();
        QVERIFY(stopped.wait());
        QCOMPARE(recordLines(f.record()), before);

        f.reopen();
        QueuedSpy added(f.list.get(), &TaskList::itemAdded);
        f.list->restore();
        QCOMPARE(added.size(), 2);
        const QList<DownloadItem *> &items = f.list->items();
        QCOMPARE(items[0]->status(), Status::Finished);
        QVERIFY(items[0]->fromRecord());
        QCOMPARE(items[0]->digests().sha256, sha256(m_data));
        QVERIFY(!items[0]->task());
        QCOMPARE(items[1]->status(), Status::Paused);
        QCOMPARE(items[1]->fileName(), u"half.bin"_s);
        // Rebuilt items write nothing until they change.
        QCOMPARE(recordLines(f.record()), before);
        m_server.clearRequests();
        items[1]->resume();
        QVERIFY(waitStatus(items[1], Status::Finished));
        QCOMPARE(fileContent(f.path(u"half.bin"_s)), m_data);
        QVERIFY(askedBytes(m_server.requests(u"/slow.bin"_s), m_data.size()) < m_data.size());
    }

    // A probe answered after a pause is dropped: no name, no record, no file, no transfer.
    // The resume probes again and records the name once it is known.
    void pauseWhileProbing()
    {
        Fixture f;
        m_server.addFile(u"/probe.bin"_s, m_data, {.delayMs = 400});
        m_server.clearRequests();
        DownloadItem *item = f.add(m_server.url(u"/probe.bin"_s).toString());
        QVERIFY(QTest::qWaitFor([&] { return !m_server.requests(u"/probe.bin"_s).isEmpty(); }, 10000));
        item->pause();
        QCOMPARE(item->status(), Status::Paused);
        // Past the delayed answer: nothing may follow it.
        QTest::qWait(700);
        QVERIFY(!item->hasFileName());
        QVERIFY(recordLines(f.record()).isEmpty());
        QVERIFY(QDir(f.downloads.path()).isEmpty());
        for (const TestHttpRequest &request : m_server.requests(u"/probe.bin"_s))
            QCOMPARE(request.method, QByteArray("HEAD"));

        m_server.setOptions(u"/probe.bin"_s, {});
        item->resume();
        QVERIFY(waitStatus(item, Status::Finished));
        QCOMPARE(item->fileName(), u"probe.bin"_s);
        QCOMPARE(recordLines(f.record()), QStringList{line(*item, u"finished"_s, sha256(m_data))});
    }

    // A hand-edited record with folder parts: the item writes only inside the folder and
    // still finds its own line.
    void unsafeRecordedName()
    {
        Fixture f;
        const QString url = m_server.url(u"/file.bin"_s).toString();
        const QString folder = f.downloads.path();
        const TaskRecord record{url, u"../escape.bin"_s, folder, 2, u"working"_s};
        QVERIFY(writeFile(f.record(), (record.toLine() + u'\n').toUtf8()));
        f.list->restore();
        QCOMPARE(f.list->items().size(), 1);
        DownloadItem *item = f.list->items().first();
        QVERIFY(!item->fileName().contains(u'/'));
        QVERIFY(waitStatus(item, Status::Finished));
        QCOMPARE(fileContent(f.path(item->fileName())), m_data);
        QVERIFY(!QFileInfo::exists(QFileInfo(folder).absolutePath() + u"/escape.bin"_s));
        TaskRecord finished = record;
        finished.status = u"finished"_s;
        finished.sha256 = sha256(m_data);
        QCOMPARE(recordLines(f.record()), QStringList{finished.toLine()});
    }

#ifdef Q_OS_LINUX
    void leftFileHoldsOnlyItsData_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("deleted, files kept") << true;
        QTest::newRow("paused, then resumed") << false;
    }

    // A file left by a delete or a pause holds the written bytes only: the ranges not yet
    // reached take no room on the disk.
    void leftFileHoldsOnlyItsData()
    {
        QFETCH(bool, deleted);
        Fixture f;
        const QByteArray content = randomBytes(64 * 1048576, 27);
        m_server.addFile(u"/large.bin"_s, content, {.throttle = 100 * 1024});
        DownloadItem *item = f.list->add({m_server.url(u"/large.bin"_s).toString(), f.downloads.path(), 2, u"l.bin"_s});
        const QString path = f.path(u"l.bin"_s);
        // The second range has written, so the file reaches past the first range's start
        // (the middle, or the second piece when the plan takes the file from its front).
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).size() > 4 * 1048576; }, 10000));
        if (deleted)
            item->remove(false);
        else
            item->pause();
        QVERIFY(waitStopped(item));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(info.st_size > 4 * 1048576);
        QVERIFY2(info.st_blocks * 512 < 8 * 1048576, qPrintable(QString::number(info.st_blocks)));
        if (deleted) {
            QVERIFY(QFileInfo::exists(path + u".obl"_s));
            return;
        }
        m_server.setOptions(u"/large.bin"_s, {});
        item->resume();
        QVERIFY(waitStatus(item, Status::Finished));
        QVERIFY(fileContent(path) == content);
    }
#endif

    // Restoring without a record file creates it empty.
    void restoreWithoutFile()
    {
        Fixture f;
        f.list->restore();
        QVERIFY(f.list->items().isEmpty());
        QVERIFY(QFileInfo(f.record()).isFile());
    }

    void duplicates_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("folderSuffix");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("same link") << u"/file.bin"_s << QString() << u"x.bin"_s << u"已创建相同下载链接的任务!"_s;
        QTest::newRow("same file") << u"/other.bin"_s << QString() << u"d.bin"_s << u"已创建相同文件名和路径的任务!"_s;
        QTest::newRow("same file, folder with a slash")
            << u"/other.bin"_s << u"/"_s << u"d.bin"_s << u"已创建相同文件名和路径的任务!"_s;
        QTest::newRow("unsafe name reduced to the same")
            << u"/other.bin"_s << QString() << u"d.bin."_s << u"已创建相同文件名和路径的任务!"_s;
        QTest::newRow("another file") << u"/other.bin"_s << QString() << u"e.bin"_s << QString();
    }

    void duplicates()
    {
        QFETCH(QString, url);
        QFETCH(QString, folderSuffix);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        Fixture f;
        m_server.addFile(u"/other.bin"_s, m_data);
        QVERIFY(f.add(m_server.url(u"/file.bin"_s).toString(), u"d.bin"_s, Status::Paused));
        QueuedSpy refused(f.list.get(), &TaskList::refused);
        DownloadItem *second = f.list->add(
            {m_server.url(url).toString(), f.downloads.path() + folderSuffix, 4, name, Status::Paused});
        QCOMPARE(second == nullptr, !refusal.isEmpty());
        QCOMPARE(refused.isEmpty(), refusal.isEmpty());
        if (!refusal.isEmpty())
            QCOMPARE(refused.first().at(0).toString(), refusal);
        QCOMPARE(f.list->items().size(), refusal.isEmpty() ? 2 : 1);
    }

    // A deleted item holds nothing: its link and its file can be asked for again.
    void deletedItemBlocksNothing()
    {
        Fixture f;
        DownloadItem *first = f.add(m_server.url(u"/file.bin"_s).toString(), u"d.bin"_s, Status::Paused);
        first->remove(false);
        DownloadItem *again = f.add(m_server.url(u"/file.bin"_s).toString(), u"d.bin"_s, Status::Paused);
        QVERIFY(again);
        QCOMPARE(f.list->itemOf(again->url()), again);
    }

    // The browser's suggested name never takes a file of the user's or another item's name.
    void browserNameIsFree()
    {
        Fixture f;
        QVERIFY(writeFile(f.path(u"b.bin"_s), "mine"));
        QVERIFY(f.add(m_server.url(u"/file.bin"_s).toString(), u"b (1).bin"_s, Status::Paused));
        DownloadItem *item = f.list->addFromBrowser(m_server.url(u"/other.bin"_s).toString(), f.downloads.path(), 2,
                                                    u"b.bin"_s, {});
        QCOMPARE(item->fileName(), u"b (2).bin"_s);
        QVERIFY(waitStatus(item, Status::Finished));
        QCOMPARE(fileContent(f.path(u"b.bin"_s)), QByteArray("mine"));
    }

    // Pause all pauses the waiting items first, so that no freed place starts one of them;
    // start all resumes them in list order; delete all empties the record file.
    void allActions()
    {
        cfg.set(cfg.maxConcurrentTasks, 1, false);
        Fixture f;
        QList<DownloadItem *> items;
        for (int i = 0; i < 3; ++i) {
            const QString path = u"/all%1.bin"_s.arg(i);
            m_server.addFile(path, m_data, {.throttle = 100 * 1024});
            items << f.add(m_server.url(path).toString(), u"all%1.bin"_s.arg(i));
        }
        QueuedSpy bytes1(items[1], &DownloadItem::bytesArrived);
        QueuedSpy bytes2(items[2], &DownloadItem::bytesArrived);
        f.list->pauseAll();
        for (DownloadItem *item : items)
            QCOMPARE(item->status(), Status::Paused);
        QVERIFY(waitStopped(items[0]));
        QCOMPARE(f.list->queue()->downloadingCount() + f.list->queue()->waitingCount(), 0);
        QVERIFY(bytes1.isEmpty() && bytes2.isEmpty());

        f.list->startAll();
        QVERIFY(!items[0]->isWaiting());
        QVERIFY(items[1]->isWaiting() && items[2]->isWaiting());
        f.list->removeAll(true);
        QVERIFY(recordLines(f.record()).isEmpty());
        for (DownloadItem *item : items)
            QVERIFY(waitStopped(item));
        QVERIFY(QDir(f.downloads.path()).isEmpty());
        QVERIFY(!f.list->hasLiveItems());
    }
};

QTEST_GUILESS_MAIN(TestTaskList)
#include "test_task_list.moc"
