#include "core/browser/browser_socket_server.h"
#include "core/settings/config.h"
#include "core/tasks/signal_bus.h"
#include "core/tasks/task_list.h"
#include "core/tasks/task_record.h"
#include "core/tasks/task_record_file.h"
#include "core/update/get_update_thread.h"
#include "gui/cards/task_card.h"
#include "gui/cards/task_notifier.h"
#include "gui/dialogs/check_update.h"
#include "gui/pages/setting_interface.h"
#include "gui/pages/task_interface.h"
#include "gui/window/custom_splash_screen.h"
#include "gui/window/main_window.h"
#include "kit/theme.h"
#include "kit/widgets/info_bar.h"
#include "kit/window/navigation_bar.h"
#include "kit/window/title_bar.h"
#include "kit/window/title_bar_button.h"
#include "log_capture.h"
#include "paired_client.h"
#include "test_http_server.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace {

// Light and dark pictures of the window, shots/shell/<name>-light.png and -dark.png.
bool savePictures(QWidget *window, const QString &name)
{
    const QString shots = QStringLiteral(ORBALIN_BINARY_DIR) + u"/shots/shell"_s;
    bool saved = QDir().mkpath(shots);
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        setTheme(theme);
        QTest::qWait(100);
        const QString mode = theme == Theme::Dark ? u"dark"_s : u"light"_s;
        saved = window->grab().save(shots + u'/' + name + u'-' + mode + u".png"_s) && saved;
    }
    setTheme(Theme::Light);
    return saved;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir appFolder;

