// The task card against the in-process test server: states, transitions and the record
// file kept in step, pause and resume without losing progress, delete, MD5, and the
// progress display driven by reports.
#include "card_fixture.h"
#include "core/tasks/file_md5_thread.h"
#include "engine/files/progress_file.h"
#include "gui/cards/task_notifier.h"
#include "gui/cards/task_progress.h"
#include "gui/cards/task_progress_bar.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"
#include "kit/widgets/hyperlink_button.h"
#include "kit/widgets/transparent_tool_button.h"
#include "test_http_server.h"

#include <QAccessible>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QWidget>

// Drives task cards through download, pause, resume, delete and checksum checks against a local
// HTTP server, and compares what the user sees with the item's status, the record lines and the
// files on disk. makeCard adds a request to the task list and wraps the resulting item in a card;
// pauseTask, cancelTask or a button click then moves it on, and spies or polling wait for what the
// task does on its own thread. The server and its test data are shared by the whole run, while
// folders, list and window are rebuilt for each test function and data row. Helpers check the
// painted bars, compute expected digests and save pictures. The metatype declared here lets a
// digest travel through a data table column to QFETCH.
Q_DECLARE_METATYPE(ExpectedDigest)

namespace {
// Counts a task's progress reports in the test thread.
class ReportCounter : public QObject
{
public:
    // The context object lives in the test thread and the connection is queued, so the count
    // changes only while the test runs its event loop. No lock is needed, and a value read between
    // two waits is stable.
    explicit ReportCounter(DownloadTask *task)
    {
        connect(
            task, &DownloadTask::rangeProgressChanged, this, [this] { ++count; }, Qt::QueuedConnection);
    }
    int count = 0;
};

// What the row paints and what assistive technology reads of it agree with the values.
// Bars listed in waiting are the ranges a capped server refused for now: paused colour, said so.
void checkRow(TaskProgressBar *row, ProgressState state, const QList<int> &values, const QList<int> &waiting = {})
{
    // A failing QCOMPARE or QVERIFY returns from this helper only. The failure is recorded, but
    // the calling test goes on with its next statement.
    QCOMPARE(row->state(), state);
    // Compares only as many bars as the caller listed. A row with fewer bars fails here, which
    // also keeps the indexing in the loop within range.
    QCOMPARE(row->values().mid(0, values.size()), values);
    // The interface belongs to Qt's accessibility cache, so it is not deleted here.
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(row);
    QVERIFY(access);
    // Hidden surplus bars must not be reported to a screen reader: the child count follows the
    // bars shown, not the bars that exist.
    QCOMPARE(access->childCount(), row->shownCount());
    const QImage image = row->grab().toImage();
    for (int i = 0; i < values.size(); ++i) {
        const bool parked = waiting.contains(i);
        // A waiting bar is judged by the paused colour although the row as a whole is still in
        // another state, so one row can hold two colours.
        const QColor indicator = progressIndicatorColor(parked ? ProgressState::Paused : state);
        QAccessibleInterface *bar = access->child(i);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), values[i]);
        QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 100);
        // A bar at 50 reads "50%", and a waiting one reads the same with the queued note appended,
        // so the waiting state is not told by colour alone.
        QCOMPARE(bar->text(QAccessible::Value), u"%1%"_s.arg(values[i]) + (parked ? u"（排队中）"_s : QString()));
        // The middle row of the 3 px indicator, past its rounded start, in the state's colour.
        const QRect rect = row->barRect(i);
        const QColor pixel = image.pixelColor(rect.left() + 2, 2);
        // Each channel may be off by 3 to allow for rounding in the painting, and the pixel must
        // be nearly opaque, so a translucent track of a similar hue does not count as filled.
        const bool filled = std::abs(pixel.red() - indicator.red()) <= 3
                            && std::abs(pixel.green() - indicator.green()) <= 3
                            && std::abs(pixel.blue() - indicator.blue()) <= 3 && pixel.alpha() > 240;
        // A waiting bar at 0 has no indicator to sample, so the pixel lies on its track. A grey
        // has nearly equal red and blue and fails the difference of 40, while orange has far more
        // red than blue.
        if (parked && values[i] == 0) {
            // Its thin track alone, in the paused colour's orange rather than the grey of a track.
            QVERIFY2(pixel.red() - pixel.blue() > 40, qPrintable(u"bar %1 pixel %2"_s.arg(i).arg(pixel.name())));
            // The fill check below would say nothing about the track's colour, so this bar is
            // done.
            continue;
        }
        // Works in both directions: a bar with progress must show the indicator colour, and one at
        // 0 must not. Bars narrower than 6 px are expected not to match, because the sample two
        // pixels in then falls into the rounded ends.
        QVERIFY2(filled == (values[i] > 0 && rect.width() >= 6),
                 qPrintable(u"bar %1 value %2 pixel %3"_s.arg(i).arg(values[i]).arg(pixel.name(QColor::HexArgb))));
    }
}
// Maps the program's digest algorithms to Qt's, so expected values are computed by Qt and not by
// the code under test.
QCryptographicHash::Algorithm qtAlgorithm(ExpectedDigest::Algorithm algorithm)
{
    // There is no default case, so a compiler that warns about incomplete switches will point here
    // when an algorithm is added. The return after the switch only serves values outside the
    // enumeration.
    switch (algorithm) {
    case ExpectedDigest::Algorithm::Sha256:
        return QCryptographicHash::Sha256;
    case ExpectedDigest::Algorithm::Sha1:
        return QCryptographicHash::Sha1;
    case ExpectedDigest::Algorithm::Sha512:
        return QCryptographicHash::Sha512;
    case ExpectedDigest::Algorithm::Md5:
        return QCryptographicHash::Md5;
    }
    return QCryptographicHash::Sha256;
}

// Holds the raw hash bytes, not their hex text. Callers use hex() where the card shows the digest.
ExpectedDigest digestOf(ExpectedDigest::Algorithm algorithm, const QByteArray &content)
{
    return {algorithm, QCryptographicHash::hash(content, qtAlgorithm(algorithm))};
}

// Lower-case hex, two characters per byte and so 64 in all, which is the form the card's copy
// button puts on the clipboard.
QString sha256Hex(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// The card as it shows, light and dark, over the window's base colour.
void saveCardPictures(QWidget *window, TaskCard *card, const QString &name)
{
    // With the card at 12,12 and a margin of 12 on each side, the grabbed area starts at 0,0 and
    // measures 793 + 24 = 817 by 119 + 24 = 143, which fits in the 900 by 400 window made in init.
    card->setGeometry(12, 12, 793, 119);
    StyleSheetManager::instance().applyApplicationLook();
    window->setAutoFillBackground(true);
    window->show();
    // The build has to define this macro as a string literal with the build folder. Pictures go
    // there and not into the temporary folders, which vanish after each test.
    const QString shots = QStringLiteral(ORBALIN_BINARY_DIR) + u"/shots/cards"_s;
    QVERIFY(QDir().mkpath(shots));
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        setTheme(theme);
        // Runs the event loop briefly so that the style change reaches the widgets before the
        // grab.
        QTest::qWait(50);
        QVERIFY(window->grab(card->geometry().adjusted(-12, -12, 12, 12))
                    .save(shots + u'/' + name + u'-' + (theme == Theme::Dark ? u"dark"_s : u"light"_s) + u".png"_s));
    }
    // The theme is global to the program, so it is put back for the tests that follow.
    setTheme(Theme::Light);
}
} // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase once, then init and
// cleanup around each test function and each of its data rows. A slot whose name ends in _data
// fills the table for the function of the same name. The server outlives the single test, so a
// test that changes the options of a path others use has to put them back.
class TestTaskCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void namedTaskFinishes();
    void namelessTaskRecordsWhenProbed();
    void pauseAndResumeKeepProgress();
    void pauseWhileProbing();
    void rebuiltCards_data();
    void rebuiltCards();
    void probeErrors();
    void deleteCard_data();
    void deleteCard();
    void deleteDialogCancelled_data();
    void deleteDialogCancelled();
    void md5OfFinishedFile();
    void progressDisplay();
    void paintedRowPerState();
    void unknownSizeIsBusy();
    void restoredPausedShowsSavedProgress();
    void errorStaysWhileNothingMoves();
    void md5CanBeSelectedAndCopied();
    void pauseEndsWithoutWaiting();
    void restoredFinishedCardPictures();
    void checksumVerdicts_data();
    void checksumVerdicts();
    void verifyingWhileTheTailIsHashed();
    void restoredDigests_data();
    void restoredDigests();

