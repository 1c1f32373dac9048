// The task list page: duplicate rules, start, pause and delete all, and the guard that
// keeps two live tasks from writing one file.
#include "card_fixture.h"

#include "app/common/signal_bus.h"
#include "app/view/task_interface.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"
#include "kit/widgets/expand_layout.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/title_label.h"
#include "test_http_server.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QVBoxLayout>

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
    void probedNameCollision();
    void namedRequestWhileProbing();
    void screenshots();

private:
    void request(const QString &url, const QString &name = {}, const QString &status = u"working"_s,
                 bool autoCreated = false, const QString &folder = {}, int blocks = 2);
    QStringList notices() const;

    TestHttpServer m_server;
    std::unique_ptr<CardFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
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
    TaskCard::setTaskTimings({std::chrono::milliseconds(100), std::chrono::milliseconds(200),
                              std::chrono::milliseconds(5000)});
}

void TestTaskInterface::init()
{
    m_folders = std::make_unique<CardFolders>();
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_page = new TaskInterface(m_window.get());
    layout->addWidget(m_page);
    m_window->resize(900, 700);
    m_window->show();
}

void TestTaskInterface::cleanup()
{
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
    QCOMPARE(first->status(), u"canceled"_s);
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
    QCOMPARE(cards[0]->status(), u"paused"_s);
    QCOMPARE(cards[1]->status(), u"working"_s);

    m_page->allStartTasks();
    QCOMPARE(cards[0]->status(), u"working"_s);
    QCOMPARE(cards[1]->status(), u"working"_s);
    QTRY_VERIFY_WITH_TIMEOUT(cards[0]->lastProcess() > 0 && cards[1]->lastProcess() > 0, 10000);
    m_page->allPauseTasks();
    for (TaskCard *card : cards) {
        QCOMPARE(card->status(), u"paused"_s);
        QVERIFY(card->task() == nullptr);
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
    QSignalSpy finished(cards[1], &TaskCard::taskFinished);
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
        QCOMPARE(cards[0]->status(), u"working"_s);
        QCOMPARE(cards[1]->status(), u"finished"_s);
        QCOMPARE(cards[2]->status(), u"paused"_s);
        return;
    }
    for (TaskCard *card : cards)
        QCOMPARE(card->status(), u"canceled"_s);
    QVERIFY(recordLines().isEmpty());
    QCOMPARE(m_page->cards().size(), 3);
    QCOMPARE(m_page->expandLayout->count(), 1);
    QVERIFY(m_page->noTaskLabel->isHidden());
    for (const QString &name : {u"w.bin"_s, u"f.bin"_s, u"p.bin"_s})
        QCOMPARE(QFileInfo::exists(m_folders->path(name)), !completely);
    QCOMPARE(QFileInfo::exists(m_folders->path(u"w.bin.obl"_s)), !completely);
}

void TestTaskInterface::probedNameCollision()
{
    // Two links whose probes both name "same.bin" for one folder: the second gets a free name.
    request(m_server.url(u"/a/same.bin"_s).toString());
    request(m_server.url(u"/b/same.bin"_s).toString());
    const QList<TaskCard *> cards = m_page->cards();
    QCOMPARE(cards.size(), 2);
    QSignalSpy first(cards[0], &TaskCard::taskFinished);
    QSignalSpy second(cards[1], &TaskCard::taskFinished);
    QTRY_VERIFY_WITH_TIMEOUT(first.size() == 1 && second.size() == 1, 10000);
    QStringList names{cards[0]->fileName(), cards[1]->fileName()};
    names.sort();
    QCOMPARE(names, (QStringList{u"same (1).bin"_s, u"same.bin"_s}));
    QCOMPARE(fileContent(m_folders->path(u"same.bin"_s)), m_data);
    QCOMPARE(fileContent(m_folders->path(u"same (1).bin"_s)), m_data);
    QCOMPARE(recordLines().size(), 2);
    QVERIFY(recordLines().contains(recordLine(m_server.url(u"/b/same.bin"_s).toString(), cards[1]->fileName(),
                                              m_folders->downloads.path(), 2, u"finished"_s)));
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
    QVERIFY(!cards[0]->hasFileName());
    QSignalSpy first(cards[0], &TaskCard::taskFinished);
    QSignalSpy second(cards[1], &TaskCard::taskFinished);
    QTRY_VERIFY_WITH_TIMEOUT(first.size() == 1 && second.size() == 1, 10000);
    QCOMPARE(cards[0]->fileName(), u"same (1).bin"_s);
    QCOMPARE(cards[1]->fileName(), u"same.bin"_s);
    QCOMPARE(fileContent(m_folders->path(u"same.bin"_s)), m_data);
    QCOMPARE(fileContent(m_folders->path(u"same (1).bin"_s)), m_data);
    // The probing card's record carries the free name, once.
    QCOMPARE(recordLines().count(recordLine(m_server.url(u"/c/same.bin"_s).toString(), u"same (1).bin"_s,
                                            m_folders->downloads.path(), 2, u"finished"_s)),
             1);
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
    m_server.addFile(u"/photos/holiday-2024.zip"_s, QByteArray(int(48 * MiB), 'x'), {.throttle = 256 * 1024});
    m_server.addFile(u"/setup.exe"_s, m_data);
    m_server.addFile(u"/paused/report.pdf"_s, m_data);
    const QString folder = m_folders->downloads.path();
    request(m_server.url(u"/photos/holiday-2024.zip"_s).toString(), {}, u"working"_s, false, {}, 16);
    request(m_server.url(u"/setup.exe"_s).toString(), u"setup.exe"_s);
    request(m_server.url(u"/paused/report.pdf"_s).toString(), u"report.pdf"_s, u"paused"_s, true, {}, 8);
    request(m_server.url(u"/gone.iso"_s).toString(), u"gone.iso"_s);
    m_server.addFile(u"/wait.bin"_s, m_data, {.delayMs = 20000});
    request(m_server.url(u"/wait.bin"_s).toString());
    const QList<TaskCard *> cards = m_page->cards();
    QTRY_VERIFY2_WITH_TIMEOUT(cards[0]->lastProcess() > 2 * MiB,
                              qPrintable(cards[0]->fileName() + u' ' + cards[0]->infoLabel->text()), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(cards[1]->status(), u"finished"_s, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(cards[3]->infoLabel->text().startsWith(u"Error"_s), 5000);
    m_window->resize(1000, 760);
    for (const bool dark : {false, true}) {
        setTheme(dark ? Theme::Dark : Theme::Light);
        QCoreApplication::processEvents();
        const QString theme = dark ? u"dark"_s : u"light"_s;
        QVERIFY(m_window->grab().save(out + u"/task_page_"_s + theme + u".png"_s));
        auto *dialog = new DelDialog(m_window.get());
        dialog->show();
        QTest::qWait(150);
        QVERIFY(m_window->grab().save(out + u"/del_dialog_"_s + theme + u".png"_s));
        delete dialog;
    }
    m_page->allPauseTasks();
    setTheme(Theme::Light);
    Q_UNUSED(folder);
}

QTEST_MAIN(TestTaskInterface)
#include "test_task_interface.moc"