private Q_SLOTS:
    void initTestCase()
    {
        cfg.appPath = appFolder.path();
        cfg.set(cfg.checkUpdateAtStartUp, false, false);
    }

    void missingRecordFileIsCreatedEmpty()
    {
        QFile::remove(appFolder.filePath(u"Orbalin 记录文件"_s));
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        MainWindow window;
        QVERIFY(QFile::exists(appFolder.filePath(u"Orbalin 记录文件"_s)));
        QCOMPARE(requests.size(), 0);
        QCOMPARE(window.windowTitle(), u"Orbalin"_s);
        // 960 x 780 where the screen has room. The offscreen one is smaller, and narrower
        // than the task page's minimum: the window starts at its left edge and fits its height.
        const QRect available = window.screen()->availableGeometry();
        QCOMPARE(window.geometry(), MainWindow::placement(QSize(960, 780), window.minimumSizeHint(), available));
        QVERIFY(window.y() >= available.y() && window.geometry().bottom() <= available.bottom());
        QVERIFY(window.isVisible());
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        const QSize minimum(500, 400);
        QTest::newRow("room to spare: centred")
            << minimum << QRect(0, 0, 960 + 480, 780 + 260) << QRect(240, 130, 960, 780);
        QTest::newRow("task bar above or a second screen: its origin counts")
            << minimum << QRect(1920, 40, 1440, 1000) << QRect(1920 + 240, 40 + 110, 960, 780);
        QTest::newRow("zoom 1.5 on 1000 px: shrunk to the area")
            << minimum << QRect(0, 0, 1706, 640) << QRect(373, 0, 960, 640);
        QTest::newRow("smaller than the minimum: at the area's top left")
            << QSize(1000, 700) << QRect(0, 30, 800, 600) << QRect(0, 30, 1000, 700);
    }

    void placement()
    {
        QFETCH(QSize, minimum);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        QCOMPARE(MainWindow::placement(QSize(960, 780), minimum, available), expected);
    }

    // The expanded navigation pane lies over the content of a window too narrow for both,
    // leaves the window's size alone, and folds at a click on the content.
    void navigationPaneOverlays()
    {
        MainWindow window;
        window.resize(900, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!window.splashScreen);
        NavigationBar *bar = window.navigationBar();
        QVERIFY(!bar->isExpanded());
        const QSize size = window.size();
        const QRect content = window.contentLayer()->geometry();

        bar->setExpanded(true);
        QVERIFY(bar->isOverlay());
        QCOMPARE(window.size(), size);
        QCOMPARE(window.contentLayer()->geometry(), content);
        QVERIFY(bar->geometry().intersects(content));
        QVERIFY(bar->width() > NavigationBar::compactWidth);
        QVERIFY(savePictures(&window, u"navigation-over-content"_s));

        // Through the window, as a real click comes.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(window.width() - 40, 300));
        QVERIFY(!bar->isExpanded());
        QVERIFY(!bar->isOverlay());
        QCOMPARE(window.size(), size);
        QCOMPARE(bar->width(), NavigationBar::compactWidth);

        // Wide enough for both: beside the content, which gives way.
        window.resize(1400, 700);
        bar->setExpanded(true);
        QVERIFY(!bar->isOverlay());
        QCOMPARE(window.size(), QSize(1400, 700));
        QTRY_COMPARE(window.contentLayer()->x(), bar->width());
        bar->setExpanded(false);
        QCOMPARE(window.size(), QSize(1400, 700));
    }

    // At start without a network the update check shows nothing and leaves one log line;
    // the same failure of a check the user asked for is shown, in Chinese.
    void offlineStartShowsNothing()
    {
        quint16 port = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            port = closed.serverPort();
        }
        // A proxy that is down stands for the missing network; nothing leaves the machine.
        cfg.set(cfg.proxyServer, u"http://127.0.0.1:%1"_s.arg(port), false);
        cfg.set(cfg.checkUpdateAtStartUp, true, false);
        LogCapture log;
        {
            MainWindow window;
            QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<GetUpdateThread *>().isEmpty(), 30000);
            QTest::qWait(100);
            QVERIFY(window.findChildren<InfoBar *>().isEmpty());
            QCOMPARE(log.texts(spdlog::level::err).size(), 1);
            QVERIFY2(log.texts(spdlog::level::err).first().startsWith(u"获取更新失败：NetworkError: "_s),
                     qPrintable(log.texts(spdlog::level::err).first()));

            checkUpdate(&window);
            QTRY_VERIFY_WITH_TIMEOUT(!window.findChildren<InfoBar *>().isEmpty(), 30000);
            InfoBar *bar = window.findChildren<InfoBar *>().first();
            QCOMPARE(bar->content(), u"获取更新失败：无法连接到更新服务器，请检查网络连接或代理设置"_s);
            // Left of the title bar's buttons: the window can be closed while the bar shows.
            QTRY_VERIFY(bar->geometry().right() < window.titleBar()->minimizeButton()->x());
            QVERIFY(savePictures(&window, u"update-failed-bar"_s));
        }
        cfg.set(cfg.checkUpdateAtStartUp, false, false);
        cfg.set(cfg.proxyServer, u"Off"_s, false);
    }

    void navigation()
    {
        MainWindow window;
        NavigationBar *bar = window.navigationBar();
        QCOMPARE(window.currentPage(), window.taskInterface);
        QCOMPARE(bar->item(u"addTaskButton"_s)->text(), u"新建任务"_s);
        QVERIFY(!bar->item(u"addTaskButton"_s)->isSelectable());
        QCOMPARE(bar->item(window.taskInterface->objectName())->text(), u"任务列表"_s);
        QCOMPARE(bar->item(window.settingInterface->objectName())->text(), u"设置"_s);
    }

    // Every record becomes an item of the task list, in file order, marked as rebuilt.
    void recordsBecomeItems()
    {
        TaskRecordFile file(appFolder.filePath(u"Orbalin 记录文件"_s));
        QFile::remove(file.path());
        const QList<TaskRecord> records{
            {u"http://127.0.0.1:1/a"_s, u"a.bin"_s, appFolder.path(), 4, u"paused"_s},
            {u"http://127.0.0.1:1/b"_s, u"b.bin"_s, appFolder.path(), 8, u"finished"_s},
        };
        for (const TaskRecord &record : records)
            QVERIFY(file.append(record));
        MainWindow window;
        const QList<DownloadItem *> &items = window.taskList->items();
        QCOMPARE(items.size(), 2);
        QCOMPARE(window.taskInterface->cards().size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(items.at(i)->url(), records.at(i).url);
            QCOMPARE(items.at(i)->folder(), records.at(i).filePath);
            QCOMPARE(items.at(i)->connections(), records.at(i).blockNum);
            QCOMPARE(items.at(i)->fileName(), records.at(i).fileName);
            QCOMPARE(DownloadItem::statusText(items.at(i)->status()), records.at(i).status);
            QVERIFY(items.at(i)->fromRecord());
            QCOMPARE(window.taskInterface->cards().at(i)->item(), items.at(i));
        }
        QFile::remove(file.path());
    }

    // Repeated runs keep one server and one handler; a stop and a new run serve again.
    void browserLinksBecomeTasks()
    {
        cfg.set(cfg.downloadFolder, appFolder.path(), false);
        cfg.set(cfg.maxBlockNum, 12, false);
        MainWindow window;
        QVERIFY(!window.browserExtensionServer);
        QSignalSpy messages(&TaskNotifier::instance(), &TaskNotifier::messageShown);

        const auto sendLink = [&](const QString &link) {
            // Paired with the secret the window made in its program folder.
            const std::optional<QByteArray> secret = PairingSecret::load(cfg.appPath);
            QVERIFY(secret);
            auto paired = connectPairedClient(QUrl(u"ws://127.0.0.1:14370"_s), *secret);
            QVERIFY(paired && paired->serverProofHeld);
            QWebSocket &client = *paired->socket;
            QSignalSpy &received = *paired->messages;
            QCOMPARE(received.first().first().toString(), BrowserSocketServer::versionMessage());
            client.sendTextMessage(u"{\"id\":1,\"url\":\""_s + link + u"\",\"state\":\"in_progress\"}"_s);
            QVERIFY(received.wait(15000));
            QTest::qWait(200); // a second handler connection would show up here
            QCOMPARE(received.size(), 2);
            QCOMPARE(received.last().first().toString(),
                     BrowserSocketServer::ackMessage(1, CaptureAnswer{true, u"added"_s}));
            const TaskCard *card = window.taskInterface->cards().last();
            QCOMPARE(card->item()->url(), link);
            QCOMPARE(card->item()->folder(), appFolder.path());
            QCOMPARE(card->item()->connections(), 12);
            QCOMPARE(card->item()->status(), DownloadItem::Status::Working);
            QVERIFY(!card->item()->fromRecord());
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first(), QVariantList({u"Orbalin"_s, TaskNotifier::capturedText(link)}));
            messages.clear();
        };

        window.runBrowserExtensionServer();
        QPointer<BrowserSocketServer> first = window.browserExtensionServer;
        window.runBrowserExtensionServer();
        QCOMPARE(window.browserExtensionServer, first);
        if (!first->isListening())
            QSKIP("port 14370 is taken by another program");
        // A link the program can reach: offers are answered only after a probe found the file.
        TestHttpServer server;
        QVERIFY(server.start());
        // Slow enough that no notice of a finished task comes in between.
        server.addFile(u"/from-browser.bin"_s, QByteArray(16 * 1024 * 1024, 'b'), {.throttle = 16 * 1024});
        server.addFile(u"/from-browser-again.bin"_s, QByteArray(16 * 1024 * 1024, 'c'), {.throttle = 16 * 1024});
        sendLink(server.url(u"/from-browser.bin"_s).toString());

        window.stopBrowserExtensionServer();
        QVERIFY(!window.browserExtensionServer);
        QTRY_VERIFY(!first);
        window.runBrowserExtensionServer();
        QVERIFY(window.browserExtensionServer);
        // Links a few seconds apart are each told on their own.
        QTest::qWait(int(TaskNotifier::capturedPeriod.count()) + 100);
        sendLink(server.url(u"/from-browser-again.bin"_s).toString());
        window.stopBrowserExtensionServer();
        window.taskInterface->allPauseTasks();
    }

    void closeHides()
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("no tray here: closing quits (TestTray::quitEndsTheProgram)");
        MainWindow window;
        QVERIFY(window.isVisible());
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());
    }

    void toggleTheme()
    {
        MainWindow window;
        window.toggleTheme(u"Dark"_s);
        QVERIFY(isDarkTheme());
        window.toggleTheme(u"Other"_s);
        QVERIFY(isDarkTheme());
        window.toggleTheme(u"Light"_s);
        QVERIFY(!isDarkTheme());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