private:
    // The defaults describe a new, nameless download that starts at once. A true autoCreated
    // stands for a card rebuilt from a stored record, as in rebuiltCards, where the line is
    // already in the file and no second one may appear.
    TaskCard *makeCard(const QString &url, int blocks, const QString &name = {}, const QString &status = u"working"_s,
                       bool autoCreated = false, const TaskDigests &digests = {});
    void setTimings(std::chrono::milliseconds retryDelay);

    TestHttpServer m_server;
    // Members are destroyed in reverse order of declaration, so window, list and folders go in the
    // same sequence as in cleanup. Keep that order when adding members that depend on one another.
    std::unique_ptr<CardFolders> m_folders;
    std::unique_ptr<TaskList> m_list;
    std::unique_ptr<QWidget> m_window;
    QByteArray m_data;
};

void TestTaskCard::initTestCase()
{
    QVERIFY(m_server.start());
    // 300 * 1024 + 7 = 307207 bytes. The odd length means that two or four ranges cannot be equal,
    // so mistakes at the range borders show up in the content comparison. The second argument is a
    // fixed seed.
    m_data = randomBytes(300 * 1024 + 7, 5);
    m_server.addFile(u"/file.bin"_s, m_data);
    // The same bytes sent slowly, for tests that must catch a download while it is still running.
    m_server.addFile(u"/slow.bin"_s, m_data, {.throttle = 100 * 1024});
}

void TestTaskCard::init()
{
    // Comes first because its constructor sets the application path in the global configuration,
    // and the record path asked for in the next statement lies in that folder.
    m_folders = std::make_unique<CardFolders>();
    m_list = std::make_unique<TaskList>(TaskList::defaultRecordPath());
    // The normal retry delay of the tests. Running it for each test also undoes a longer delay set
    // by an earlier one.
    setTimings(std::chrono::milliseconds(200));
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 400);
}

void TestTaskCard::cleanup()
{
    // The cards are children of the window and hold pointers to items of the list, so they go
    // first, then the list, and the temporary folders last, when the list that works in them is
    // gone.
    m_window.reset();
    m_list.reset();
    m_folders.reset();
    // The notifier is a singleton, while the tray icon it may have been given was a local variable
    // of the test function. Clearing both pointers keeps a later notification from using objects
    // that no longer exist.
    TaskNotifier::instance().setTray(nullptr, nullptr);
}

TaskCard *TestTaskCard::makeCard(const QString &url, int blocks, const QString &name, const QString &status,
                                 bool autoCreated, const TaskDigests &digests)
{
    // The status text is converted and dereferenced without a check, so it must be one the program
    // knows, such as "working", "paused" or "finished".
    DownloadItem::Request request{url,  m_folders->downloads.path(),           blocks,
                                  name, *DownloadItem::statusFromText(status), autoCreated};
    request.digests = digests;
    DownloadItem *item = m_list->add(request);
    // The list may refuse a request, which gives a null card here. Otherwise the window owns the
    // card, and tests never delete it themselves.
    return item ? new TaskCard(item, m_window.get()) : nullptr;
}

void TestTaskCard::setTimings(std::chrono::milliseconds retryDelay)
{
    // Only the second of the three durations varies between tests; the first and third stay at 100
    // ms and 5000 ms.
    m_list->setDownloadContext({{std::chrono::milliseconds(100), retryDelay, std::chrono::milliseconds(5000)}});
}

void TestTaskCard::namedTaskFinishes()
{
    QSystemTrayIcon tray;
    m_window->setWindowTitle(u"Orbalin"_s);
    TaskNotifier::instance().setTray(&tray, m_window.get());
    // Set up before the card exists, so no message can be missed and the later count of exactly
    // one is meaningful.
    QSignalSpy messages(&TaskNotifier::instance(), &TaskNotifier::messageShown);
    OpenedUrls opened;

    const QString url = m_server.url(u"/file.bin"_s).toString();
    TaskCard *card = makeCard(url, 4, u"f.bin"_s);
    // Created before the test first enters the event loop, so even a very fast download cannot
    // complete unnoticed.
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    // Recorded once, at construction, with "working".
    QCOMPARE(recordLines(), QStringList{recordLine(url, u"f.bin"_s, m_folders->downloads.path(), 4, u"working"_s)});
    QCOMPARE(card->TitleLabel->text(), u"f.bin"_s);
    QCOMPARE(card->item()->status(), DownloadItem::Status::Working);
    QVERIFY(card->isInfoShown());
    QCOMPARE(card->progressBar->blockNum(), 4);
    // A click on a card that is still working. Its effect is checked further down, where the list
    // of opened links must still be empty.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(400, 10));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);

    QCOMPARE(card->item()->status(), DownloadItem::Status::Finished);
    QCOMPARE(card->infoLabel->text(), u"任务已经完成"_s);
    QVERIFY(card->isInfoShown());
    QCOMPARE(card->pauseButton->fluentIcon().value_or(FluentIcon::Close), FluentIcon::Update);
    QVERIFY(card->pauseButton->isEnabled());
    QVERIFY(card->cancelButton->isEnabled());
    QCOMPARE(fileContent(m_folders->path(u"f.bin"_s)), m_data);
    // The progress file beside the data exists only while there is something to resume, so a
    // finished download leaves none.
    QVERIFY(!QFileInfo::exists(m_folders->path(u"f.bin.obl"_s)));
    // Still a single line: finishing rewrites the "working" line in place and adds the SHA-256, it
    // does not append.
    QCOMPARE(recordLines(), QStringList{finishedLine(url, u"f.bin"_s, m_folders->downloads.path(), 4, m_data)});
    QCOMPARE(messages.size(), 1);
    // The first argument of the message is the window title set above, the second the text with
    // the file name.
    QCOMPARE(messages[0][0].toString(), u"Orbalin"_s);
    QCOMPARE(messages[0][1].toString(), u"任务 f.bin 已完成！"_s);
    // The last report showed everything.
    for (const int value : card->progressBar->values())
        QCOMPARE(value, 100);

    // Only a finished card opens its file on a click (the one above did nothing).
    QVERIFY(opened.urls.isEmpty());
    // The same click at the same place as before, now on a finished card, so the status is the
    // only difference between the two results.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(400, 10));
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(m_folders->path(u"f.bin"_s))});
    card->folderButton->click();
    QCOMPARE(opened.urls.last(), QUrl::fromLocalFile(m_folders->downloads.path()));
    // Pause does nothing now.
    card->pauseTask();
    QCOMPARE(card->item()->status(), DownloadItem::Status::Finished);
    // Its SHA-256, hashed while it downloaded, is a click away.
    QVERIFY(card->copySha256Button() && card->copySha256Button()->isVisibleTo(card));
    // Emptied first, so text left by an earlier copy cannot make the comparison pass.
    QGuiApplication::clipboard()->clear();
    card->copySha256Button()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), sha256Hex(m_data));
}

void TestTaskCard::namelessTaskRecordsWhenProbed()
{
    // The delay keeps the probe waiting for 300 ms, long enough to see the card before it has a
    // name. Later answers for this path are late as well, which leaves time to read the "working"
    // line before the download ends.
    m_server.addFile(u"/late.bin"_s, m_data, {.delayMs = 300});
    const QString url = m_server.url(u"/late.bin"_s).toString();
    TaskCard *card = makeCard(url, 2);
    QCOMPARE(card->TitleLabel->text(), u"正在初始化任务..."_s);
    QCOMPARE(card->infoLabel->text(), u"若任务初始化过久，请检查网络连接后重试."_s);
    QVERIFY(!card->item()->hasFileName());
    // An absent record file and an empty one both give an empty list, so this holds whether or not
    // the file has been created.
    QVERIFY(recordLines().isEmpty());
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    QTRY_VERIFY_WITH_TIMEOUT(card->item()->hasFileName(), 5000);
    QCOMPARE(card->item()->fileName(), u"late.bin"_s);
    QCOMPARE(card->TitleLabel->text(), u"late.bin"_s);
    // The line is written only now because it contains the file name, which the probe took from
    // the link.
    QCOMPARE(recordLines(), QStringList{recordLine(url, u"late.bin"_s, m_folders->downloads.path(), 2, u"working"_s)});
    QVERIFY(finished.wait(10000));
    QCOMPARE(recordLines(), QStringList{finishedLine(url, u"late.bin"_s, m_folders->downloads.path(), 2, m_data)});
    QCOMPARE(fileContent(m_folders->path(u"late.bin"_s)), m_data);
}

