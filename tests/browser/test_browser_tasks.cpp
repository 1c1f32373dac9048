// Downloads handed over by the browser, as the main window takes them: the browser's session on
// every request of the task, the browser's name, links that have a task already, notices that
// stay few under a burst, the port-busy notice on the switch card.
#include "core/browser/browser_socket_server.h"
#include "core/browser/offer_rate_limit.h"
#include "core/settings/config.h"
#include "core/tasks/signal_bus.h"
#include "core/tasks/task_list.h"
#include "core/tasks/task_record.h"
#include "gui/cards/task_card.h"
#include "gui/cards/task_notifier.h"
#include "gui/pages/setting_interface.h"
#include "gui/pages/task_interface.h"
#include "gui/window/main_window.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"
#include "kit/widgets/caption_label.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/setting_card_group.h"
#include "kit/widgets/switch_setting_card.h"
#include "log_capture.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const BrowserSession session{
    {}, {{"cookie", "sid=s3cret"}, {"referer", "http://127.0.0.1/page"}, {"user-agent", "TestBrowser/1.0"}}};

CapturedDownload captured(const QString &url, const BrowserSession &withSession = session, const QString &fileName = {})
{
    CapturedDownload download;
    download.id = 1;
    download.url = url;
    download.fileName = fileName;
    download.session = withSession;
    return download;
}

bool carriesSession(const TestHttpRequest &request)
{
    return request.header("cookie") == "sid=s3cret" && request.header("referer") == "http://127.0.0.1/page"
           && request.header("user-agent") == "TestBrowser/1.0";
}

// The whole card within the list's visible area.
bool inView(TaskInterface *page, QWidget *card)
{
    return page->viewport()->rect().contains(QRect(card->mapTo(page->viewport(), QPoint()), card->size()));
}

bool sameAnswer(const CaptureAnswer &answer, bool accepted, const QString &reason)
{
    return answer.accepted == accepted && answer.reason == reason;
}

QString screenshotFolder()
{
    return qEnvironmentVariable("ORBALIN_SCREENSHOT_DIR");
}

// The window around part (the whole window when none), as the user sees it in either theme.
void saveInBothThemes(QWidget *window, const QString &name, QWidget *part = nullptr)
{
    if (screenshotFolder().isEmpty())
        return;
    const QRect area = part ? QRect(part->mapTo(window, QPoint()), part->size()) : window->rect();
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        setTheme(theme);
        QTest::qWait(300);
        const QString suffix = theme == Theme::Dark ? u"-dark.png"_s : u"-light.png"_s;
        QVERIFY(window->grab(area).save(QDir(screenshotFolder()).filePath(name + suffix)));
    }
    setTheme(Theme::Light);
}

} // namespace

class TestBrowserTasks : public QObject
{
    Q_OBJECT

    TestHttpServer server;
    std::unique_ptr<QTemporaryDir> app;
    std::unique_ptr<QTemporaryDir> downloads;
    QByteArray data = randomBytes(1024 * 1024 + 3, 5);

    QString downloaded(const QString &name) const { return QDir(downloads->path()).filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        StyleSheetManager::instance().applyApplicationLook();
        if (!screenshotFolder().isEmpty())
            QVERIFY(QDir().mkpath(screenshotFolder()));
    }

    void init()
    {
        app = std::make_unique<QTemporaryDir>();
        downloads = std::make_unique<QTemporaryDir>();
        cfg.appPath = app->path();
        cfg.set(cfg.checkUpdateAtStartUp, false, false);
        cfg.set(cfg.enableBrowserExtension, false, false);
        cfg.set(cfg.downloadFolder, downloads->path(), false);
        cfg.set(cfg.maxBlockNum, 2, false);
    }

