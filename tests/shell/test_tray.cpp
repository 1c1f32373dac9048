/*
 * Builds the real main window inside the test process and drives it through its tray icon:
 * showing, hiding, menu placement, quitting and resuming. The tests write task records first,
 * because a window makes its cards from the record file as it is built. The quit tests then run
 * the event loop, end it from a queued call and inspect threads, records and progress files
 * afterwards. Server and download folder are shared by the whole run, while the record file is
 * removed before each test.
 */
#include "core/settings/config.h"
#include "core/tasks/task_record.h"
#include "core/tasks/task_record_file.h"
#include "engine/files/progress_file.h"
#include "gui/cards/task_card.h"
#include "gui/pages/task_interface.h"
#include "gui/window/custom_tray.h"
#include "gui/window/main_window.h"
#include "gui/window/theme_changed_listener.h"
#include "kit/theme.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the record file, so comparing the list checks each task's place as well as
// its status; a missing record changes the length.
QStringList statuses(const QString &recordPath)
{
    QStringList result;
    for (const TaskRecord &record : TaskRecordFile(recordPath).readAll())
        result << record.status;
    return result;
}

// The bytes a progress file says are downloaded; 0 when it can't be read.
quint64 claimedBytes(const QString &progressPath)
{
    QString error;
    quint64 claimed = 0;
    if (const auto workers = progress_file::decode(fileContent(progressPath), &error)) {
        // Adds up what each worker has written from its own start, so the sum is a byte count and
        // not a position in the file.
        for (const ByteRange &worker : *workers)
            claimed += worker.written();
    }
    return claimed;
}

} // namespace

class TestTray : public QObject
{
    Q_OBJECT

    TestHttpServer server;
    QTemporaryDir appFolder;
    QTemporaryDir downloads;

