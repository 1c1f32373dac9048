#include "app/common/config.h"
#include "app/common/custom_socket.h"
#include "app/common/signal_bus.h"
#include "app/common/task_record.h"
#include "app/common/task_record_file.h"
#include "app/components/task_card.h"
#include "app/components/task_notifier.h"
#include "app/view/main_window.h"
#include "app/view/setting_interface.h"
#include "app/view/task_interface.h"
#include "kit/theme.h"
#include "kit/window/navigation_bar.h"

#include <QCloseEvent>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using namespace Qt::StringLiterals;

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
        QCOMPARE(window.size(), QSize(960, 780));
        QVERIFY(window.isVisible());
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

    // Every record becomes a request, in file order, marked as rebuilt.
    void recordsBecomeRequests()
    {
        TaskRecordFile file(appFolder.filePath(u"Orbalin 记录文件"_s));
        QFile::remove(file.path());
        const QList<TaskRecord> records{
            {u"http://127.0.0.1:1/a"_s, u"a.bin"_s, appFolder.path(), 4, u"paused"_s},
            {u"http://127.0.0.1:1/b"_s, u"b.bin"_s, appFolder.path(), 8, u"finished"_s},
        };
        for (const TaskRecord &record : records)
            QVERIFY(file.append(record));
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        MainWindow window;
        QCOMPARE(requests.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(requests.at(i).at(0).toString(), records.at(i).url);
            QCOMPARE(requests.at(i).at(1).toString(), records.at(i).filePath);
            QCOMPARE(requests.at(i).at(2).toInt(), records.at(i).blockNum);
            QCOMPARE(requests.at(i).at(3).toString(), records.at(i).fileName);
            QCOMPARE(requests.at(i).at(4).toString(), records.at(i).status);
            QCOMPARE(requests.at(i).at(5).toBool(), true);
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
            QWebSocket client;
            QSignalSpy received(&client, &QWebSocket::textMessageReceived);
            client.open(QUrl(u"ws://127.0.0.1:14370"_s));
            QVERIFY(received.wait(5000));
            QCOMPARE(received.first().first().toString(), OrbalinSocketServer::versionMessage());
            client.sendTextMessage(u"{\"id\":1,\"url\":\""_s + link + u"\",\"state\":\"in_progress\"}"_s);
            QVERIFY(received.wait(5000));
            QTest::qWait(200); // a second handler connection would show up here
            QCOMPARE(received.size(), 2);
            QCOMPARE(received.last().first().toString(),
                     OrbalinSocketServer::ackMessage(1, CaptureAnswer{true, u"added"_s}));
            const TaskCard *card = window.taskInterface->cards().last();
            QCOMPARE(card->url(), link);
            QCOMPARE(card->filePath(), appFolder.path());
            QCOMPARE(card->maxBlockNum(), 12);
            QCOMPARE(card->status(), u"working"_s);
            QVERIFY(!card->autoCreated());
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first(), QVariantList({u"Orbalin"_s, TaskNotifier::capturedText(link)}));
            messages.clear();
        };

        window.runBrowserExtensionServer();
        QPointer<OrbalinSocketServer> first = window.browserExtensionServer;
        window.runBrowserExtensionServer();
        QCOMPARE(window.browserExtensionServer, first);
        if (!first->isListening())
            QSKIP("port 14370 is taken by another program");
        sendLink(u"http://127.0.0.1:1/from-browser.bin"_s);

        window.stopBrowserExtensionServer();
        QVERIFY(!window.browserExtensionServer);
        QTRY_VERIFY(!first);
        window.runBrowserExtensionServer();
        QVERIFY(window.browserExtensionServer);
        // Links a few seconds apart are each told on their own.
        QTest::qWait(int(TaskNotifier::capturedPeriod.count()) + 100);
        sendLink(u"http://127.0.0.1:1/from-browser-again.bin"_s);
        window.stopBrowserExtensionServer();
        window.taskInterface->allPauseTasks();
    }

    void unfinishedTasksLogText()
    {
        QCOMPARE(MainWindow::unfinishedTasksLogText({}), u"Unfinished Task is following:[]"_s);
        QCOMPARE(MainWindow::unfinishedTasksLogText({u"{'a': 1}"_s, u"x"_s}),
                 u"Unfinished Task is following:[\"{'a': 1}\", 'x']"_s);
    }

    void closeHides()
    {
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