// Follows one download through running, paused, running again and finished. pauseTask is a toggle:
// the first call pauses and the second resumes.
void TestTaskCard::pauseAndResumeKeepProgress()
{
    const QString url = m_server.url(u"/slow.bin"_s).toString();
    m_server.clearRequests();
    TaskCard *card = makeCard(url, 2, u"s.bin"_s);
    const QString folder = m_folders->downloads.path();
    // Running: the first report replaces the info line by the three status labels.
    QTRY_VERIFY_WITH_TIMEOUT(card->lastProcess() > 40 * 1024, 10000);
    QVERIFY(!card->isInfoShown());
    // The window is never shown in this test, so isVisible would be false for all its children.
    // isVisibleTo asks instead whether the label would show if the card did.
    QVERIFY(card->speedLabel->isVisibleTo(card));
    QVERIFY(card->speedLabel->text().endsWith(u"/s"_s));

    card->pauseTask();
    QCOMPARE(card->item()->status(), DownloadItem::Status::Paused);
    // The item lets go of its task at once, although the task's thread may still be writing.
    // isStopping covers that gap, hence the wait that follows.
    QVERIFY(card->item()->task() == nullptr);
    // The task ends on its own thread; the card says so once it has.
    QTRY_VERIFY_WITH_TIMEOUT(!card->item()->isStopping(), 10000);
    QCOMPARE(card->infoLabel->text(), u"任务已经暂停"_s);
    QCOMPARE(card->pauseButton->fluentIcon().value_or(FluentIcon::Close), FluentIcon::Play);
    QVERIFY(card->pauseButton->isEnabled());
    QCOMPARE(recordLines(), QStringList{recordLine(url, u"s.bin"_s, folder, 2, u"paused"_s)});
    // The progress file has to survive the pause, since it tells the resumed task where each range
    // stopped.
    QVERIFY(QFileInfo::exists(m_folders->path(u"s.bin.obl"_s)));
    const quint64 before = card->lastProcess();
    // Gives reports still queued from the old task time to arrive. They must neither move the
    // figures nor hide the paused text again.
    QTest::qWait(300);
    QCOMPARE(card->lastProcess(), before);
    QVERIFY(card->isInfoShown());

    // Forgets the requests of the first run, so the list read at the end holds only what the
    // resumed task asked for.
    m_server.clearRequests();
    card->pauseTask();
    QCOMPARE(card->item()->status(), DownloadItem::Status::Working);
    QCOMPARE(card->infoLabel->text(), u"任务正在开始"_s);
    QCOMPARE(card->pauseButton->fluentIcon().value_or(FluentIcon::Close), FluentIcon::Pause);
    QCOMPARE(recordLines(), QStringList{recordLine(url, u"s.bin"_s, folder, 2, u"working"_s)});
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    QVERIFY(finished.wait(15000));
    QCOMPARE(fileContent(m_folders->path(u"s.bin"_s)), m_data);
    // The resumed task asked only for what was missing.
    qint64 firstStart = -1;
    for (const TestHttpRequest &request : m_server.requests(u"/slow.bin"_s))
        if (request.method == "GET" && (firstStart < 0 || request.rangeStart < firstStart))
            firstStart = request.rangeStart;
    // The loop looks for the lowest start of a GET. Starts of 30000 and 180000 give 30000 and
    // pass; one request from byte 0 gives 0 and fails, and so does having no GET at all, which
    // leaves -1.
    QVERIFY2(firstStart > 0, qPrintable(QString::number(firstStart)));
    QCOMPARE(recordLines(), QStringList{finishedLine(url, u"s.bin"_s, folder, 2, m_data)});
}

void TestTaskCard::pauseWhileProbing()
{
    // The server holds its answer for 400 ms, which opens a window in which the probe is certainly
    // under way.
    m_server.addFile(u"/probe.bin"_s, m_data, {.delayMs = 400});
    m_server.clearRequests();
    TaskCard *card = makeCard(m_server.url(u"/probe.bin"_s).toString(), 2);
    // Waits until the request has reached the server. Pausing earlier could hit a task that has
    // not yet asked anything, which is a different case.
    QTRY_VERIFY(!m_server.requests(u"/probe.bin"_s).isEmpty());
    card->pauseTask();
    QCOMPARE(card->infoLabel->text(), u"任务已经暂停"_s);
    // The probe never delivered a name, so the card keeps its initial title while paused.
    QCOMPARE(card->TitleLabel->text(), u"正在初始化任务..."_s);
    QCOMPARE(card->pauseButton->fluentIcon().value_or(FluentIcon::Close), FluentIcon::Play);

    // Resumed, it says so, and shows the name once the probe has found it.
    m_server.setOptions(u"/probe.bin"_s, {});
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    card->pauseTask();
    QCOMPARE(card->infoLabel->text(), u"任务正在开始"_s);
    QVERIFY(finished.wait(10000));
    QCOMPARE(card->TitleLabel->text(), u"probe.bin"_s);
    QCOMPARE(card->infoLabel->text(), u"任务已经完成"_s);
}

// A working card has an empty info text here, meaning "do not check": it may change as soon as the
// download reports. Only the finished row expects the card to hold no task.
void TestTaskCard::rebuiltCards_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("info");
    QTest::addColumn<FluentIcon>("icon");
    QTest::addColumn<bool>("holdsTask");
    QTest::newRow("working") << u"working"_s << QString() << FluentIcon::Pause << true;
    QTest::newRow("paused") << u"paused"_s << u"任务已经暂停"_s << FluentIcon::Play << true;
    QTest::newRow("finished") << u"finished"_s << u"任务已经完成"_s << FluentIcon::Update << false;
}

void TestTaskCard::rebuiltCards()
{
    QFETCH(QString, status);
    QFETCH(QString, info);
    QFETCH(FluentIcon, icon);
    QFETCH(bool, holdsTask);
    QSystemTrayIcon tray;
    TaskNotifier::instance().setTray(&tray, m_window.get());
    QSignalSpy messages(&TaskNotifier::instance(), &TaskNotifier::messageShown);

    const QString url = m_server.url(u"/file.bin"_s).toString();
    const QString folder = m_folders->downloads.path();
    // The first line belongs to a download without a card. It must come through unchanged and in
    // its place, which shows that a card rewrites only its own line.
    const QStringList lines{recordLine(u"http://127.0.0.1:1/other"_s, u"o.bin"_s, folder, 8, u"paused"_s),
                            recordLine(url, u"r.bin"_s, folder, 3, status)};
    writeRecordLines(lines);
    if (status == u"finished"_s)
        QFile(m_folders->path(u"r.bin"_s)).open(QIODevice::WriteOnly);

    TaskCard *card = makeCard(url, 3, u"r.bin"_s, status, true);
    QCOMPARE(card->TitleLabel->text(), u"r.bin"_s);
    QCOMPARE(DownloadItem::statusText(card->item()->status()), status);
    // A paused card holds a task although nothing is downloading, because it probes the link in
    // advance. A finished one has nothing left to do.
    QCOMPARE(card->item()->task() != nullptr, holdsTask);
    QCOMPARE(card->pauseButton->fluentIcon().value_or(FluentIcon::Close), icon);
    QCOMPARE(card->progressBar->blockNum(), 3);
    QVERIFY(card->item()->hasRecord());
    if (!info.isEmpty())
        QCOMPARE(card->infoLabel->text(), info);
    if (status == u"working"_s) {
        // No event loop has run since the card was made, so completion cannot have happened before
        // the spy exists.
        QSignalSpy finished(card->item(), &DownloadItem::completed);
        QVERIFY(finished.wait(10000));
        // The list is still two lines long: the finished line took the place of the working one.
        QCOMPARE(recordLines(), (QStringList{lines[0], finishedLine(url, u"r.bin"_s, folder, 3, m_data)}));
        QCOMPARE(messages.size(), 1);
    } else {
        // The paused card's task probes but never starts; nothing is appended.
        QTest::qWait(300);
        // After 300 ms any append caused by the probe's answer would be visible.
        QCOMPARE(recordLines(), lines);
        QVERIFY(messages.isEmpty());
        // A finished card's bars are full, as they were when it finished; a paused one's show no report.
        QCOMPARE(card->progressBar->values(), QList<int>(3, status == u"finished"_s ? 100 : 0));
        QCOMPARE(card->infoLabel->text(), info);
    }
    if (status == u"paused"_s) {
        // Probing alone must not create the data file; that is left to the start that follows.
        QVERIFY(!QFileInfo::exists(m_folders->path(u"r.bin"_s)));
        // The paused card is now started and must run to the same end as one that was working from
        // the beginning.
        QSignalSpy finished(card->item(), &DownloadItem::completed);
        card->pauseTask();
        QVERIFY(finished.wait(10000));
        QCOMPARE(recordLines(), (QStringList{lines[0], finishedLine(url, u"r.bin"_s, folder, 3, m_data)}));
    }
}

