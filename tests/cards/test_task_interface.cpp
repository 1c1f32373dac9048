// The task list page: duplicate rules, start, pause and delete all, and the guard that
// keeps two live tasks from writing one file.
#include "card_fixture.h"
#include "core/tasks/download_queue.h"
#include "core/tasks/signal_bus.h"
#include "core/tasks/task_record_file.h"
#include "engine/files/progress_file.h"
#include "gui/cards/task_progress_bar.h"
#include "gui/pages/task_interface.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"
#include "kit/widgets/expand_layout.h"
#include "kit/widgets/hyperlink_button.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/title_label.h"
#include "kit/widgets/transparent_tool_button.h"
#include "test_http_server.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <algorithm>

class TestTaskInterface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void duplicates();
    void startAndPauseAll();
    void deleteAll_data();
    void deleteAll();
    void deleteAllOnEmptyListAsksNothing();
    void probedNameCollision();
    void namedRequestWhileProbing();
    void requestsCarryDigests();
    void queueStartsInOrder();
    void pausingStartsTheNext();
    void failedTaskFreesItsPlace();
    void quitThenRestartQueuesAgain();
    void busyServerHoldsNoThreads();
    void screenshots();

private:
    void request(const QString &url, const QString &name = {}, const QString &status = u"working"_s,
                 bool autoCreated = false, const QString &folder = {}, int blocks = 2);
    QStringList notices() const;
    // A window holding a new page over the current folders.
    void makePage();
    // Paths in the order of their first GET.
    QStringList getOrder() const;
    // Adds count throttled files "/{prefix}{i}.bin" and returns their links.
    QStringList addQueueFiles(const QString &prefix, int count, qint64 throttle = 300 * 1024);

    TestHttpServer m_server;
    std::unique_ptr<CardFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
    TaskList *m_list = nullptr;
    TaskInterface *m_page = nullptr;
    QByteArray m_data;
};

void TestTaskInterface::initTestCase()
{
    QVERIFY(m_server.start());
    m_data = randomBytes(200 * 1024 + 3, 11);
    m_server.addFile(u"/a/same.bin"_s, m_data);
    m_server.addFile(u"/b/same.bin"_s, m_data);
    m_server.addFile(u"/c/same.bin"_s, m_data, {.delayMs = 500});
    m_server.addFile(u"/slow.bin"_s, m_data, {.throttle = 100 * 1024});
    m_server.addFile(u"/slow2.bin"_s, m_data, {.throttle = 100 * 1024});
}

void TestTaskInterface::init()
{
    m_folders = std::make_unique<CardFolders>();
    makePage();
}

void TestTaskInterface::makePage()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_list = new TaskList(TaskList::defaultRecordPath(), m_window.get());
    m_list->setDownloadContext(
        {{std::chrono::milliseconds(100), std::chrono::milliseconds(200), std::chrono::milliseconds(5000)}});
    m_page = new TaskInterface(m_list, m_window.get());
    layout->addWidget(m_page);
    m_window->resize(900, 700);
    m_window->show();
}

void TestTaskInterface::cleanup()
{
    cfg.set(cfg.maxConcurrentTasks, 0, false);
    m_window.reset();
    m_folders.reset();
}

void TestTaskInterface::request(const QString &url, const QString &name, const QString &status, bool autoCreated,
                                const QString &folder, int blocks)
{
    Q_EMIT signalBus.addTaskSignal(url, folder.isEmpty() ? m_folders->downloads.path() : folder, blocks, name, status,
                                   autoCreated);
}

QStringList TestTaskInterface::notices() const
{
    QStringList texts;
    for (const InfoBar *bar : m_window->findChildren<InfoBar *>()) {
        if (bar->icon() == InfoBarIcon::Error && bar->title() == u"错误"_s && bar->duration() == 3000)
            texts.append(bar->content());
    }
    return texts;
}

QStringList TestTaskInterface::getOrder() const
{
    QStringList order;
    for (const TestHttpRequest &request : m_server.requests())
        if (request.method == "GET" && !order.contains(request.path))
            order.append(request.path);
    return order;
}

QStringList TestTaskInterface::addQueueFiles(const QString &prefix, int count, qint64 throttle)
{
    QStringList urls;
    for (int i = 1; i <= count; ++i) {
        const QString path = u"/%1%2.bin"_s.arg(prefix).arg(i);
        m_server.addFile(path, m_data, {.throttle = throttle});
        urls.append(m_server.url(path).toString());
    }
    return urls;
}