    QString recordPath() const { return appFolder.filePath(u"Orbalin 记录文件"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        cfg.appPath = appFolder.path();
        cfg.set(cfg.checkUpdateAtStartUp, false, false);
    }

    // Runs before each data row as well, so a test starts without the records of the one before.
    void init() { QFile::remove(recordPath()); }

    void menuAndClicks()
    {
        MainWindow window;
        QVERIFY(window.tray);
        CustomSystemTrayIcon *tray = window.tray;
        QCOMPARE(tray->toolTip(), u"Orbalin 🥰"_s);
        QCOMPARE(tray->contextMenu(), tray->menu);
        QStringList texts;
        for (const QAction *action : tray->menu->actions())
            texts << action->text();
        // Comparing the whole list fixes the order of the entries and fails on an extra one.
        QCOMPARE(texts, (QStringList{u"仪表盘"_s, u"全部开始"_s, u"全部暂停"_s, u"退出程序"_s}));

        window.hide();
        tray->showAction->trigger();
        QVERIFY(window.isVisible());
        window.hide();
        // Context and DoubleClick must leave a hidden window hidden; of the three reasons tried
        // here, Trigger is the one that shows it.
        tray->onTrayIconClick(QSystemTrayIcon::Context);
        QVERIFY(!window.isVisible());
        tray->onTrayIconClick(QSystemTrayIcon::DoubleClick);
        QVERIFY(!window.isVisible());
        tray->onTrayIconClick(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible());
        // With a tray closing only hides; without one it quits (see quitEndsTheProgram).
        if (QSystemTrayIcon::isSystemTrayAvailable())
            window.close();
        else
            window.hide();
        QVERIFY(!window.isVisible());
        Q_EMIT tray->messageClicked();
        QVERIFY(window.isVisible());

        // Nothing to start or pause: nothing changes.
        tray->allStartAction->trigger();
        tray->allPauseAction->trigger();
        QVERIFY(window.taskInterface->cards().isEmpty());
    }

    void menuPosition()
    {
        const QRect area(0, 0, 1920, 1040);
        const QMargins margins(12, 12, 12, 12);
        // The left margin and a fixed 45 come off: 500 - 12 = 488 and 900 - 45 = 855.
        QCOMPARE(FixedAcrylicSystemTrayMenu::fixedPosition({500, 900}, margins, 200, area), QPoint(488, 855));
        // Near the right edge it stays on the screen.
        QCOMPARE(FixedAcrylicSystemTrayMenu::fixedPosition({1900, 900}, margins, 200, area), QPoint(1919 - 205, 855));

        // Shown for real, the correction is applied once: left by the margin, 45 px up.
        MainWindow window;
        FixedAcrylicSystemTrayMenu *menu = window.tray->menu;
        menu->popup(QPoint(400, 400));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // A correction applied a second time would show here as 90 px up.
        QCOMPARE(menu->pos(), QPoint(400 - menu->panelMargins().left(), 400 - 45));
        menu->hide();
    }

    // Quit with two working tasks and a paused one: both stop and their threads end,
    // records stay as they were, and the next window resumes them to byte-identical files.
    void quitThenResume()
    {
        const QByteArray first = randomBytes(2 * 1024 * 1024, 1);
        const QByteArray second = randomBytes(3 * 1024 * 1024 + 5, 2);
        // The rate holds for each response. Even cut in four, 2 MiB needs about 2 s at 256 KiB/s,
        // which leaves the quit below time to meet unfinished transfers.
        server.addFile(u"/w1.bin"_s, first, {.throttle = 256 * 1024});
        server.addFile(u"/w2.bin"_s, second, {.throttle = 256 * 1024});
        server.addFile(u"/p.bin"_s, QByteArray(1000, 'p'));
        TaskRecordFile records(recordPath());
        QVERIFY(records.append({server.url(u"/w1.bin"_s).toString(), u"w1.bin"_s, downloads.path(), 4, u"working"_s}));
        QVERIFY(records.append({server.url(u"/p.bin"_s).toString(), u"p.bin"_s, downloads.path(), 4, u"paused"_s}));
        QVERIFY(records.append({server.url(u"/w2.bin"_s).toString(), u"w2.bin"_s, downloads.path(), 4, u"working"_s}));

        {
            // The inner scope destroys this window before the second one opens the same record and
            // progress files.
            MainWindow window;
            const QList<TaskCard *> cards = window.taskInterface->cards();
            QCOMPARE(cards.size(), 3);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(downloads.filePath(u"w1.bin.obl"_s))
                                         && QFile::exists(downloads.filePath(u"w2.bin.obl"_s)),
                                     20000);
            QTest::qWait(1200); // at least one save of the progress files
            // Queued so that it runs inside exec(): a quit asked for before the loop starts would
            // not end it.
            QTimer::singleShot(0, window.tray, &CustomSystemTrayIcon::onQuitActionTriggered);
            QCOMPARE(QApplication::exec(), 0);
            QVERIFY(window.themeChangedListener->isFinished());
            // Nothing of a working card's task runs or is still ending.
            for (TaskCard *card : cards) {
                if (card->item()->status() == DownloadItem::Status::Working) {
                    QVERIFY(!card->item()->isStopping());
                    QVERIFY(!card->item()->task() || card->item()->task()->isFinished());
                }
            }
            // Card 1 is the second record, the paused one, as cards follow the order of the file.
            QCOMPARE(cards.at(1)->item()->status(), DownloadItem::Status::Paused);
            // The status must stay "working", as that is what makes the next window take the task
            // up again.
            QCOMPARE(statuses(recordPath()), (QStringList{u"working"_s, u"paused"_s, u"working"_s}));
            QVERIFY(QFile::exists(downloads.filePath(u"w1.bin.obl"_s)));
            QVERIFY(QFile::exists(downloads.filePath(u"w2.bin.obl"_s)));
        }

        // Default options replace the slow ones before the second window asks for the files.
        server.setOptions(u"/w1.bin"_s, {});
        server.setOptions(u"/w2.bin"_s, {});
        MainWindow again;
        QTRY_COMPARE_WITH_TIMEOUT(statuses(recordPath()), (QStringList{u"finished"_s, u"paused"_s, u"finished"_s}),
                                  60000);
        QCOMPARE(fileContent(downloads.filePath(u"w1.bin"_s)), first);
        QCOMPARE(fileContent(downloads.filePath(u"w2.bin"_s)), second);
        QVERIFY(server.requests(u"/w1.bin"_s).size() >= 2);
    }