// Probes two links that the server does not know, one for a rebuilt card with a name and one for a
// new card without. An error is something the card displays, not a status of its own, so both keep
// the status they had.
void TestTaskCard::probeErrors()
{
    const QString folder = m_folders->downloads.path();
    const QString missing = m_server.url(u"/missing.bin"_s).toString();
    // A paused card rebuilt for a link that no longer answers shows the error and stays paused.
    const QString line = recordLine(missing, u"m.bin"_s, folder, 2, u"paused"_s);
    writeRecordLines({line});
    TaskCard *paused = makeCard(missing, 2, u"m.bin"_s, u"paused"_s, true);
    QTRY_VERIFY_WITH_TIMEOUT(paused->infoLabel->text().startsWith(u"Error: "_s), 5000);
    QCOMPARE(paused->item()->status(), DownloadItem::Status::Paused);
    // A new nameless card keeps no name and writes no record.
    TaskCard *nameless = makeCard(m_server.url(u"/missing2.bin"_s).toString(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(nameless->infoLabel->text().startsWith(u"Error: "_s), 5000);
    // Still Working although nothing is running: the failed probe changes the text only.
    QCOMPARE(nameless->item()->status(), DownloadItem::Status::Working);
    QVERIFY(!nameless->item()->hasFileName());
    QCOMPARE(recordLines(), QStringList{line});
    // Both can still be deleted.
    paused->cancelTask(true, true);
    nameless->cancelTask(true, true);
    QVERIFY(recordLines().isEmpty());
    QCOMPARE(paused->item()->status(), DownloadItem::Status::Canceled);
    // Deleting a download that never received anything leaves no stray data or progress file.
    QVERIFY(QDir(folder).isEmpty());
}

// The first three columns say how the deletion is done, viaDialog whether it goes through the
// user's dialog, and the last two what must remain on disk. Keeping the files of a working
// download keeps its progress file too, so it could be continued; a finished one has no progress
// file left to keep.
void TestTaskCard::deleteCard_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("completely");
    QTest::addColumn<bool>("removeDataFirst");
    QTest::addColumn<bool>("viaDialog");
    QTest::addColumn<bool>("dataLeft");
    QTest::addColumn<bool>("progressLeft");
    QTest::newRow("working, for good") << u"working"_s << true << false << false << false << false;
    QTest::newRow("working, dialog, for good") << u"working"_s << true << false << true << false << false;
    QTest::newRow("working, keep files") << u"working"_s << false << false << true << true << true;
    QTest::newRow("paused, data already gone") << u"paused"_s << true << true << false << false << false;
    QTest::newRow("finished, keep file") << u"finished"_s << false << false << true << true << false;
    QTest::newRow("finished, for good") << u"finished"_s << true << false << false << false << false;
}

void TestTaskCard::deleteCard()
{
    QFETCH(QString, status);
    QFETCH(bool, completely);
    QFETCH(bool, removeDataFirst);
    QFETCH(bool, viaDialog);
    QFETCH(bool, dataLeft);
    QFETCH(bool, progressLeft);
    // The slow path keeps the download from finishing before it is deleted.
    const QString url = m_server.url(u"/slow.bin"_s).toString();
    const QString folder = m_folders->downloads.path();
    // A record of another download, which the deletion must not touch.
    const QString other = recordLine(u"http://127.0.0.1:1/x"_s, u"x.bin"_s, folder, 1, u"finished"_s);
    writeRecordLines({other});

    TaskCard *card = makeCard(url, 2, u"d.bin"_s);
    if (status != u"working"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(card->lastProcess() > 0, 10000);
        if (status == u"paused"_s) {
            card->pauseTask();
        } else {
            // Lifts the limit while the download runs so that it finishes soon. The throttle is
            // set again afterwards because later tests rely on this path being slow.
            m_server.setOptions(u"/slow.bin"_s, {});
            QSignalSpy finished(card->item(), &DownloadItem::completed);
            QVERIFY(finished.wait(10000));
            m_server.setOptions(u"/slow.bin"_s, {.throttle = 100 * 1024});
        }
    } else {
        // Waits for the progress file, so that the deletion has files to remove or to keep and the
        // checks below do not pass just because nothing was written yet.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_folders->path(u"d.bin.obl"_s)), 10000);
    }
    QCOMPARE(DownloadItem::statusText(card->item()->status()), status);
    const QString line = status == u"finished"_s ? finishedLine(url, u"d.bin"_s, folder, 2, m_data)
                                                 : recordLine(url, u"d.bin"_s, folder, 2, status);
    QCOMPARE(recordLines(), (QStringList{other, line}));
    if (removeDataFirst)
        QVERIFY(QFile::remove(m_folders->path(u"d.bin"_s)));

    if (viaDialog) {
        // The helper that answers the dialog ignores one that is not visible, and a dialog over a
        // hidden window would not be.
        m_window->show();
        // Has to be armed before the click. The click runs the dialog's own event loop and returns
        // only when the dialog is closed, so nothing after it could give the answer.
        answerDelDialog(m_window.get(), completely ? DialogAnswer::ConfirmCompletely : DialogAnswer::Confirm,
                        u"d.bin"_s);
        card->cancelButton->click();
    } else {
        // Goes straight to the deletion without asking; the second argument decides whether the
        // files go as well.
        card->cancelTask(true, completely);
    }
    // Status, visibility, task and record change before the call returns, so these checks need no
    // waiting. Only the files may take longer.
    QCOMPARE(card->item()->status(), DownloadItem::Status::Canceled);
    QVERIFY(card->isHidden());
    QVERIFY(card->item()->task() == nullptr);
    QVERIFY(!card->pauseButton->isEnabled());
    QCOMPARE(recordLines(), QStringList{other});
    // The files of a task still ending go once it has ended.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo::exists(m_folders->path(u"d.bin"_s)), dataLeft, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo::exists(m_folders->path(u"d.bin.obl"_s)), progressLeft, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!card->item()->isStopping(), 10000);
    // A canceled card never changes again.
    card->pauseTask();
    card->cancelTask(true, true);
    QCOMPARE(card->item()->status(), DownloadItem::Status::Canceled);
    QCOMPARE(QFileInfo::exists(m_folders->path(u"d.bin"_s)), dataLeft);
}

// Two ways of declining: the cancel button, and a click on the dimmed area outside the dialog's
// box.
void TestTaskCard::deleteDialogCancelled_data()
{
    QTest::addColumn<DialogAnswer>("answer");
    QTest::newRow("cancel button") << DialogAnswer::Cancel;
    QTest::newRow("mask") << DialogAnswer::MaskClick;
}

void TestTaskCard::deleteDialogCancelled()
{
    QFETCH(DialogAnswer, answer);
    const QString url = m_server.url(u"/file.bin"_s).toString();
    const QString line = recordLine(url, u"k.bin"_s, m_folders->downloads.path(), 2, u"paused"_s);
    writeRecordLines({line});
    TaskCard *card = makeCard(url, 2, u"k.bin"_s, u"paused"_s, true);
    m_window->show();
    answerDelDialog(m_window.get(), answer, u"k.bin"_s);
    card->cancelButton->click();
    QCOMPARE(card->item()->status(), DownloadItem::Status::Paused);
    QVERIFY(!card->isHidden());
    // The button must be usable again, or a user who changed their mind could not delete the card
    // later.
    QVERIFY(card->cancelButton->isEnabled());
    QCOMPARE(recordLines(), QStringList{line});
    // The dialog must already be gone when the click returns, not merely hidden. A leftover would
    // also be found by the helper at the next deletion.
    QVERIFY(m_window->findChild<DelDialog *>() == nullptr);
}

void TestTaskCard::md5OfFinishedFile()
{
    const QString url = m_server.url(u"/file.bin"_s).toString();
    QFile file(m_folders->path(u"h.bin"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // More than one 64 KiB chunk, not a multiple of it.
    const QByteArray content = randomBytes(65536 * 3 + 11, 9);
    file.write(content);
    file.close();
    TaskCard *card = makeCard(url, 1, u"h.bin"_s, u"finished"_s, true);
    QVERIFY(card->item()->task() == nullptr);
    // On a finished card the pause button starts the MD5 calculation. The text compared next is
    // set before the result is known.
    card->pauseButton->click();
    QCOMPARE(card->infoLabel->text(), u"正在校验MD5..."_s);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    QTRY_COMPARE_WITH_TIMEOUT(card->infoLabel->text(), u"校验完成！文件的MD5值是："_s + md5, 5000);
    QCOMPARE(card->item()->status(), DownloadItem::Status::Finished);
    // The static function must agree with what the card showed through its thread.
    QCOMPARE(FileMd5Thread::fileMD5(file.fileName()), md5);
    // A file that can no longer be read gives no digest.
    QVERIFY(QFile::remove(file.fileName()));
    card->pauseButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(card->infoLabel->text().startsWith(u"Error: "_s), 5000);
}

// Feeds reports by hand, so the figures do not depend on network speed. Each call to changeStatus
// is compared with the total of the one before, and the gain between them is shown as the speed
// per second.
void TestTaskCard::progressDisplay()
{
    constexpr quint64 MiB = 1048576;
    const quint64 size = 64 * MiB;
    m_server.addFile(u"/big.bin"_s, QByteArray(int(size), 'x'));
    const QString url = m_server.url(u"/big.bin"_s).toString();
    writeRecordLines({recordLine(url, u"big.bin"_s, m_folders->downloads.path(), 32, u"paused"_s)});
    // A paused card holds a probed task that never starts: reports are fed by hand.
    TaskCard *card = makeCard(url, 32, u"big.bin"_s, u"paused"_s, true);
    // The size must be known first: the total and the remaining time shown below are computed from
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(card->item()->task()->fileSize(), qint64(size), 5000);
    // Puts an error text up, so that the first report with new bytes has something to replace.
    card->showInfo(u"Error: boom"_s);

    RangeProgressList report;
    // 64 MiB in 32 ranges gives 2 MiB each. A report entry is start, next position and last byte,
    // so the first range is 0, 524288, 2097151: a quarter received.
    const quint64 step = size / 32;
    for (quint64 i = 0; i < 32; ++i)
        report.append({i * step, i * step + step / 4, i * step + step - 1});
    card->changeStatus(report);
    QVERIFY(!card->isInfoShown());
    QCOMPARE(card->progressBar->blockNum(), 32);
    QCOMPARE(card->progressBar->stretchFactors(), QList<int>(32, 0));
    QCOMPARE(card->progressBar->value(0), 25);
    // 32 quarters of 512 KiB make 16 MiB. The total before was 0, so the speed reads 16 MB/s, and
    // the missing 48 MiB at that rate take 3 seconds.
    QCOMPARE(card->lastProcess(), 32 * (step / 4));
    QCOMPARE(card->processLabel->text(), u"16.00 MB/64.00 MB"_s);
    QCOMPARE(card->speedLabel->text(), u"16.00 MB/s"_s);
    QCOMPARE(card->leftTimeLabel->text(), u"00:03"_s);

    // Same total: no speed, no remaining time.
    card->changeStatus(report);
    // The gain is 0, and dividing the rest by it has no answer, so the time is shown as endless.
    QCOMPARE(card->speedLabel->text(), u"0.00 B/s"_s);
    QCOMPARE(card->leftTimeLabel->text(), u"Infinity"_s);

    // A split: the last range gives its upper half to a 33rd bar; widths follow whole MiB.
    RangeProgressList split = report;
    // The last range starts at 62 MiB and had reached 62.5. It now stands at 63.5 MiB, which is
    // also where it is made to end, so it is complete.
    split.last().process += MiB;
    const quint64 lastStart = 31 * step;
    split.last().end = lastStart + MiB / 2 * 3 - 1;
    // The new range takes the last 512 KiB, from 63.5 to 64 MiB, and has received nothing yet.
    split.append({lastStart + MiB / 2 * 3, lastStart + MiB / 2 * 3, size - 1});
    split[0] = {0, 0, 0}; // a one-byte range shows 100 and does not stop the rest
    card->changeStatus(split);
    QCOMPARE(card->progressBar->blockNum(), 33);
    const QList<int> factors = card->progressBar->stretchFactors();
    // The factor is the length in MiB rounded down. The one-byte range gives 0, a full 2 MiB range
    // counted as last minus first byte falls just short of 2 and gives 1, the shortened range of
    // 1.5 MiB gives 1, and the new one of 0.5 MiB gives 0.
    QCOMPARE(factors[0], 0);
    QCOMPARE(factors[1], 1);
    QCOMPARE(factors[31], 1);
    QCOMPARE(factors[32], 0);
    QCOMPARE(card->progressBar->value(0), 100);
    // One MiB more in the last range, a quarter range less in the first.
    QCOMPARE(card->speedLabel->text(), u"512.00 KB/s"_s);

    // Fewer ranges than bars (an older progress file): the surplus is hidden.
    card->changeStatus(report.mid(0, 4));
    // Bars are never removed, only hidden: 33 still exist while 4 are shown. A hidden one has an
    // empty rectangle.
    QCOMPARE(card->progressBar->blockNum(), 33);
    QCOMPARE(card->progressBar->shownCount(), 4);
    QVERIFY(card->progressBar->barRect(4).isEmpty());
    QVERIFY(!card->progressBar->barRect(3).isEmpty());

    // With a limit on the total rate, the speed line says so.
    cfg.set(cfg.speedLimit, 2048, false);
    card->changeStatus(report.mid(0, 4));
    QCOMPARE(card->speedLabel->text(), u"0.00 B/s（限速 2.00 MB/s）"_s);
    // Zero means no limit. The configuration is global, so leaving the limit set would affect the
    // tests that follow.
    cfg.set(cfg.speedLimit, 0, false);
    card->changeStatus(report.mid(0, 4));
    QCOMPARE(card->speedLabel->text(), u"0.00 B/s"_s);
}

void TestTaskCard::paintedRowPerState()
{
    m_window->show();
    const QString folder = m_folders->downloads.path();
    // Working: the accent colour, the values of the reports.
    m_server.addFile(u"/slower.bin"_s, m_data, {.throttle = 20 * 1024});
    TaskCard *working = makeCard(m_server.url(u"/slower.bin"_s).toString(), 4, u"w.bin"_s);
    QTRY_VERIFY_WITH_TIMEOUT(working->progressBar->value(0) > 0, 10000);
    checkRow(working->progressBar, ProgressState::Running, working->progressBar->values());

    // Paused: the caution colour; fed a report by hand since its task never runs.
    const QString pausedUrl = m_server.url(u"/file.bin"_s).toString();
    writeRecordLines({recordLine(pausedUrl, u"p.bin"_s, folder, 3, u"paused"_s)});
    TaskCard *paused = makeCard(pausedUrl, 3, u"p.bin"_s, u"paused"_s, true);
    // Waits for the probe to finish, so that its outcome cannot change the card between the report
    // and the check.
    QTRY_VERIFY_WITH_TIMEOUT(paused->item()->task()->fileSize() > 0, 5000);
    // The percentage is received bytes * 100 / (last - first), rounded down. For the first range
    // 50 * 100 / 99 = 50.5 gives 50, the second has nothing, and in the third 99 * 100 / 99 gives
    // 100.
    paused->changeStatus({{0, 50, 99}, {100, 100, 199}, {200, 299, 299}});
    checkRow(paused->progressBar, ProgressState::Paused, {50, 0, 100});

    // Finished, rebuilt: no report, yet the bars are full as for a card that finished in this run.
    QVERIFY(writeFile(m_folders->path(u"f.bin"_s), "x"));
    TaskCard *done = makeCard(pausedUrl + u"?f"_s, 2, u"f.bin"_s, u"finished"_s, true);
    checkRow(done->progressBar, ProgressState::Running, {100, 100});
    // A range refused by a server that caps connections waits in the paused colour beside one receiving.
    done->progressBar->setReport({{0, 50, 99}, {100, 150, 199, true}, {200, 200, 299, true}});
    checkRow(done->progressBar, ProgressState::Running, {50, 50, 0}, {1, 2});

    // Failed for good (the probe found nothing): the critical colour, the values kept.
    TaskCard *failed = makeCard(m_server.url(u"/nothing-here.bin"_s).toString(), 2, u"n.bin"_s);
    QTRY_COMPARE_WITH_TIMEOUT(failed->progressBar->state(), ProgressState::Error, 15000);
    QVERIFY(failed->infoLabel->text().startsWith(u"Error: "_s));
    // Setting a report on the row changes the values but not the state, so 30 percent is painted
    // in the error colour.
    failed->progressBar->setReport({{0, 30, 99}, {100, 100, 199}});
    checkRow(failed->progressBar, ProgressState::Error, {30, 0});

    // Confirms that the first card did not finish meanwhile; otherwise the pause below would do
    // nothing.
    QCOMPARE(working->item()->status(), DownloadItem::Status::Working);
    working->pauseTask();
    QTRY_VERIFY_WITH_TIMEOUT(!working->item()->isStopping(), 10000);
    checkRow(working->progressBar, ProgressState::Paused, working->progressBar->values());
}

void TestTaskCard::unknownSizeIsBusy()
{
    // Without a content length the total stays unknown, so neither a percentage nor a remaining
    // time can be worked out.
    m_server.addFile(u"/nolength.bin"_s, m_data, {.throttle = 200 * 1024, .omitContentLength = true});
    TaskCard *card = makeCard(m_server.url(u"/nolength.bin"_s).toString(), 4, u"u.bin"_s);
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    QTRY_VERIFY_WITH_TIMEOUT(card->lastProcess() > 0, 10000);
    QVERIFY(card->progressBar->isBusy());
    // No percentage and no total: the bytes so far only.
    QVERIFY2(!card->processLabel->text().contains(u'/'), qPrintable(card->processLabel->text()));
    QCOMPARE(card->leftTimeLabel->text(), u"Infinity"_s);
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(card->progressBar)->child(0);
    // A maximum of 0 is the usual Qt sign for a busy bar without a known end, while a normal bar
    // reports 100.
    QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 0);
    QVERIFY(bar->state().busy);

    QVERIFY(finished.wait(15000));
    // Once all bytes are there the size is known and the bar must leave its busy state.
    QVERIFY(!card->progressBar->isBusy());
    QCOMPARE(fileContent(m_folders->path(u"u.bin"_s)), m_data);
}

void TestTaskCard::restoredPausedShowsSavedProgress()
{
    // A paused download with two ranges, part of each on disk and in its progress file.
    const auto size = quint64(m_data.size());
    // Start, next position and last byte. The first range has 100000 of its 153603 bytes, the
    // second 203603 - 153603 = 50000 of its 153604, so 150000 of 307207 bytes are in place.
    const QList<ByteRange> workers{{0, 100000, 153602}, {153603, 203603, size - 1}};
    // The file already has its full length, with zeros where nothing has arrived. If resuming
    // skipped a gap, those zeros would make the final comparison fail.
    QByteArray onDisk(m_data.size(), '\0');
    for (const ByteRange &worker : workers)
        onDisk.replace(qsizetype(worker.startPos), qsizetype(worker.process - worker.startPos),
                       m_data.mid(qsizetype(worker.startPos), qsizetype(worker.process - worker.startPos)));
    QVERIFY(writeFile(m_folders->path(u"saved.bin"_s), onDisk));
    // The progress file is one record per range, written back to back in the order of the ranges.
    QByteArray records;
    for (const ByteRange &worker : workers)
        progress_file::appendRecord(records, worker);
    QVERIFY(writeFile(m_folders->path(u"saved.bin.obl"_s), records));

    const QString url = m_server.url(u"/file.bin"_s).toString();
    writeRecordLines({recordLine(url, u"saved.bin"_s, m_folders->downloads.path(), 2, u"paused"_s)});
    TaskCard *card = makeCard(url, 2, u"saved.bin"_s, u"paused"_s, true);
    m_window->show();
    const RangeProgressList saved = savedReport(workers);
    QCOMPARE(card->progressBar->values(), (QList<int>{rangePercent(saved[0]), rangePercent(saved[1])}));
    // The comparison above takes its expected values from the program's own helpers. This makes
    // sure that they are not simply all zero.
    QVERIFY(card->progressBar->value(0) > 0 && card->progressBar->value(1) > 0);
    QCOMPARE(card->lastProcess(), reportTotal(saved));
    QCOMPARE(card->infoLabel->text(), u"任务已经暂停"_s);
    QVERIFY(card->infoProcessLabel() && card->infoProcessLabel()->isVisible());
    QCOMPARE(card->infoProcessLabel()->text(), progressText(reportTotal(saved), size));
    checkRow(card->progressBar, ProgressState::Paused, card->progressBar->values());

    // Resumed, it continues from there and ends with the server's file.
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    card->pauseTask();
    // The saved amount beside the paused text is hidden as soon as the card starts again.
    QVERIFY(!card->infoProcessLabel()->isVisible());
    QVERIFY(finished.wait(10000));
    QCOMPARE(fileContent(m_folders->path(u"saved.bin"_s)), m_data);
}

void TestTaskCard::errorStaysWhileNothingMoves()
{
    // One range whose connection drops early. A retry after delivered bytes starts at once,
    // so every answer comes a second late: several reports after the error gain nothing.
    setTimings(std::chrono::milliseconds(3000));
    m_server.addFile(u"/drop.bin"_s, m_data,
                     {.throttle = 100 * 1024, .dropAfter = 20000, .dropCount = 1, .delayMs = 1000});
    TaskCard *card = makeCard(m_server.url(u"/drop.bin"_s).toString(), 1, u"drop.bin"_s);
    setTimings(std::chrono::milliseconds(200));
    // Counts from here on. It shows that reports kept coming while the error text stayed in place.
    ReportCounter reports(card->item()->task());
    // Shown, not only set: the first bytes of the retry may already have hidden it again.
    QTRY_VERIFY_WITH_TIMEOUT(card->isInfoShown() && card->infoLabel->text().startsWith(u"Error: "_s), 10000);
    // The three values are read without an event loop in between, so they describe the same
    // moment.
    const quint64 atError = card->lastProcess();
    const QString error = card->infoLabel->text();
    const int seen = reports.count;
    // Three further reports are enough to show that a report without new bytes does not clear the
    // error.
    QTRY_VERIFY_WITH_TIMEOUT(reports.count >= seen + 3, 5000);
    // The retry may have delivered bytes while the test waited, and then the error is rightly
    // gone. The check applies only if the total has not moved.
    if (card->lastProcess() == atError) {
        QVERIFY(card->isInfoShown());
        QCOMPARE(card->infoLabel->text(), error);
        // The figures underneath are current all the same.
        QCOMPARE(card->speedLabel->text(), u"0.00 B/s"_s);
    }
    // Bytes arriving again replace the error by the figures.
    QTRY_VERIFY_WITH_TIMEOUT(!card->isInfoShown(), 15000);
    // The text gave way because bytes arrived, not because some time had passed.
    QVERIFY(card->lastProcess() > atError);
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    QVERIFY(finished.wait(15000));
    QCOMPARE(fileContent(m_folders->path(u"drop.bin"_s)), m_data);
}

void TestTaskCard::md5CanBeSelectedAndCopied()
{
    OpenedUrls opened;
    const QByteArray content = randomBytes(70000, 3);
    QVERIFY(writeFile(m_folders->path(u"m.bin"_s), content));
    TaskCard *card = makeCard(m_server.url(u"/file.bin"_s).toString(), 1, u"m.bin"_s, u"finished"_s, true);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The button does not exist until a digest is shown for the first time, so callers have to
    // check the pointer.
    QVERIFY(card->copyButton() == nullptr);
    card->pauseButton->click();
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    const QString text = u"校验完成！文件的MD5值是："_s + md5;
    QTRY_COMPARE_WITH_TIMEOUT(card->infoLabel->text(), text, 5000);

    // A click on the text selects, it does not open the file; the keyboard copies it.
    QTest::mouseClick(card->infoLabel, Qt::LeftButton, {}, QPoint(40, card->infoLabel->height() / 2));
    QVERIFY(opened.urls.isEmpty());
    // Select all and copy through the keyboard take the whole text, including the words before the
    // value.
    QTest::keyClick(card->infoLabel, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(card->infoLabel->selectedText(), text);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(card->infoLabel, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);

    // The copy button takes the value alone.
    QVERIFY(card->copyButton() && card->copyButton()->isVisible());
    QGuiApplication::clipboard()->clear();
    card->copyButton()->click();
    // Only the digest, without the sentence around it, ready to be pasted into a comparison.
    QCOMPARE(QGuiApplication::clipboard()->text(), md5);

    // Any other info text is plain again, and the card still opens its file.
    card->showInfo(u"任务已经完成"_s);
    // The button is kept and only hidden when the text no longer shows a digest.
    QVERIFY(!card->copyButton()->isVisible());
    // With interaction off, the label lets the click through to the card, which opens the file as
    // the next lines check.
    QCOMPARE(card->infoLabel->textInteractionFlags(), Qt::NoTextInteraction);
    QTest::mouseClick(card->infoLabel, Qt::LeftButton, {}, QPoint(40, card->infoLabel->height() / 2));
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(m_folders->path(u"m.bin"_s))});
}

void TestTaskCard::pauseEndsWithoutWaiting()
{
    const QString url = m_server.url(u"/slow.bin"_s).toString();
    TaskCard *card = makeCard(url, 2, u"q.bin"_s);
    QTRY_VERIFY_WITH_TIMEOUT(card->lastProcess() > 0, 10000);
    // Connected before the pause, so the end of the task cannot slip by between the call and the
    // wait.
    QSignalSpy stopped(card->item(), &DownloadItem::taskStopped);
    card->pauseTask();
    // Paused at once; the task ends on its own thread meanwhile.
    QCOMPARE(card->item()->status(), DownloadItem::Status::Paused);
    QVERIFY(card->item()->task() == nullptr);
    QCOMPARE(recordLines(), QStringList{recordLine(url, u"q.bin"_s, m_folders->downloads.path(), 2, u"paused"_s)});
    // The task may have ended already, and then there is no intermediate state to look at. The
    // checks after this block hold either way.
    if (card->item()->isStopping()) {
        QCOMPARE(card->infoLabel->text(), u"正在暂停..."_s);
        QVERIFY(!card->pauseButton->isEnabled());
        QVERIFY(stopped.wait(10000));
    }
    QVERIFY(!card->item()->isStopping());
    QCOMPARE(card->infoLabel->text(), u"任务已经暂停"_s);
    QVERIFY(card->pauseButton->isEnabled());
    QVERIFY(QFileInfo::exists(m_folders->path(u"q.bin.obl"_s)));
    // The paused card repeats the amount received, because the labels with the figures are covered
    // by the info text.
    QCOMPARE(card->infoProcessLabel()->text(), card->processLabel->text());

    // Paused and resumed before the task has ended: it starts again once it has.
    card->pauseTask();
    // The total is still above 0 from the first run and proves nothing alone. The info text
    // disappears only with new bytes, so both together mean that the resumed task is receiving.
    QTRY_VERIFY_WITH_TIMEOUT(card->lastProcess() > 0 && !card->isInfoShown(), 10000);
    // Pause and resume follow each other without running the event loop, so the second call
    // normally comes while the old task is still ending.
    card->pauseTask();
    card->pauseTask();
    QCOMPARE(card->item()->status(), DownloadItem::Status::Working);
    // No new task while the old one holds the files: its probe would find them taken.
    if (card->item()->isStopping())
        QVERIFY(!card->item()->task());
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    // Completion shows that the postponed start did take place, and the content that the two tasks
    // did not spoil each other's data.
    QVERIFY(finished.wait(15000));
    QCOMPARE(fileContent(m_folders->path(u"q.bin"_s)), m_data);
}

// A card restored as finished, light and dark: its bars full.
void TestTaskCard::restoredFinishedCardPictures()
{
    QVERIFY(writeFile(m_folders->path(u"holiday-2024.zip"_s), "x"));
    TaskCard *card = makeCard(m_server.url(u"/file.bin"_s).toString(), 8, u"holiday-2024.zip"_s, u"finished"_s, true);
    card->setGeometry(12, 12, 793, 119);
    // The window's base colour behind the card, as in the program.
    StyleSheetManager::instance().applyApplicationLook();
    m_window->setAutoFillBackground(true);
    m_window->show();
    // Eight full bars without a single report, since a restored finished card takes them from its
    // status.
    QCOMPARE(card->progressBar->values(), QList<int>(8, 100));
    const QString shots = QStringLiteral(ORBALIN_BINARY_DIR) + u"/shots/cards"_s;
    QVERIFY(QDir().mkpath(shots));
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        // Each theme gets its own picture, and the name ends in dark or light accordingly.
        setTheme(theme);
        QTest::qWait(50);
        QVERIFY(m_window->grab(card->geometry().adjusted(-12, -12, 12, 12))
                    .save(shots + u"/restored-finished-card-"_s + (theme == Theme::Dark ? u"dark"_s : u"light"_s)
                          + u".png"_s));
    }
    setTheme(Theme::Light);
}