void TestTaskInterface::layout()
{
    QCOMPARE(m_page->objectName(), u"TaskInterface"_s);
    QCOMPARE(m_page->allStartButton->text(), u"全部开始"_s);
    QCOMPARE(m_page->allPauseButton->text(), u"全部暂停"_s);
    QCOMPARE(m_page->allDeleteButton->text(), u"全部删除"_s);
    QCOMPARE(m_page->noTaskLabel->text(), u"暂无任务"_s);
    QVERIFY(m_page->noTaskLabel->isVisible());
    QCOMPARE(m_page->expandLayout->count(), 2);
    QCOMPARE(m_page->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Start all and pause all with no card change nothing.
    m_page->allStartTasks();
    m_page->allPauseTasks();
    QVERIFY(m_page->cards().isEmpty());
}

void TestTaskInterface::duplicates()
{
    const QString folder = m_folders->downloads.path();
    const QString link = m_server.url(u"/slow.bin"_s).toString();
    writeRecordLines({recordLine(link, u"one.bin"_s, folder, 2, u"paused"_s)});
    request(link, u"one.bin"_s, u"paused"_s, true);
    QCOMPARE(m_page->cards().size(), 1);
    QVERIFY(m_page->noTaskLabel->isHidden());
    QCOMPARE(m_page->expandLayout->count(), 2);

    // Same link, whatever the name.
    request(link, u"other.bin"_s);
    QCOMPARE(m_page->cards().size(), 1);
    QCOMPARE(notices(), QStringList{u"已创建相同下载链接的任务!"_s});
    // Another link, same name and folder.
    request(m_server.url(u"/slow2.bin"_s).toString(), u"one.bin"_s);
    QCOMPARE(m_page->cards().size(), 1);
    QVERIFY(notices().contains(u"已创建相同文件名和路径的任务!"_s));
    // The same folder written differently is the same file.
    request(m_server.url(u"/slow2.bin"_s).toString(), u"one.bin"_s, u"working"_s, false, folder + u"/"_s);
    QCOMPARE(m_page->cards().size(), 1);
    // Without a name, never refused for name and folder.
    request(m_server.url(u"/a/same.bin"_s).toString());
    QCOMPARE(m_page->cards().size(), 2);
    // Another name in the same folder is fine.
    request(m_server.url(u"/slow2.bin"_s).toString(), u"two.bin"_s, u"paused"_s, true);
    QCOMPARE(m_page->cards().size(), 3);
    QCOMPARE(m_page->expandLayout->count(), 4);

    // After the delete the link is accepted again; the deleted card stays in the list.
    TaskCard *first = m_page->cards().first();
    first->cancelTask(true, false);
    QCOMPARE(m_page->expandLayout->count(), 3);
    request(link, u"one.bin"_s, u"paused"_s, true);
    QCOMPARE(m_page->cards().size(), 4);
    QCOMPARE(m_page->cards().first(), first);
    QCOMPARE(first->item()->status(), DownloadItem::Status::Canceled);
}

void TestTaskInterface::startAndPauseAll()
{
    const QString folder = m_folders->downloads.path();
    const QString one = m_server.url(u"/slow.bin"_s).toString();
    const QString two = m_server.url(u"/slow2.bin"_s).toString();
    writeRecordLines({recordLine(one, u"1.bin"_s, folder, 2, u"paused"_s)});
    request(one, u"1.bin"_s, u"paused"_s, true);
    request(two, u"2.bin"_s);
    const QList<TaskCard *> cards = m_page->cards();
    QCOMPARE(cards[0]->item()->status(), DownloadItem::Status::Paused);
    QCOMPARE(cards[1]->item()->status(), DownloadItem::Status::Working);

    m_page->allStartTasks();
    QCOMPARE(cards[0]->item()->status(), DownloadItem::Status::Working);
    QCOMPARE(cards[1]->item()->status(), DownloadItem::Status::Working);
    QTRY_VERIFY_WITH_TIMEOUT(cards[0]->lastProcess() > 0 && cards[1]->lastProcess() > 0, 10000);
    m_page->allPauseTasks();
    for (TaskCard *card : cards) {
        QCOMPARE(card->item()->status(), DownloadItem::Status::Paused);
        QVERIFY(card->item()->task() == nullptr);
    }
    QCOMPARE(recordLines(), (QStringList{recordLine(one, u"1.bin"_s, folder, 2, u"paused"_s),
                                         recordLine(two, u"2.bin"_s, folder, 2, u"paused"_s)}));
}

void TestTaskInterface::deleteAll_data()
{
    QTest::addColumn<DialogAnswer>("answer");
    QTest::newRow("for good") << DialogAnswer::ConfirmCompletely;
    QTest::newRow("keep files") << DialogAnswer::Confirm;
    QTest::newRow("cancelled") << DialogAnswer::Cancel;
    QTest::newRow("mask") << DialogAnswer::MaskClick;
}

void TestTaskInterface::deleteAll()
{
    QFETCH(DialogAnswer, answer);
    const QString folder = m_folders->downloads.path();
    const QString one = m_server.url(u"/slow.bin"_s).toString();
    const QString two = m_server.url(u"/a/same.bin"_s).toString();
    const QString three = m_server.url(u"/slow2.bin"_s).toString();
    request(one, u"w.bin"_s);
    request(two, u"f.bin"_s);
    request(three, u"p.bin"_s);
    const QList<TaskCard *> cards = m_page->cards();
    QSignalSpy finished(cards[1]->item(), &DownloadItem::completed);
    QVERIFY(finished.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(cards[0]->lastProcess() > 0 && cards[2]->lastProcess() > 0, 10000);
    cards[2]->pauseTask();
    const QStringList before = recordLines();
    QCOMPARE(before.size(), 3);

    answerDelDialog(m_window.get(), answer);
    m_page->allDeleteButton->click();

    const bool confirmed = answer == DialogAnswer::Confirm || answer == DialogAnswer::ConfirmCompletely;
    const bool completely = answer == DialogAnswer::ConfirmCompletely;
    if (!confirmed) {
        QCOMPARE(recordLines(), before);
        QCOMPARE(cards[0]->item()->status(), DownloadItem::Status::Working);
        QCOMPARE(cards[1]->item()->status(), DownloadItem::Status::Finished);
        QCOMPARE(cards[2]->item()->status(), DownloadItem::Status::Paused);
        return;
    }
    for (TaskCard *card : cards)
        QCOMPARE(card->item()->status(), DownloadItem::Status::Canceled);
    QVERIFY(recordLines().isEmpty());
    QCOMPARE(m_page->cards().size(), 3);
    QCOMPARE(m_page->expandLayout->count(), 1);
    QVERIFY(m_page->noTaskLabel->isHidden());
    // The files of tasks still ending go once they have ended.
    for (const QString &name : {u"w.bin"_s, u"f.bin"_s, u"p.bin"_s})
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo::exists(m_folders->path(name)), !completely, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(cards.cbegin(), cards.cend(),
                                          [](const TaskCard *card) { return card->item()->isStopping(); }),
                             10000);
    QCOMPARE(QFileInfo::exists(m_folders->path(u"w.bin.obl"_s)), !completely);
}

// With no card, or only deleted ones, "全部删除" has nothing to delete and asks nothing.
void TestTaskInterface::deleteAllOnEmptyListAsksNothing()
{
    m_window->show();
    m_page->allDeleteButton->click();
    QVERIFY(m_window->findChild<DelDialog *>() == nullptr);

    const QString url = m_server.url(u"/a/same.bin"_s).toString();
    request(url, u"gone.bin"_s, u"finished"_s, true);
    m_page->cards().constFirst()->cancelTask(true, false);
    QCOMPARE(m_page->cards().constFirst()->item()->status(), DownloadItem::Status::Canceled);
    bool asked = false;
    QTimer::singleShot(0, m_window.get(), [&] {
        if (auto *dialog = m_window->findChild<DelDialog *>()) {
            asked = true;
            dialog->reject();
        }
    });
    m_page->allDeleteButton->click();
    QVERIFY(!asked);
    QVERIFY(m_window->findChild<DelDialog *>() == nullptr);
    QTest::qWait(0);
}

void TestTaskInterface::probedNameCollision()
{
    // Two links whose probes both name "same.bin" for one folder: the second gets a free name.
    request(m_server.url(u"/a/same.bin"_s).toString());
    request(m_server.url(u"/b/same.bin"_s).toString());
    const QList<TaskCard *> cards = m_page->cards();
    QCOMPARE(cards.size(), 2);
    QSignalSpy first(cards[0]->item(), &DownloadItem::completed);
    QSignalSpy second(cards[1]->item(), &DownloadItem::completed);
    QTRY_VERIFY_WITH_TIMEOUT(first.size() == 1 && second.size() == 1, 10000);
    QStringList names{cards[0]->item()->fileName(), cards[1]->item()->fileName()};
    names.sort();
    QCOMPARE(names, (QStringList{u"same (1).bin"_s, u"same.bin"_s}));
    QCOMPARE(fileContent(m_folders->path(u"same.bin"_s)), m_data);
    QCOMPARE(fileContent(m_folders->path(u"same (1).bin"_s)), m_data);
    QCOMPARE(recordLines().size(), 2);
    QVERIFY(recordLines().contains(finishedLine(m_server.url(u"/b/same.bin"_s).toString(), cards[1]->item()->fileName(),
                                                m_folders->downloads.path(), 2, m_data)));
}

void TestTaskInterface::namedRequestWhileProbing()
{
    // A card still probing is compared by link only, so a named request for the same file
    // is accepted; when the probe then names that file, the probing card steps aside.
    m_server.clearRequests();
    request(m_server.url(u"/c/same.bin"_s).toString());
    request(m_server.url(u"/a/same.bin"_s).toString(), u"same.bin"_s);
    const QList<TaskCard *> cards = m_page->cards();
    QCOMPARE(cards.size(), 2);
    QVERIFY(!cards[0]->item()->hasFileName());
    QSignalSpy first(cards[0]->item(), &DownloadItem::completed);
    QSignalSpy second(cards[1]->item(), &DownloadItem::completed);
    QTRY_VERIFY_WITH_TIMEOUT(first.size() == 1 && second.size() == 1, 10000);
    QCOMPARE(cards[0]->item()->fileName(), u"same (1).bin"_s);
    QCOMPARE(cards[1]->item()->fileName(), u"same.bin"_s);
    QCOMPARE(fileContent(m_folders->path(u"same.bin"_s)), m_data);
    QCOMPARE(fileContent(m_folders->path(u"same (1).bin"_s)), m_data);
    // The probing card's record carries the free name, once.
    QCOMPARE(recordLines().count(finishedLine(m_server.url(u"/c/same.bin"_s).toString(), u"same (1).bin"_s,
                                              m_folders->downloads.path(), 2, m_data)),
             1);
}

// A request's digests reach the card: the expected one is checked, and both come back with
// the card rebuilt from its record.
void TestTaskInterface::requestsCarryDigests()
{
    const QString url = m_server.url(u"/a/same.bin"_s).toString();
    const QString folder = m_folders->downloads.path();
    const QByteArray sha256 = QCryptographicHash::hash(m_data, QCryptographicHash::Sha256);
    const QString checksum = u"sha-256="_s + QString::fromLatin1(sha256.toHex());
    Q_EMIT signalBus.addTaskSignal(url, folder, 2, u"v.bin"_s, u"working"_s, false, checksum);
    TaskCard *card = m_page->cards().last();
    QCOMPARE(card->item()->digests().expected, ExpectedDigest::parse(checksum));
    QSignalSpy finished(card->item(), &DownloadItem::completed);
    QVERIFY(finished.wait(10000));
    QCOMPARE(card->infoLabel->text(), u"校验通过"_s);
    const QString line = finishedLine(url, u"v.bin"_s, folder, 2, m_data, ExpectedDigest::parse(checksum));
    QCOMPARE(recordLines(), QStringList{line});

    // Rebuilt from that line, as the main window does at start.
    card->cancelTask(true, false);
    writeRecordLines({line});
    const TaskRecord record = *TaskRecord::fromLine(line);
    Q_EMIT signalBus.addTaskSignal(record.url, record.filePath, record.blockNum, record.fileName, record.status, true,
                                   TaskRecord::checksumText(*record.checksum),
                                   QString::fromLatin1(record.sha256.toHex()));
    TaskCard *rebuilt = m_page->cards().last();
    QVERIFY(rebuilt != card);
    QCOMPARE(rebuilt->item()->digests(), (TaskDigests{ExpectedDigest::parse(checksum), sha256}));
    QCOMPARE(rebuilt->infoLabel->text(), u"校验通过"_s);
    QVERIFY(rebuilt->copySha256Button() && rebuilt->copySha256Button()->isVisibleTo(rebuilt));
}

void TestTaskInterface::queueStartsInOrder()
{
    cfg.set(cfg.maxConcurrentTasks, 2, false);
    QCOMPARE(m_list->queue()->limit(), 2);
    const QStringList urls = addQueueFiles(u"q"_s, 5);
    // The second at a third of the speed, so that no two places come free at once: two tasks
    // started in one turn send their first requests in either order.
    m_server.setOptions(u"/q2.bin"_s, {.throttle = 100 * 1024});
    m_server.clearRequests();
    for (int i = 0; i < 5; ++i)
        request(urls[i], u"q%1.bin"_s.arg(i + 1));
    const QList<TaskCard *> cards = m_page->cards();
    QCOMPARE(cards.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(cards[i]->item()->status(), DownloadItem::Status::Working);
        QCOMPARE(cards[i]->item()->isWaiting(), i >= 2);
        QCOMPARE(cards[i]->progressBar->blockNum(), 2);
    }
    for (int i = 2; i < 5; ++i)
        QCOMPARE(cards[i]->infoLabel->text(), u"排队中"_s);
    // Waiting tasks are recorded as working: they will download.
    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected.append(recordLine(urls[i], u"q%1.bin"_s.arg(i + 1), m_folders->downloads.path(), 2, u"working"_s));
    QCOMPARE(recordLines(), expected);

    // Never more than two at once; the waiting ones start in order as the first finish.
    int most = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        int running = 0;
        for (const TaskCard *card : cards)
            running += card->item()->task() && card->item()->task()->isRunning()
                               && card->item()->status() == DownloadItem::Status::Working
                           ? 1
                           : 0;
        most = std::max(most, running);
    });
    sampler.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(cards.cbegin(), cards.cend(),
                                         [](const TaskCard *card) {
                                             return card->item()->status() == DownloadItem::Status::Finished;
                                         }),
                             30000);
    sampler.stop();
    QVERIFY2(most <= 2, qPrintable(QString::number(most)));
    QCOMPARE(getOrder().mid(2), (QStringList{u"/q3.bin"_s, u"/q4.bin"_s, u"/q5.bin"_s}));
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(fileContent(m_folders->path(u"q%1.bin"_s.arg(i))), m_data);
    QCOMPARE(m_list->queue()->downloadingCount(), 0);
}