    void quitEndsTheProgram_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("tray, window shown") << u"shown"_s;
        QTest::newRow("tray, window hidden") << u"hidden"_s;
        QTest::newRow("window closed, no tray") << u"closed"_s;
    }

    // However it is asked for, quitting ends the event loop with 0 once the working task
    // has stopped; its record stays "working" and its progress file claims only bytes
    // that are on the disk, so the next start resumes from there.
    void quitEndsTheProgram()
    {
        QFETCH(QString, way);
        // With a tray, close() would only hide the window and exec() below would not return.
        if (way == u"closed"_s && QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a tray: closing hides the window");
        const QByteArray data = randomBytes(4 * 1024 * 1024, 9);
        server.addFile(u"/q.bin"_s, data, {.throttle = 256 * 1024});
        const QString file = downloads.filePath(u"q.bin"_s);
        quint64 savedBefore = 0;
        // The rows share the download folder, so files left by the previous row would count as
        // progress here.
        QFile::remove(file);
        QFile::remove(file + u".obl"_s);
        QVERIFY(TaskRecordFile(recordPath())
                    .append({server.url(u"/q.bin"_s).toString(), u"q.bin"_s, downloads.path(), 4, u"working"_s}));
        {
            MainWindow window;
            TaskCard *card = window.taskInterface->cards().constFirst();
            // Waiting for a claim above 0, and not just for the file, gives the checks at the end
            // bytes to compare.
            QTRY_VERIFY_WITH_TIMEOUT(claimedBytes(file + u".obl"_s) > 0, 20000);
            savedBefore = claimedBytes(file + u".obl"_s);
            if (way == u"hidden"_s)
                window.hide();
            QTimer::singleShot(0, &window, [&] {
                if (way == u"closed"_s)
                    window.close();
                else
                    window.tray->quitAction->trigger();
            });
            QCOMPARE(QApplication::exec(), 0);
            QVERIFY(window.themeChangedListener->isFinished());
            QVERIFY(!card->item()->isStopping());
            QVERIFY(!card->item()->task() || card->item()->task()->isFinished());
        }
        QCOMPARE(statuses(recordPath()), QStringList{u"working"_s});
        QString error;
        const std::optional<QList<ByteRange>> workers = progress_file::decode(fileContent(file + u".obl"_s), &error);
        QVERIFY2(workers, qPrintable(error));
        const QByteArray written = fileContent(file);
        // Compares the claimed part of each range and leaves the rest alone. A worker with
        // startPos 1048576 and written() 300 covers bytes 1048576 to 1048875; a file that ends
        // earlier gives a shorter piece and fails.
        for (const ByteRange &worker : *workers) {
            const auto start = qsizetype(worker.startPos);
            const auto length = qsizetype(worker.written());
            QCOMPARE(written.mid(start, length), data.mid(start, length));
        }
        // Stopping may add progress but must not lose what was saved before the quit.
        QVERIFY(claimedBytes(file + u".obl"_s) >= savedBefore);
    }

    // Light and dark pictures of the window with cards in several states, and of the tray menu.
    void screenshots()
    {
        const QString shots = QStringLiteral(ORBALIN_BINARY_DIR) + u"/shots/shell"_s;
        QVERIFY(QDir().mkpath(shots));
        // At 128 KiB/s even eight ranges of 1 MiB take 8 s, longer than the 3.9 s of waits below,
        // so the card still shows a running download in the pictures.
        server.addFile(u"/movie.mkv"_s, randomBytes(8 * 1024 * 1024, 3), {.throttle = 128 * 1024});
        server.addFile(u"/paused.iso"_s, QByteArray(4096, 'i'));
        server.addFile(u"/done.zip"_s, QByteArray(2048, 'z'));
        QVERIFY(writeFile(downloads.filePath(u"done.zip"_s), QByteArray(2048, 'z')));
        TaskRecordFile records(recordPath());
        QVERIFY(records.append(
            {server.url(u"/movie.mkv"_s).toString(), u"movie.mkv"_s, downloads.path(), 8, u"working"_s}));
        QVERIFY(records.append(
            {server.url(u"/paused.iso"_s).toString(), u"paused.iso"_s, downloads.path(), 4, u"paused"_s}));
        QVERIFY(
            records.append({server.url(u"/done.zip"_s).toString(), u"done.zip"_s, downloads.path(), 4, u"finished"_s}));
        QVERIFY(records.append({u"http://127.0.0.1:9/gone.bin"_s, u"gone.bin"_s, downloads.path(), 2, u"paused"_s}));

        MainWindow window;
        QTest::qWait(2500); // a few progress reports
        for (const Theme theme : {Theme::Light, Theme::Dark}) {
            setTheme(theme);
            const QString mode = theme == Theme::Dark ? u"dark"_s : u"light"_s;
            QTest::qWait(300);
            QVERIFY(window.grab().save(shots + u"/main-window-"_s + mode + u".png"_s));
            // Lower than its list: the scroll bar shows.
            window.resize(960, 480);
            QTest::qWait(200);
            QVERIFY(window.grab().save(shots + u"/main-window-short-"_s + mode + u".png"_s));
            // Back to the first size, so the dark pass starts like the light one.
            window.resize(960, 780);

            FixedAcrylicSystemTrayMenu *menu = window.tray->menu;
            menu->setBlurEnabled(false);
            menu->popup(QPoint(400, 400));
            QTest::qWait(200);
            QVERIFY(menu->grab().save(shots + u"/tray-menu-"_s + mode + u".png"_s));
            menu->hide();
        }
        // The theme is set for the process, not for one window, so it is put back for whatever
        // runs next.
        setTheme(Theme::Light);
        // Pauses movie.mkv, which is still loading, before the window is destroyed.
        window.taskInterface->allPauseTasks();
    }
};

// A full QApplication is needed for the widgets and for the exec() calls in the quit tests.
QTEST_MAIN(TestTray)
#include "test_tray.moc"