void TestTaskCard::checksumVerdicts_data()
{
    using Algorithm = ExpectedDigest::Algorithm;
    // Mixes the algorithms with one and four ranges, because a single range arrives in order while
    // several have to be brought into order for hashing.
    QTest::addColumn<int>("blocks");
    QTest::addColumn<ExpectedDigest>("expected");
    QTest::addColumn<bool>("passes");
    // One byte more than the served file, so digests of it are well formed but cannot match.
    const QByteArray other = m_data + "!";
    QTest::newRow("right sha-256, one range") << 1 << digestOf(Algorithm::Sha256, m_data) << true;
    QTest::newRow("right md5, four ranges") << 4 << digestOf(Algorithm::Md5, m_data) << true;
    QTest::newRow("right sha-512, four ranges") << 4 << digestOf(Algorithm::Sha512, m_data) << true;
    QTest::newRow("wrong sha-256, four ranges") << 4 << digestOf(Algorithm::Sha256, other) << false;
    QTest::newRow("wrong sha-1, one range") << 1 << digestOf(Algorithm::Sha1, other) << false;
}

// A download with the digest its file must have: checked, then passed or failed for good.
void TestTaskCard::checksumVerdicts()
{
    QFETCH(int, blocks);
    QFETCH(ExpectedDigest, expected);
    QFETCH(bool, passes);
    const QString url = m_server.url(u"/file.bin"_s).toString();
    const QString folder = m_folders->downloads.path();
    TaskCard *card = makeCard(url, blocks, u"v.bin"_s, u"working"_s, false, TaskDigests{expected, {}});
    // The expected digest is part of the line from the start, so it is not lost if the program
    // ends before the download does.
    QCOMPARE(recordLines(), QStringList{recordLine(url, u"v.bin"_s, folder, blocks, u"working"_s, expected)});
    const QString title = expected.name().toUpper();
    const bool sha256 = expected.algorithm == ExpectedDigest::Algorithm::Sha256;
    if (!passes) {
        QTRY_VERIFY2_WITH_TIMEOUT(card->item()->checksumFailed(), qPrintable(card->infoLabel->text()), 10000);
        // The message names the digest the file really has, computed here from the served bytes
        // with the same algorithm.
        const ExpectedDigest actual = digestOf(expected.algorithm, m_data);
        QCOMPARE(card->infoLabel->text(),
                 u"校验失败：%1 应为 %2，实际为 %3"_s.arg(title, expected.hex(), actual.hex()));
        QCOMPARE(card->infoLabel->icon(), FluentIcon::ErrorCircle);
        QCOMPARE(card->infoLabel->colorToken(), FluentColor::SystemFillColorCritical);
        QTRY_COMPARE_WITH_TIMEOUT(card->progressBar->state(), ProgressState::Error, 5000);
        // Failed for good: the task has ended, and the file stays under its name.
        QTRY_VERIFY_WITH_TIMEOUT(card->item()->task()->isFinished(), 5000);
        // A failed check does not count as finished: the status stays Working, and the record
        // keeps its "working" line without a SHA-256.
        QCOMPARE(card->item()->status(), DownloadItem::Status::Working);
        QCOMPARE(fileContent(m_folders->path(u"v.bin"_s)), m_data);
        QCOMPARE(recordLines(), QStringList{recordLine(url, u"v.bin"_s, folder, blocks, u"working"_s, expected)});
        QVERIFY(!card->copySha256Button());
        if (blocks == 4)
            saveCardPictures(m_window.get(), card, u"checksum-failed-card"_s);
        // A failed download does not complete, so the wait below would only run into its timeout.
        return;
    }
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    QVERIFY(finished.wait(10000));
    QCOMPARE(card->infoLabel->text(), u"校验通过"_s);
    QCOMPARE(card->infoLabel->icon(), FluentIcon::CheckmarkCircle);
    QCOMPARE(card->infoLabel->colorToken(), FluentColor::SystemFillColorSuccess);
    QCOMPARE(fileContent(m_folders->path(u"v.bin"_s)), m_data);
    // The SHA-256 is the verified digest itself when that is one, else hashed beside it.
    QCOMPARE(recordLines(), QStringList{finishedLine(url, u"v.bin"_s, folder, blocks, m_data, expected)});
    // Offered whatever algorithm was asked for. With an expected MD5 the file has two digests, and
    // this button gives the SHA-256.
    QVERIFY(card->copySha256Button());
    if (sha256)
        saveCardPictures(m_window.get(), card, u"checksum-passed-card"_s);
    QGuiApplication::clipboard()->clear();
    card->copySha256Button()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), sha256Hex(m_data));

    // The MD5 button shows the verified digest at once, without reading the file again.
    card->pauseButton->click();
    // No calculation was started, so the text must already be there without waiting.
    QVERIFY(card->clacTask() == nullptr);
    QCOMPARE(card->infoLabel->text(), u"校验完成！文件的%1值是："_s.arg(title) + expected.hex());
    QVERIFY(card->copyButton() && card->copyButton()->isVisibleTo(card));
    // The label and tooltip follow the algorithm that was verified, so the button reads SHA or MD5
    // as the case may be.
    QCOMPARE(card->copyButton()->toolTip(), u"复制%1值"_s.arg(title));
    QGuiApplication::clipboard()->clear();
    card->copyButton()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected.hex());
}