void TestTaskInterface::pausingStartsTheNext()
{
    cfg.set(cfg.maxConcurrentTasks, 1, false);
    // Slow enough that neither finishes while the steps below pause and resume them.
    const QStringList urls = addQueueFiles(u"p"_s, 2, 16 * 1024);
    request(urls[0], u"p1.bin"_s);
    request(urls[1], u"p2.bin"_s);
    TaskCard *first = m_page->cards()[0];
    TaskCard *second = m_page->cards()[1];
    QVERIFY(second->item()->isWaiting());
    QTRY_VERIFY_WITH_TIMEOUT(first->lastProcess() > 0, 10000);

    // The place goes to the next once the paused task has ended.
    first->pauseTask();
    QTRY_VERIFY_WITH_TIMEOUT(!second->item()->isWaiting(), 10000);
    QVERIFY(!first->item()->isStopping());
    QCOMPARE(first->infoLabel->text(), u"任务已经暂停"_s);

    // Start all queues: the resumed card waits behind the one downloading.
    m_page->allStartTasks();
    QCOMPARE(first->item()->status(), DownloadItem::Status::Working);
    QVERIFY(first->item()->isWaiting());
    QCOMPARE(first->infoLabel->text(), u"排队中"_s);

    // Raising the limit starts it at once.
    cfg.set(cfg.maxConcurrentTasks, 2, false);
    QVERIFY(!first->item()->isWaiting());
    cfg.set(cfg.maxConcurrentTasks, 1, false);

    // Pausing all, a waiting card does not start on a place freed meanwhile.
    m_page->allPauseTasks();
    QVERIFY(!first->item()->isWaiting() && !second->item()->isWaiting());
    QTRY_VERIFY_WITH_TIMEOUT(!first->item()->isStopping() && !second->item()->isStopping(), 10000);
    QCOMPARE(m_list->queue()->downloadingCount(), 0);
    QCOMPARE(first->item()->status(), DownloadItem::Status::Paused);
    QCOMPARE(second->item()->status(), DownloadItem::Status::Paused);

    // Deleting the one downloading starts the next.
    m_page->allStartTasks();
    QVERIFY(!first->item()->isWaiting());
    QVERIFY(second->item()->isWaiting());
    first->cancelTask(true, true);
    QTRY_VERIFY_WITH_TIMEOUT(!second->item()->isWaiting(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_folders->path(u"p1.bin.obl"_s)), 10000);
    QVERIFY(!QFileInfo::exists(m_folders->path(u"p1.bin"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(second->item()->status(), DownloadItem::Status::Finished, 15000);
    QCOMPARE(fileContent(m_folders->path(u"p2.bin"_s)), m_data);
}

void TestTaskInterface::failedTaskFreesItsPlace()
{
    // A link that no longer answers ends its task at once; the next one does not wait on it.
    cfg.set(cfg.maxConcurrentTasks, 1, false);
    const QStringList urls = addQueueFiles(u"f"_s, 1);
    request(m_server.url(u"/no-such-file.bin"_s).toString(), u"dead.bin"_s);
    request(urls[0], u"f1.bin"_s);
    TaskCard *dead = m_page->cards()[0];
    TaskCard *next = m_page->cards()[1];
    QTRY_VERIFY_WITH_TIMEOUT(dead->infoLabel->text().startsWith(u"Error: "_s), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(next->item()->status(), DownloadItem::Status::Finished, 15000);
    QCOMPARE(dead->item()->status(), DownloadItem::Status::Working);
    QCOMPARE(dead->progressBar->state(), ProgressState::Error);
}

void TestTaskInterface::busyServerHoldsNoThreads()
{
    // Tasks from the record whose server is busy for an hour wait for it without a thread each;
    // a task for another link downloads meanwhile.
    const QDir threads(u"/proc/self/task"_s);
    if (!threads.exists())
        QSKIP("threads are counted in /proc");
    const auto threadCount = [&] { return threads.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    // The threads a card and a download bring once, there before the count starts.
    m_server.addFile(u"/first.bin"_s, m_data);
    request(m_server.url(u"/first.bin"_s).toString(), u"first.bin"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->cards().first()->item()->status(), DownloadItem::Status::Finished, 20000);
    const qsizetype before = threadCount();
    constexpr int busy = 30;
    for (int i = 0; i < busy; ++i) {
        const QString path = u"/busy/%1.bin"_s.arg(i);
        m_server.addFile(path, m_data, {.failCount = 1000, .failStatus = 503, .headers = {{"Retry-After", "3600"}}});
        request(m_server.url(path).toString(), u"busy%1.bin"_s.arg(i), u"working"_s, true);
    }
    // Each was asked (HEAD, then a GET of one byte) and told to come back in an hour.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(m_page->cards().begin() + 1, m_page->cards().end(),
                                         [](TaskCard *card) {
                                             return card->infoLabel->text().startsWith(u"Error: "_s);
                                         }),
                             30000);
    const qsizetype waiting = threadCount();
    qInfo("threads: %lld before, %lld with %d tasks waiting for their server", qint64(before), qint64(waiting), busy);
    QVERIFY2(waiting <= before + 2, qPrintable(u"%1 threads, %2 before"_s.arg(waiting).arg(before)));
    m_server.addFile(u"/meanwhile.bin"_s, m_data);
    request(m_server.url(u"/meanwhile.bin"_s).toString(), u"meanwhile.bin"_s);
    TaskCard *meanwhile = m_page->cards().last();
    QTRY_COMPARE_WITH_TIMEOUT(meanwhile->item()->status(), DownloadItem::Status::Finished, 20000);
    for (int i = 0; i < busy; ++i) {
        QCOMPARE(m_page->cards()[i + 1]->item()->status(), DownloadItem::Status::Working);
        QCOMPARE(m_server.requests(u"/busy/%1.bin"_s.arg(i)).size(), 2);
    }
}

void TestTaskInterface::quitThenRestartQueuesAgain()
{
    // A run with a limit of 2 quits while two download and one waits.
    cfg.set(cfg.maxConcurrentTasks, 2, false);
    // Slow enough that neither of the first two can finish before the quit, even on a busy machine.
    const QStringList urls = addQueueFiles(u"r"_s, 3, 32 * 1024);
    m_server.clearRequests();
    for (int i = 0; i < 3; ++i)
        request(urls[i], u"r%1.bin"_s.arg(i + 1));
    const QList<TaskCard *> cards = m_page->cards();
    QTRY_VERIFY_WITH_TIMEOUT(cards[0]->lastProcess() > 0 && cards[1]->lastProcess() > 0, 10000);
    QVERIFY(cards[2]->item()->isWaiting());
    const QStringList records = recordLines();
    QSignalSpy stopped(m_list, &TaskList::allStopped);
    m_list->stopAll();
    QVERIFY(stopped.wait(10000));
    QCOMPARE(stopped.size(), 1);
    // Nothing runs, nothing was rewritten, the waiting one never asked for its file.
    for (const TaskCard *card : cards) {
        QVERIFY(!card->item()->isStopping());
        QVERIFY(!card->item()->task() || !card->item()->task()->isRunning());
        QCOMPARE(card->item()->status(), DownloadItem::Status::Working);
    }
    QCOMPARE(recordLines(), records);
    QVERIFY(QFileInfo::exists(m_folders->path(u"r1.bin.obl"_s)));
    QVERIFY(QFileInfo::exists(m_folders->path(u"r2.bin.obl"_s)));
    QVERIFY(!getOrder().contains(u"/r3.bin"_s));
    QTest::qWait(300);
    QVERIFY(!getOrder().contains(u"/r3.bin"_s));

    // The next start, with a limit of 1, queues them again in record order.
    makePage();
    cfg.set(cfg.maxConcurrentTasks, 1, false);
    m_server.clearRequests();
    const QList<TaskRecord> stored = TaskRecordFile(TaskList::defaultRecordPath()).readAll();
    QCOMPARE(stored.size(), 3);
    for (const TaskRecord &record : stored)
        Q_EMIT signalBus.addTaskSignal(record.url, record.filePath, record.blockNum, record.fileName, record.status,
                                       true);
    const QList<TaskCard *> again = m_page->cards();
    QCOMPARE(again.size(), 3);
    QVERIFY(!again[0]->item()->isWaiting());
    QVERIFY(again[1]->item()->isWaiting());
    QVERIFY(again[2]->item()->isWaiting());
    // The stopped ones show what they had saved while they wait.
    QVERIFY(again[1]->progressBar->value(0) > 0 || again[1]->progressBar->value(1) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(again.cbegin(), again.cend(),
                                         [](const TaskCard *card) {
                                             return card->item()->status() == DownloadItem::Status::Finished;
                                         }),
                             30000);
    QCOMPARE(getOrder(), (QStringList{u"/r1.bin"_s, u"/r2.bin"_s, u"/r3.bin"_s}));
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(fileContent(m_folders->path(u"r%1.bin"_s.arg(i))), m_data);
}

// Writes the page with a card in each state, and the delete dialog over it, in both
// themes to $ORBALIN_SCREENSHOT_DIR; skipped without it.
void TestTaskInterface::screenshots()
{
    const QString out = qEnvironmentVariable("ORBALIN_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("ORBALIN_SCREENSHOT_DIR not set");
    StyleSheetManager::instance().applyApplicationLook();
    constexpr quint64 MiB = 1048576;
    const QByteArray big = randomBytes(qsizetype(48 * MiB), 3);
    m_server.addFile(u"/photos/holiday-2024.zip"_s, big, {.throttle = 256 * 1024});
    m_server.addFile(u"/setup.exe"_s, m_data);
    m_server.addFile(u"/paused/report.pdf"_s, m_data);
    m_server.addFile(u"/stream/server.log"_s, big, {.throttle = 512 * 1024, .omitContentLength = true});
    m_server.addFile(u"/vanishing.bin"_s, big, {.throttle = 256 * 1024, .dropAfter = qint64(MiB)});
    m_server.addFile(u"/wait.bin"_s, m_data, {.delayMs = 20000});
    m_server.addFile(u"/queued.iso"_s, big);
    m_server.addFile(u"/capped/mirror.iso"_s, big, {.throttle = 256 * 1024, .maxActive = 3});
    m_server.addFile(u"/saved/dataset.tar"_s, big);
    const QString folder = m_folders->downloads.path();

    // A paused download restored at start, its progress in its ".obl".
    const QList<ByteRange> saved{{0, 9 * MiB, 12 * MiB - 1},
                                 {12 * MiB, 14 * MiB, 24 * MiB - 1},
                                 {24 * MiB, 36 * MiB, 36 * MiB - 1},
                                 {36 * MiB, 38 * MiB, 48 * MiB - 1}};
    QVERIFY(writeFile(m_folders->path(u"dataset.tar"_s), big));
    QByteArray records;
    for (const ByteRange &worker : saved)
        progress_file::appendRecord(records, worker);
    QVERIFY(writeFile(m_folders->path(u"dataset.tar.obl"_s), records));

    request(m_server.url(u"/photos/holiday-2024.zip"_s).toString(), {}, u"working"_s, false, {}, 32);
    request(m_server.url(u"/setup.exe"_s).toString(), u"setup.exe"_s);
    request(m_server.url(u"/paused/report.pdf"_s).toString(), u"report.pdf"_s, u"paused"_s, true, {}, 8);
    request(m_server.url(u"/saved/dataset.tar"_s).toString(), u"dataset.tar"_s, u"paused"_s, true, {}, 4);
    request(m_server.url(u"/stream/server.log"_s).toString(), u"server.log"_s);
    request(m_server.url(u"/vanishing.bin"_s).toString(), u"vanishing.bin"_s, u"working"_s, false, {}, 8);
    request(m_server.url(u"/gone.iso"_s).toString(), u"gone.iso"_s);
    request(m_server.url(u"/wait.bin"_s).toString());
    request(m_server.url(u"/capped/mirror.iso"_s).toString(), u"mirror.iso"_s, u"working"_s, false, {}, 8);
    const QList<TaskCard *> cards = m_page->cards();
    QTRY_VERIFY2_WITH_TIMEOUT(cards[0]->lastProcess() > 2 * MiB,
                              qPrintable(cards[0]->item()->fileName() + u' ' + cards[0]->infoLabel->text()), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(cards[1]->item()->status(), DownloadItem::Status::Finished, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(cards[4]->lastProcess() > MiB, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(cards[5]->lastProcess() > MiB, 10000);
    // The file goes from the server mid-download: every attempt fails from now on.
    m_server.removeFile(u"/vanishing.bin"_s);
    QTRY_VERIFY_WITH_TIMEOUT(cards[5]->infoLabel->text().startsWith(u"Error"_s), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(cards[6]->infoLabel->text().startsWith(u"Error"_s), 5000);
    // A server allowing 3 connections: the ranges it refused wait for one of them.
    const TaskProgressBar *capped = cards[8]->progressBar;
    const auto anyWaiting = [capped] {
        for (int i = 0; i < capped->blockNum(); ++i) {
            if (capped->isWaiting(i))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(anyWaiting(), 10000);
    // The finished card with its MD5 value, selectable, and the button that copies it.
    cards[1]->pauseButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(cards[1]->copyButton() && cards[1]->copyButton()->isVisible(), 5000);
    // One more than the queue holds: it waits. The failed tasks have given their places back first.
    QTRY_COMPARE_WITH_TIMEOUT(cards[5]->progressBar->state(), ProgressState::Error, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cards[6]->progressBar->state(), ProgressState::Error, 10000);
    cfg.set(cfg.maxConcurrentTasks, m_list->queue()->downloadingCount(), false);
    request(m_server.url(u"/queued.iso"_s).toString(), u"queued.iso"_s);
    QVERIFY(m_page->cards().last()->item()->isWaiting());

    m_window->resize(1000, 1200);
    for (const bool dark : {false, true}) {
        setTheme(dark ? Theme::Dark : Theme::Light);
        QTest::qWait(200);
        const QString theme = dark ? u"dark"_s : u"light"_s;
        QVERIFY(m_window->grab().save(out + u"/task_page_"_s + theme + u".png"_s));
        auto *dialog = new DelDialog(m_window.get(), cards[1]->item()->fileName());
        dialog->show();
        QTest::qWait(150);
        QVERIFY(m_window->grab().save(out + u"/del_dialog_"_s + theme + u".png"_s));
        delete dialog;
    }
    // "Pause all": the cards say so while their tasks end.
    setTheme(Theme::Light);
    QTest::qWait(200);
    m_page->allPauseTasks();
    QVERIFY(m_window->grab().save(out + u"/task_page_pausing_light.png"_s));
    QSignalSpy stopped(m_list, &TaskList::allStopped);
    m_list->stopAll();
    QVERIFY(stopped.wait(10000));
}

QTEST_MAIN(TestTaskInterface)
#include "test_task_interface.moc"