    // The task asks where the browser ended up, with the browser's cookie, Referer and
    // User-Agent on every request, under the browser's name; none of it is written anywhere.
    void sessionGoesWithEveryRequest()
    {
        server.addFile(u"/start/report"_s, data);
        server.addFile(u"/final/report"_s, data);
        const QString link = server.url(u"/start/report"_s).toString();
        BrowserSession withFinal = session;
        withFinal.url = server.url(u"/final/report"_s).toString();

        LogCapture log;
        MainWindow window;
        QVERIFY(sameAnswer(window.addDownloadTaskFromWebSocket(captured(link, withFinal, u"报告 2024.pdf"_s)), true,
                           u"added"_s));
        TaskCard *card = window.taskInterface->cardOf(window.taskList->itemOf(link));
        QVERIFY(card);
        QCOMPARE(card->item()->fileName(), u"报告 2024.pdf"_s);
        QTRY_COMPARE_WITH_TIMEOUT(card->item()->status(), DownloadItem::Status::Finished, 20000);
        QCOMPARE(fileContent(downloaded(u"报告 2024.pdf"_s)), data);

        QVERIFY(server.requests(u"/start/report"_s).isEmpty());
        const QList<TestHttpRequest> requests = server.requests(u"/final/report"_s);
        QVERIFY(requests.size() >= 2); // the probe and the ranges
        for (const TestHttpRequest &request : requests)
            QVERIFY2(carriesSession(request), request.target.constData());

        QVERIFY(!fileContent(TaskList::defaultRecordPath()).contains("s3cret"));
        QVERIFY(fileContent(TaskList::defaultRecordPath()).contains(link.toUtf8()));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(u"s3cret"_s) && !line.contains(u"TestBrowser"_s), qPrintable(line));
    }

    // The final address sends the task on to another site: that site gets no cookie.
    void cookieStaysWithItsOrigin()
    {
        server.addFile(u"/other/report"_s, data);
        const QString elsewhere = server.url(u"/other/report"_s).toString().replace(u"127.0.0.1"_s, u"localhost"_s);
        server.addFile(u"/moved/report"_s, {}, {.redirectStatus = 302, .location = elsewhere.toUtf8()});
        const QString link = server.url(u"/moved/report"_s).toString();
        MainWindow window;
        QVERIFY(
            sameAnswer(window.addDownloadTaskFromWebSocket(captured(link, session, u"moved.bin"_s)), true, u"added"_s));
        TaskCard *card = window.taskInterface->cardOf(window.taskList->itemOf(link));
        QVERIFY(card);
        QTRY_COMPARE_WITH_TIMEOUT(card->item()->status(), DownloadItem::Status::Finished, 20000);
        QCOMPARE(fileContent(downloaded(u"moved.bin"_s)), data);
        QVERIFY(!server.requests(u"/moved/report"_s).isEmpty());
        for (const TestHttpRequest &request : server.requests(u"/moved/report"_s))
            QCOMPARE(request.header("cookie"), QByteArray("sid=s3cret"));
        const QList<TestHttpRequest> requests = server.requests(u"/other/report"_s);
        QVERIFY(requests.size() >= 2);
        for (const TestHttpRequest &request : requests) {
            QVERIFY2(!request.header("cookie").contains("s3cret"), request.header("cookie").constData());
            QCOMPARE(request.header("user-agent"), QByteArray("TestBrowser/1.0"));
        }
    }

    // An offer is answered only after a probe with the browser's session reached the file: a
    // link the program cannot fetch stays the browser's, and so does an offer made too long ago.
    void offersAreProbedFirst_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file") << u"/probe/file.bin"_s << u"application/octet-stream"_s << qint64(0) << true
                                << u"added"_s;
        QTest::newRow("needs the browser's password")
            << u"/probe/auth.bin"_s << QString() << qint64(0) << false << u"Client error '401 "_s;
        QTest::newRow("a web page for a file") << u"/probe/page.html"_s << u"application/pdf"_s << qint64(0) << false
                                               << u"the server answers the program with a web page"_s;
        QTest::newRow("a web page the browser took as one")
            << u"/probe/page.html"_s << u"text/html"_s << qint64(0) << true << u"added"_s;
        QTest::newRow("sent too long ago")
            << u"/probe/file.bin"_s << QString() << qint64(60000) << false << u"stale offer"_s;
        QTest::newRow("busy for a second") << u"/probe/busy.bin"_s << QString() << qint64(0) << true << u"added"_s;
        QTest::newRow("busy for an hour")
            << u"/probe/closed.bin"_s << QString() << qint64(0) << false << u"Server error '503 "_s;
    }

    void offersAreProbedFirst()
    {
        QFETCH(QString, path);
        QFETCH(QString, mime);
        QFETCH(qint64, age);
        QFETCH(bool, accepted);
        QFETCH(QString, reason);
        server.addFile(u"/probe/file.bin"_s, data);
        server.addFile(u"/probe/auth.bin"_s, data, {.failCount = 1000, .failStatus = 401});
        server.addFile(u"/probe/page.html"_s, "<html><body>sign in</body></html>",
                       {.headers = {{"content-type", "text/html; charset=utf-8"}}});
        // Its HEAD and its one-byte GET refused, with a wait short enough for the offer.
        server.addFile(u"/probe/busy.bin"_s, data,
                       {.failCount = 2, .failStatus = 503, .headers = {{"Retry-After", "1"}}});
        server.addFile(u"/probe/closed.bin"_s, data,
                       {.failCount = 1000, .failStatus = 503, .headers = {{"Retry-After", "3600"}}});
        MainWindow window;
        CapturedDownload download = captured(server.url(path).toString());
        download.mime = mime;
        download.sentAt = QDateTime::currentMSecsSinceEpoch() - age;
        QList<CaptureAnswer> answers;
        // Copies of the same click while the probe runs wait for its answer.
        for (int i = 0; i < 3; ++i)
            window.offerFromBrowser(download, [&answers](const CaptureAnswer &answer) { answers.append(answer); });
        QVERIFY(answers.isEmpty() || age > 0 || !accepted);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, 20000);
        QCOMPARE(answers.first().accepted, accepted);
        QVERIFY2(answers.first().reason.startsWith(reason), qPrintable(answers.first().reason));
        QCOMPARE(window.taskInterface->cards().size(), accepted ? 1 : 0);
        for (qsizetype i = 1; i < answers.size(); ++i) {
            QCOMPARE(answers[i].accepted, accepted);
            if (accepted)
                QCOMPARE(answers[i].reason, u"exists"_s);
        }
        window.taskInterface->allPauseTasks();
    }

    // A link good for a set number of downloads, the browser's own GET having been one of them:
    // the program answers only once its own request brought bytes of the file. A link used up
    // stays the browser's, and nothing of it is left in the program; one that serves the program
    // once more ends complete in the program, its further connections refused.
    void singleUseLinks_data()
    {
        QTest::addColumn<int>("getsLeft");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("used up") << 0 << false;
        QTest::newRow("one download left") << 1 << true;
    }

    void singleUseLinks()
    {
        QFETCH(int, getsLeft);
        QFETCH(bool, accepted);
        const QString path = u"/once/%1/single.bin"_s.arg(getsLeft);
        // Slow enough that the first connection still streams when the others are refused.
        server.addFile(path, data, {.throttle = 1024 * 1024, .getsServed = getsLeft});
        const QString link = server.url(path).toString();
        MainWindow window;
        CapturedDownload download = captured(link);
        download.sentAt = QDateTime::currentMSecsSinceEpoch();
        QList<CaptureAnswer> answers;
        for (int i = 0; i < 2; ++i)
            window.offerFromBrowser(download, [&answers](const CaptureAnswer &answer) { answers.append(answer); });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 20000);
        for (const CaptureAnswer &answer : answers)
            QCOMPARE(answer.accepted, accepted);
        QList<TestHttpRequest> gets;
        for (const TestHttpRequest &request : server.requests(path))
            if (request.method == "GET")
                gets.append(request);
        QVERIFY(!gets.isEmpty());
        if (!accepted) {
            QVERIFY2(answers[0].reason.contains(u"410"_s), qPrintable(answers[0].reason));
            QCOMPARE(answers[1].reason, answers[0].reason);
            QVERIFY(!window.taskInterface->cardOf(window.taskList->itemOf(link)));
            // The withdrawn task's files go once it has ended.
            QTRY_COMPARE_WITH_TIMEOUT(QDir(downloads->path()).entryList(QDir::Files | QDir::Hidden), QStringList(),
                                      10000);
            QVERIFY(!fileContent(TaskList::defaultRecordPath()).contains(path.toUtf8()));
            return;
        }
        QCOMPARE(answers[0].reason, u"added"_s);
        QCOMPARE(answers[1].reason, u"exists"_s);
        TaskCard *card = window.taskInterface->cardOf(window.taskList->itemOf(link));
        QVERIFY(card);
        QTRY_COMPARE_WITH_TIMEOUT(card->item()->status(), DownloadItem::Status::Finished, 30000);
        QCOMPARE(fileContent(downloaded(card->item()->fileName())), data);
        // The first GET read on to the end; the one more connection was refused, and no other tried.
        QCOMPARE(gets.first().header("range"), QByteArray("bytes=0-"));
        qsizetype allGets = 0;
        for (const TestHttpRequest &request : server.requests(path))
            allGets += request.method == "GET";
        QCOMPARE(allGets, 2);
    }

    // A link clicked again after its download completed: when the site has another file there
    // now, it is downloaded anew beside the old one; the same file only shows its card.
    void changedFileOnReclick_data()
    {
        QTest::addColumn<QByteArray>("now");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unchanged") << data << u"exists"_s;
        QTest::newRow("same size, other bytes") << randomBytes(data.size(), 6) << u"added"_s;
        QTest::newRow("other size") << randomBytes(5000, 6) << u"added"_s;
    }

    void changedFileOnReclick()
    {
        QFETCH(QByteArray, now);
        QFETCH(QString, reason);
        server.addFile(u"/again/re.bin"_s, data);
        const QString link = server.url(u"/again/re.bin"_s).toString();
        MainWindow window;
        QVERIFY(sameAnswer(window.addDownloadTaskFromWebSocket(captured(link)), true, u"added"_s));
        TaskCard *first = window.taskInterface->cardOf(window.taskList->itemOf(link));
        QVERIFY(first);
        QTRY_COMPARE_WITH_TIMEOUT(first->item()->status(), DownloadItem::Status::Finished, 20000);
        server.addFile(u"/again/re.bin"_s, now);
        QList<CaptureAnswer> answers;
        for (int click = 0; click < 2; ++click) {
            window.offerFromBrowser(captured(link),
                                    [&answers](const CaptureAnswer &answer) { answers.append(answer); });
            QTRY_COMPARE_WITH_TIMEOUT(answers.size(), click + 1, 20000);
            TaskCard *newest = window.taskInterface->cardOf(window.taskList->itemOf(link));
            QTRY_COMPARE_WITH_TIMEOUT(newest->item()->status(), DownloadItem::Status::Finished, 20000);
        }
        // The second click finds the new file's card, the file it has.
        QCOMPARE(answers[0].reason, reason);
        QCOMPARE(answers[1].reason, u"exists"_s);
        QCOMPARE(fileContent(downloaded(u"re.bin"_s)), data);
        const QList<TaskCard *> &cards = window.taskInterface->cards();
        QCOMPARE(cards.size(), reason == u"added"_s ? 2 : 1);
        TaskCard *newest = window.taskInterface->cardOf(window.taskList->itemOf(link));
        QCOMPARE(fileContent(downloaded(newest->item()->fileName())), reason == u"added"_s ? now : data);
    }

    // A password in the link: sent to its site as the browser would, kept in memory only.
    void passwordInTheLinkIsNeverWritten()
    {
        server.addFile(u"/auth/report.bin"_s, data);
        QString withPassword = server.url(u"/auth/report.bin"_s).toString();
        withPassword.replace(u"http://"_s, u"http://ann:open%20sesame@"_s);
        const QString link = server.url(u"/auth/report.bin"_s).toString();
        LogCapture log;
        MainWindow window;
        const CapturedDownload download = CapturedDownload::fromMessage(QJsonObject{{u"url"_s, withPassword}},
                                                                        withPassword);
        QVERIFY(sameAnswer(window.addDownloadTaskFromWebSocket(download), true, u"added"_s));
        TaskCard *card = window.taskInterface->cardOf(window.taskList->itemOf(link));
        QVERIFY(card);
        QTRY_COMPARE_WITH_TIMEOUT(card->item()->status(), DownloadItem::Status::Finished, 20000);
        QCOMPARE(fileContent(downloaded(u"report.bin"_s)), data);
        const QByteArray basic = "Basic " + QByteArray("ann:open sesame").toBase64();
        for (const TestHttpRequest &request : server.requests(u"/auth/report.bin"_s))
            QCOMPARE(request.header("authorization"), basic);
        QVERIFY(!fileContent(TaskList::defaultRecordPath()).contains("sesame"));
        QVERIFY(fileContent(TaskList::defaultRecordPath()).contains(link.toUtf8()));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(u"sesame"_s) && !line.contains(u"ann:"_s), qPrintable(line));
    }

    // One browser making new tasks faster than a few a second: the rest stay in the browser;
    // clicks on links it has tasks for are answered all the same.
    void floodOfNewTasksIsRefused()
    {
        MainWindow window;
        QStringList reasons;
        for (int i = 0; i < 30; ++i) {
            CapturedDownload download = captured(u"http://127.0.0.1:1/flood-%1.bin"_s.arg(i), {});
            download.client = 7;
            reasons << window.addDownloadTaskFromWebSocket(download).reason;
        }
        const int added = int(reasons.count(u"added"_s));
        QVERIFY2(added >= int(OfferRateLimit::defaultBurst) && added < 12, qPrintable(reasons.join(u',')));
        QCOMPARE(reasons.count(u"too many new tasks at once"_s), 30 - added);
        QCOMPARE(window.taskInterface->cards().size(), added);
        CapturedDownload again = captured(u"http://127.0.0.1:1/flood-0.bin"_s, {});
        again.client = 7;
        QCOMPARE(window.addDownloadTaskFromWebSocket(again).reason, u"exists"_s);
        // Another browser is not held back by the first.
        CapturedDownload other = captured(u"http://127.0.0.1:1/other.bin"_s, {});
        other.client = 8;
        QCOMPARE(window.addDownloadTaskFromWebSocket(other).reason, u"added"_s);
        window.taskInterface->allPauseTasks();
    }

    // The browser's name never replaces a file of the user's, nor one another task writes.
    void browserNameIsMadeFree()
    {
        server.addFile(u"/a/taken.bin"_s, data);
        server.addFile(u"/b/live.bin"_s, data, {.delayMs = 20000});
        server.addFile(u"/c/live.bin"_s, data, {.delayMs = 20000});
        QVERIFY(writeFile(downloaded(u"taken.bin"_s), "the user's own file"));
        MainWindow window;
        window.addDownloadTaskFromWebSocket(captured(server.url(u"/a/taken.bin"_s).toString(), {}, u"taken.bin"_s));
        window.addDownloadTaskFromWebSocket(captured(server.url(u"/b/live.bin"_s).toString(), {}, u"live.bin"_s));
        window.addDownloadTaskFromWebSocket(captured(server.url(u"/c/live.bin"_s).toString(), {}, u"live.bin"_s));
        window.addDownloadTaskFromWebSocket(captured(server.url(u"/d/x"_s).toString(), {}, u"../../escape\r\n.bin"_s));
        // A page cannot plant a hidden file such as the shell's start-up file.
        window.addDownloadTaskFromWebSocket(captured(u"http://127.0.0.1:1/e/x"_s, {}, u".bash_login"_s));
        const QList<TaskCard *> &cards = window.taskInterface->cards();
        QCOMPARE(cards.size(), 5);
        QCOMPARE(cards[4]->item()->fileName(), u"bash_login"_s);
        QCOMPARE(cards[0]->item()->fileName(), u"taken (1).bin"_s);
        QCOMPARE(cards[1]->item()->fileName(), u"live.bin"_s);
        QCOMPARE(cards[2]->item()->fileName(), u"live (1).bin"_s);
        QCOMPARE(cards[3]->item()->fileName(), u"escape__.bin"_s);
        QTRY_COMPARE_WITH_TIMEOUT(cards[0]->item()->status(), DownloadItem::Status::Finished, 20000);
        QCOMPARE(fileContent(downloaded(u"taken.bin"_s)), QByteArray("the user's own file"));
        window.taskInterface->allPauseTasks();
    }

    // A link that has a task already: shown, or downloaded again when its task is lost; never a
    // second task, and the extension is always told the program has it.
    void linkWithATask_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason");
        QTest::newRow("working") << u"working"_s << u"exists"_s;
        QTest::newRow("paused") << u"paused"_s << u"exists"_s;
        QTest::newRow("finished") << u"finished"_s << u"exists"_s;
        QTest::newRow("finished, file deleted since") << u"gone"_s << u"restarted"_s;
        QTest::newRow("failed") << u"failed"_s << u"restarted"_s;
    }

    void linkWithATask()
    {
        QFETCH(QString, state);
        QFETCH(QString, reason);
        const QString path = u"/again/"_s + state;
        server.addFile(path, data,
                       {.throttle = state == u"paused"_s ? 64 * 1024 : 0,
                        .delayMs = state == u"working"_s ? 20000 : 0});
        if (state == u"failed"_s)
            server.setOptions(path, {.failCount = 1000, .failStatus = 404});
        const QString link = server.url(path).toString();
        MainWindow window;
        window.addDownloadTaskFromWebSocket(captured(link, {}));
        TaskCard *card = window.taskInterface->cardOf(window.taskList->itemOf(link));
        QVERIFY(card);
        if (state == u"paused"_s) {
            QTRY_VERIFY(card->item()->hasFileName());
            card->pauseTask();
            server.setOptions(path, {});
        } else if (state == u"finished"_s || state == u"gone"_s) {
            QTRY_COMPARE_WITH_TIMEOUT(card->item()->status(), DownloadItem::Status::Finished, 20000);
            if (state == u"gone"_s)
                QVERIFY(QFile::remove(downloaded(card->item()->fileName())));
        } else if (state == u"failed"_s) {
            QTRY_VERIFY_WITH_TIMEOUT(card->item()->task() && card->item()->task()->hasFailed(), 20000);
            QTRY_VERIFY(card->infoLabel->text().startsWith(u"Error: "_s));
            server.setOptions(path, {});
        }
        window.hide();
        window.switchTo(window.settingInterface);
        server.clearRequests();

        QVERIFY(sameAnswer(window.addDownloadTaskFromWebSocket(captured(link)), true, reason));
        QCOMPARE(window.taskInterface->cards().size(), 1);
        QCOMPARE(window.currentPage(), window.taskInterface);
        QTRY_VERIFY(window.isVisible());
        if (reason == u"restarted"_s) {
            QCOMPARE(card->item()->status(), DownloadItem::Status::Working);
            QTRY_COMPARE_WITH_TIMEOUT(card->item()->status(), DownloadItem::Status::Finished, 20000);
            QCOMPARE(fileContent(downloaded(card->item()->fileName())), data);
            // Downloaded again with the session the click brought.
            QVERIFY(!server.requests(path).isEmpty());
            for (const TestHttpRequest &request : server.requests(path))
                QVERIFY(carriesSession(request));
        } else if (state == u"paused"_s) {
            // Kept for the resume.
            QCOMPARE(card->item()->status(), DownloadItem::Status::Paused);
            card->pauseTask();
            QTRY_COMPARE_WITH_TIMEOUT(card->item()->status(), DownloadItem::Status::Finished, 20000);
            for (const TestHttpRequest &request : server.requests(path))
                QVERIFY(carriesSession(request));
        }
        window.taskInterface->allPauseTasks();
    }

    // Restarted, the program no longer has the session: the server refuses, the card says why
    // and what to do, and the click in the browser goes on from the bytes already there.
    void sessionNeededAfterRestart()
    {
        const QByteArray big = randomBytes(4 * 1024 * 1024, 9);
        server.addFile(u"/session.bin"_s, big, {.throttle = 256 * 1024});
        const QString link = server.url(u"/session.bin"_s).toString();
        {
            MainWindow window;
            window.addDownloadTaskFromWebSocket(captured(link));
            TaskCard *card = window.taskInterface->cardOf(window.taskList->itemOf(link));
            QTRY_VERIFY_WITH_TIMEOUT(card->lastProcess() > 512 * 1024, 20000);
            card->pauseTask();
        }
        QVERIFY(QFile::exists(downloaded(u"session.bin.obl"_s)));
        server.setOptions(u"/session.bin"_s, {.throttle = 256 * 1024, .failCount = 1000, .failStatus = 403});

        MainWindow window;
        TaskCard *card = window.taskInterface->cardOf(window.taskList->itemOf(link));
        QVERIFY(card);
        QTRY_COMPARE_WITH_TIMEOUT(card->infoLabel->text(), TaskCard::sessionNeededText(), 20000);
        window.resize(1000, 400);
        saveInBothThemes(&window, u"card-session-needed"_s);

        server.setOptions(u"/session.bin"_s, {.throttle = 4 * 1024 * 1024});
        server.clearRequests();
        QVERIFY(sameAnswer(window.addDownloadTaskFromWebSocket(captured(link)), true, u"restarted"_s));
        QTRY_COMPARE_WITH_TIMEOUT(card->item()->status(), DownloadItem::Status::Finished, 30000);
        QCOMPARE(fileContent(downloaded(u"session.bin"_s)), big);
        // Every range went on from where its bytes ended.
        for (const TestHttpRequest &request : server.requests(u"/session.bin"_s)) {
            QVERIFY(carriesSession(request));
            QVERIFY2(!request.hasRange() || request.rangeStart > 0, request.target.constData());
        }
    }

    // However many copies of one link arrive, one card, one tray message, at most one notice.
    void burstShowsFewNotices()
    {
        server.addFile(u"/burst.bin"_s, data);
        const QString link = server.url(u"/burst.bin"_s).toString();
        MainWindow window;
        // Links captured by the tests before are told by now.
        QTest::qWait(int(TaskNotifier::capturedPeriod.count()) + 100);
        QSignalSpy trayMessages(&TaskNotifier::instance(), &TaskNotifier::messageShown);
        for (int i = 0; i < 1000; ++i)
            window.addDownloadTaskFromWebSocket(captured(link));
        for (int i = 0; i < 1000; ++i)
            Q_EMIT signalBus.addTaskSignal(link, downloads->path(), 2, QString(), u"working"_s, false);
        QCOMPARE(window.taskInterface->cards().size(), 1);
        QCOMPARE(trayMessages.size(), 1);
        QVERIFY(window.findChildren<InfoBar *>().size() <= 1);
        QCoreApplication::processEvents();
        QVERIFY(window.findChildren<InfoBar *>().size() <= 1);

        // Many links: the first is named, the rest told in one message after it.
        QTest::qWait(int(TaskNotifier::capturedPeriod.count()) + 100);
        trayMessages.clear();
        for (int i = 0; i < 20; ++i) {
            // From as many browsers: one alone may not make that many tasks at once.
            CapturedDownload download = captured(server.url(u"/many/%1"_s.arg(i)).toString(), {});
            download.client = 100 + i;
            window.addDownloadTaskFromWebSocket(download);
        }
        QCOMPARE(trayMessages.size(), 1);
        QCOMPARE(trayMessages.first().at(1).toString(),
                 TaskNotifier::capturedText(server.url(u"/many/0"_s).toString()));
        QVERIFY(trayMessages.wait(int(TaskNotifier::capturedPeriod.count()) * 3));
        QCOMPARE(trayMessages.size(), 2);
        QCOMPARE(trayMessages.last().at(1).toString(), TaskNotifier::capturedMoreText(19));

        // A burst for a link whose task fails downloads it again once, not once a copy.
        server.addFile(u"/failing.bin"_s, data, {.failCount = 100000, .failStatus = 404});
        const QString failing = server.url(u"/failing.bin"_s).toString();
        window.addDownloadTaskFromWebSocket(captured(failing, {}));
        TaskCard *card = window.taskInterface->cardOf(window.taskList->itemOf(failing));
        QTRY_VERIFY(card->item()->isLost());
        int restarted = 0;
        for (int i = 0; i < 1000; ++i)
            restarted += window.addDownloadTaskFromWebSocket(captured(failing)).reason == u"restarted"_s;
        QCOMPARE(restarted, 1);
        window.taskInterface->allPauseTasks();
    }

    // A new card comes into view, wherever the list was; so does the card of a link clicked again.
    void cardsComeIntoView()
    {
        MainWindow window;
        window.resize(960, 600);
        TaskInterface *page = window.taskInterface;
        for (int i = 0; i < 12; ++i)
            Q_EMIT signalBus.addTaskSignal(u"http://127.0.0.1:1/view-%1.bin"_s.arg(i), downloads->path(), 2,
                                           u"view-%1.bin"_s.arg(i), u"paused"_s, false);
        QTRY_VERIFY(inView(page, page->cards().last()));
        QVERIFY(!inView(page, page->cards().first()));

        window.addDownloadTaskFromWebSocket(captured(u"http://127.0.0.1:1/view-0.bin"_s));
        QTRY_VERIFY(inView(page, page->cards().first()));
    }

    // A folder new tasks cannot write into: the link is refused, the browser keeps it.
    void refusedWithoutAFolder()
    {
        QVERIFY(writeFile(downloaded(u"a-file"_s), "x"));
        cfg.set(cfg.downloadFolder, downloaded(u"a-file"_s), false);
        LogCapture log;
        MainWindow window;
        QVERIFY(sameAnswer(window.addDownloadTaskFromWebSocket(captured(u"http://127.0.0.1:1/r.bin"_s)), false,
                           u"cannot write into the download folder"_s));
        QVERIFY(window.taskInterface->cards().isEmpty());
        QVERIFY(log.contains(u"warning|Refused link http://127.0.0.1:1/r.bin: cannot write into the download folder "_s
                             + downloaded(u"a-file"_s)));

        QVERIFY(MainWindow::canDownloadInto(downloads->path()));
        QVERIFY(MainWindow::canDownloadInto(downloaded(u"new"_s)));
        QVERIFY(!MainWindow::canDownloadInto(downloaded(u"a-file"_s)));
        QVERIFY(!MainWindow::canDownloadInto(downloaded(u"missing/new"_s)));
    }

    // Another program holds the port: said once in the log and on the switch card; the server
    // takes the port quietly once it is free.
    void portBusyIsShownAndTriedAgain()
    {
        QTcpServer other;
        if (!other.listen(QHostAddress::LocalHost, BrowserSocketServer::defaultPort))
            QSKIP("port 14370 is taken by another program");
        LogCapture log;
        cfg.set(cfg.enableBrowserExtension, true, false);
        MainWindow window;
        SettingInterface *settings = window.settingInterface;
        QVERIFY(window.browserExtensionServer);
        QVERIFY(!window.browserExtensionServer->isListening());
        QCOMPARE(settings->browserExtensionCard->content(), SettingInterface::portBusyText());
        QCOMPARE(settings->browserExtensionCard->contentLabel()->colorToken(), FluentColor::SystemFillColorCaution);
        QCOMPARE(log.lines().filter(u"Failed to listen"_s).size(), 1);

        window.switchTo(settings);
        window.resize(1000, 700);
        settings->ensureWidgetVisible(settings->browserGroup);
        QTest::qWait(300);
        saveInBothThemes(&window, u"extension-port-busy"_s, settings->browserGroup);

        other.close();
        QSignalSpy listening(window.browserExtensionServer.data(), &BrowserSocketServer::listeningChanged);
        // The product's period, ten seconds, and a margin.
        QVERIFY(listening.wait(30000));
        QCOMPARE(settings->browserExtensionCard->content(), u"接收来自浏览器的下载信息，请安装浏览器扩展后使用"_s);
        QCOMPARE(settings->browserExtensionCard->contentLabel()->colorToken(), FluentColor::TextFillColorSecondary);
        QCOMPARE(log.lines().filter(u"Failed to listen"_s).size(), 1);
        QVERIFY(log.contains(u"info|Server started on ws://127.0.0.1:14370"_s));
        window.stopBrowserExtensionServer();
    }
};

QTEST_MAIN(TestBrowserTasks)
#include "test_browser_tasks.moc"