// Ranges finished ahead of the first one are hashed after the last byte: "校验中…" meanwhile.
void TestTaskCard::verifyingWhileTheTailIsHashed()
{
    const auto size = quint64(m_data.size());
    // 307207 / 2 rounds down to 153603, so the first range covers 0 to 153602 and the second the
    // remaining 153604 bytes.
    const quint64 half = size / 2;
    // The second range is on disk already; the first has its first 1000 bytes.
    const QList<ByteRange> workers{{0, 1000, half - 1}, {half, size, size - 1}};
    QByteArray onDisk(m_data.size(), '\0');
    onDisk.replace(0, 1000, m_data.left(1000));
    // The second range holds the served bytes, so the digest can match only if this part is hashed
    // from disk as well. Its position equals the file size, one past its last byte, which marks it
    // complete.
    onDisk.replace(qsizetype(half), qsizetype(size - half), m_data.mid(qsizetype(half)));
    QVERIFY(writeFile(m_folders->path(u"t.bin"_s), onDisk));
    QByteArray records;
    for (const ByteRange &worker : workers)
        progress_file::appendRecord(records, worker);
    QVERIFY(writeFile(m_folders->path(u"t.bin.obl"_s), records));

    const QString url = m_server.url(u"/file.bin"_s).toString();
    const ExpectedDigest expected = digestOf(ExpectedDigest::Algorithm::Sha256, m_data);
    const QString folder = m_folders->downloads.path();
    writeRecordLines({recordLine(url, u"t.bin"_s, folder, 2, u"paused"_s, expected)});
    // The digest is given in the record and in the request, so the line the card looks for is the
    // one in the file.
    TaskCard *card = makeCard(url, 2, u"t.bin"_s, u"paused"_s, true, TaskDigests{expected, {}});
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    // Starts the download, which has only 153603 - 1000 = 152603 bytes left to fetch.
    card->pauseTask();
    // Connected after the card's own handler, so this sees what the card shows then.
    QStringList shown;
    connect(card->item()->task(), &DownloadTask::verifying, card, [card, &shown] { shown << card->infoLabel->text(); });
    QVERIFY(finished.wait(10000));
    // Exactly one entry: the signal came once, and the card had already changed its text by then.
    QCOMPARE(shown, QStringList{u"校验中…"_s});
    QCOMPARE(card->infoLabel->text(), u"校验通过"_s);
    QCOMPARE(fileContent(m_folders->path(u"t.bin"_s)), m_data);
    QCOMPARE(recordLines(), QStringList{finishedLine(url, u"t.bin"_s, folder, 2, m_data, expected)});
}

void TestTaskCard::restoredDigests_data()
{
    QTest::addColumn<QString>("checksum");
    QTest::addColumn<QString>("sha256");
    // The same length and seed as in the test function, so both produce the same bytes. Changing
    // one requires changing the other.
    const QByteArray content = randomBytes(5000, 4);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    // The rows stand for a record with a verified MD5 and a SHA-256, one with the SHA-256 alone,
    // and one with neither. The checksum text is the algorithm's name, an equals sign and the hex
    // value.
    QTest::newRow("verified") << u"md5="_s + md5 << sha256Hex(content);
    QTest::newRow("sha-256 only") << QString() << sha256Hex(content);
    QTest::newRow("older record") << QString() << QString();
}

// A finished card rebuilt from its record: the digests come back with it, and its line is
// still found (deleted here) with them in it.
void TestTaskCard::restoredDigests()
{
    QFETCH(QString, checksum);
    QFETCH(QString, sha256);
    const QByteArray content = randomBytes(5000, 4);
    QVERIFY(writeFile(m_folders->path(u"d.bin"_s), content));
    const QString url = m_server.url(u"/file.bin"_s).toString();
    const QString folder = m_folders->downloads.path();
    // Turns the two texts into digests as they come from a record. The empty texts of the last row
    // leave both unset.
    const TaskDigests digests = TaskDigests::fromTexts(checksum, sha256);
    const QString line =
        TaskRecord{url, u"d.bin"_s, folder, 2, u"finished"_s, digests.expected, digests.sha256}.toLine();
    writeRecordLines({line});
    // Writing a line and reading it back must keep the SHA-256, or a card would lose it at the
    // next start.
    QCOMPARE(TaskRecord::fromLine(line)->sha256, digests.sha256);
    TaskCard *card = makeCard(url, 2, u"d.bin"_s, u"finished"_s, true, digests);
    QCOMPARE(card->infoLabel->text(), digests.expected ? u"校验通过"_s : u"任务已经完成"_s);
    // An older record has no SHA-256: the card offers none rather than reading the file.
    QCOMPARE(card->copySha256Button() != nullptr, !sha256.isEmpty());
    if (!sha256.isEmpty()) {
        QGuiApplication::clipboard()->clear();
        card->copySha256Button()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), sha256);
    }
    card->pauseButton->click();
    if (digests.expected) {
        QVERIFY(card->clacTask() == nullptr);
        // Dropping the first four characters removes "md5=" and leaves the hex value the card
        // shows.
        QCOMPARE(card->infoLabel->text(), u"校验完成！文件的MD5值是："_s + checksum.mid(4));
    } else {
        // Without a verified digest the button has to read the file, so the result arrives later
        // and is waited for.
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
        QTRY_COMPARE_WITH_TIMEOUT(card->infoLabel->text(), u"校验完成！文件的MD5值是："_s + md5, 5000);
    }
    // Removes the record but keeps the file, as the last two checks confirm.
    card->cancelTask(true, false);
    QVERIFY(recordLines().isEmpty());
    QVERIFY(QFileInfo::exists(m_folders->path(u"d.bin"_s)));
}

// Provides the main function with an application object. The generated file is included after it
// because a class with Q_OBJECT defined in a source file needs its meta-object code compiled
// there.
QTEST_MAIN(TestTaskCard)
#include "test_task_card.moc"
