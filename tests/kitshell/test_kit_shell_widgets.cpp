/*
 * Runs info bars, mask dialogs, the navigation window and the splash screen as live widgets over a
 * host window, and checks how they go away, where they sit and which widget a click reaches.
 * Objects expected to delete themselves are held in a QPointer, so the test can watch them vanish.
 * Fades and moves are awaited with a signal spy or QTRY, while the effect of a click is compared
 * directly and must be there at once. Text wrapping is checked on strings and font metrics alone.
 */
#include "kit/widgets/info_bar.h"
#include "kit/widgets/info_bar_manager.h"
#include "kit/widgets/mask_dialog_base.h"
#include "kit/widgets/message_box.h"
#include "kit/widgets/primary_push_button.h"
#include "kit/widgets/transparent_tool_button.h"
#include "kit/window/navigation_window.h"
#include "kit/window/splash_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestKitShellWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void infoBarClosesAfterItsDuration_data();
    void infoBarClosesAfterItsDuration();
    void infoBarWithoutDurationStays();
    void maskClickDismisses_data();
    void maskClickDismisses();
    void clickOnPanelKeepsDialog();
    void actionItemNeverBecomesSelected();
    void overlaidPaneClickOnlyDismisses();
    void infoBarsDoNotOverlap();
    void splashFadesOutAndGoes();
    void wrapKeepsWordsWhole_data();
    void wrapKeepsWordsWhole();

private:
    // Not a slot, so Qt Test does not run it as a test.
    static bool overlapFree(const QList<InfoBar *> &bars);
};

void TestKitShellWidgets::infoBarClosesAfterItsDuration_data()
{
    QTest::addColumn<int>("duration");
    // Two lengths show that the argument is honoured and not replaced by a fixed time.
    QTest::newRow("300 ms") << 300;
    QTest::newRow("1000 ms") << 1000;
}

void TestKitShellWidgets::infoBarClosesAfterItsDuration()
{
    QFETCH(int, duration);
    QWidget host;
    host.resize(800, 600);
    host.show();
    QElapsedTimer clock;
    // Started before the bar exists, so the measured time can never be shorter than the bar's own.
    clock.start();
    QPointer<InfoBar> bar = InfoBar::success(u"已配置"_s, u"重启软件后生效"_s, Qt::Horizontal, true, duration,
                                             InfoBarPosition::TopRight, &host);
    QSignalSpy closed(bar.data(), &InfoBar::closed);
    // The extra three seconds leave room for the fade after the duration.
    QVERIFY(closed.wait(duration + 3000));
    // The fade only starts when the duration is over.
    QVERIFY2(clock.elapsed() >= duration, qPrintable(QString::number(clock.elapsed())));
    // The bar deletes itself after closing; the QPointer turns null when that has happened.
    QTRY_VERIFY(bar.isNull());
}

void TestKitShellWidgets::infoBarWithoutDurationStays()
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    // A duration of -1 means that the bar stays until someone closes it.
    InfoBar *bar = InfoBar::error(u"错误"_s, u"该任务已存在"_s, Qt::Horizontal, true, -1, InfoBarPosition::Top, &host);
    QSignalSpy closed(bar, &InfoBar::closed);
    // wait() runs the event loop for the whole 1.5 seconds and returns false when no signal came,
    // so a hidden timer would have had its chance to fire.
    QVERIFY(!closed.wait(1500));
    QVERIFY(bar->isVisible());
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    // Nothing waits after the click, so the close button has to emit closed directly.
    QCOMPARE(closed.size(), 1);
}

void TestKitShellWidgets::maskClickDismisses_data()
{
    QTest::addColumn<bool>("messageBox");
    QTest::newRow("message box") << true;
    QTest::newRow("mask dialog") << false;
}

void TestKitShellWidgets::maskClickDismisses()
{
    QFETCH(bool, messageBox);
    QWidget window;
    window.resize(900, 700);
    window.show();
    MaskDialogBase *dialog = nullptr;
    if (messageBox) {
        dialog = new MessageBox(u"删除下载任务"_s, u"确定要删除下载任务吗？"_s, &window);
    } else {
        dialog = new MaskDialogBase(&window);
        // The plain dialog has an empty panel; the label gives it a size, so that there is a panel
        // for the click to miss.
        auto *label = new QLabel(u"内容"_s, dialog->widget);
        label->setFixedSize(300, 200);
    }
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->open();
    QVERIFY(dialog->isVisible());
    // The dialog covers the window's whole area, so (10, 10) in its own coordinates is on the mask
    // near the corner, away from the panel.
    QCOMPARE(dialog->geometry(), window.rect());
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(finished.size(), 1);
    // A click on the mask counts as cancelling, not as a mere hide, so callers see Rejected.
    QCOMPARE(finished.constFirst().constFirst().toInt(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
}

void TestKitShellWidgets::clickOnPanelKeepsDialog()
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    MessageBox box(u"错误"_s, u"似乎是没有权限向此目录写入文件"_s, &window);
    QSignalSpy finished(&box, &QDialog::finished);
    box.open();
    // Qt passes an unhandled mouse press on to the parent, which here is the dialog that closes on
    // clicks. A click on the panel must not be taken for one on the mask.
    QTest::mouseClick(box.widget, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(box.isVisible());
    QCOMPARE(finished.size(), 0);
    QTest::mouseClick(box.yesButton(), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(box.result(), int(QDialog::Accepted));

    // exec() runs its own loop over the window and returns the mask's cancel.
    QTimer::singleShot(50, &box, [&box] { QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 5)); });
    // The same box is opened again after being accepted, so the new result must replace the
    // earlier Accepted. exec() blocks until the click queued above dismisses the box.
    QCOMPARE(box.exec(), int(QDialog::Rejected));
}

void TestKitShellWidgets::actionItemNeverBecomesSelected()
{
    NavigationWindow window;
    auto *tasks = new QWidget;
    // The object name becomes the page's route key, which is compared with currentRouteKey()
    // below.
    tasks->setObjectName(u"TaskInterface"_s);
    auto *settings = new QWidget;
    settings->setObjectName(u"SettingInterface"_s);
    window.addSubInterface(tasks, FluentIcon::Download, u"任务列表"_s);
    int actionCalls = 0;
    NavigationItem *action = window.addNavigationItem(u"addTaskButton"_s, FluentIcon::Add, u"新建任务"_s,
                                                      [&actionCalls] { ++actionCalls; });
    NavigationItem *settingItem = window.addSubInterface(settings, FluentIcon::Setting, u"设置"_s,
                                                         NavigationPosition::Bottom);
    window.show();
    // The page added first is current from the start, without any click.
    QCOMPARE(window.currentPage(), tasks);
    QCOMPARE(window.navigationBar()->currentRouteKey(), u"TaskInterface"_s);

    QTest::mouseClick(action, Qt::LeftButton);
    QCOMPARE(actionCalls, 1);
    // The action ran its callback but left both the selection and the page as they were.
    QVERIFY(!action->isSelected());
    QCOMPARE(window.currentPage(), tasks);

    QTest::mouseClick(settingItem, Qt::LeftButton);
    QCOMPARE(window.currentPage(), settings);
    QTest::mouseClick(action, Qt::LeftButton);
    // Selecting the action by its key from code must do nothing: no selection, and no call either,
    // so the count of 2 comes from the two clicks.
    window.navigationBar()->setCurrentItem(u"addTaskButton"_s);
    QCOMPARE(actionCalls, 2);
    QVERIFY(!action->isSelected());
    QVERIFY(settingItem->isSelected());
    QCOMPARE(window.navigationBar()->currentRouteKey(), u"SettingInterface"_s);
    QCOMPARE(window.currentPage(), settings);
}

// A click beside the navigation pane that lies over the content folds the pane and does
// nothing else: the button under it gets neither the press nor the release. The next
// click reaches it.
void TestKitShellWidgets::overlaidPaneClickOnlyDismisses()
{
    NavigationWindow window;
    auto *page = new QWidget;
    page->setObjectName(u"Page"_s);
    auto *button = new QPushButton(u"打开文件"_s, page);
    button->setGeometry(300, 100, 200, 60);
    window.addSubInterface(page, FluentIcon::Download, u"任务列表"_s);
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy pressed(button, &QAbstractButton::pressed);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    NavigationBar *bar = window.navigationBar();
    bar->setExpanded(true);
    // A precondition: the pane has to lie over the content for the dismissing click to have a
    // meaning.
    QVERIFY(bar->isOverlay());
    const QPoint onButton = button->mapTo(&window, button->rect().center());
    // If the pane covered this point, the click would land on the pane itself and prove nothing.
    QVERIFY(!bar->geometry().contains(onButton));

    // Sent to the native window and not to the button, so that Qt's normal delivery decides who
    // gets it. A click aimed at the button directly could bypass whatever holds it back.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    QVERIFY(!bar->isExpanded());
    QCOMPARE(pressed.size(), 0);
    QCOMPARE(clicked.size(), 0);

    // The same point again: with the pane folded, the button gets a normal click.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    QCOMPARE(clicked.size(), 1);
}

// Compares each pair once by starting j after i. Rectangles that merely touch do not intersect; an
// empty list or a single bar passes.
bool TestKitShellWidgets::overlapFree(const QList<InfoBar *> &bars)
{
    for (qsizetype i = 0; i < bars.size(); ++i)
        for (qsizetype j = i + 1; j < bars.size(); ++j)
            if (bars.at(i)->geometry().intersects(bars.at(j)->geometry()))
                return false;
    return true;
}

void TestKitShellWidgets::infoBarsDoNotOverlap()
{
    QWidget host;
    host.resize(900, 700);
    host.show();
    QList<InfoBar *> bars;
    // Default shares the column of TopRight, so that column gets three bars, while Top has one and
    // BottomRight two.
    const InfoBarPosition positions[] = {InfoBarPosition::TopRight,    InfoBarPosition::TopRight,
                                         InfoBarPosition::Default,     InfoBarPosition::Top,
                                         InfoBarPosition::BottomRight, InfoBarPosition::BottomRight};
    // Without a duration no bar leaves by itself while the positions are being checked.
    for (const InfoBarPosition position : positions)
        bars << InfoBar::warning(u"警告"_s, u"第1个链接无效!"_s, Qt::Vertical, true, -1, position, &host);
    QCOMPARE(InfoBarManager::instance().bars(&host, InfoBarPosition::TopRight).size(), 3);
    // Bars may still be moving, so this is polled. Being fully inside the host is required too:
    // bars outside its area could be free of overlap without having arrived.
    const auto settled = [&] {
        for (InfoBar *bar : std::as_const(bars))
            if (!host.rect().contains(bar->geometry()))
                return false;
        return overlapFree(bars);
    };
    QTRY_VERIFY(settled());

    // The middle bar of the right column leaves; the others close ranks and still do not overlap.
    InfoBar *third = bars.at(2);
    const int thirdY = third->y();
    bars.at(1)->close();
    // Taken out of the list right away: the closed bar goes away by itself, and settled() must not
    // touch it afterwards.
    bars.removeAt(1);
    // The bar below the gap has to move up, so its y becomes smaller.
    QTRY_VERIFY(third->y() < thirdY);
    QTRY_VERIFY(settled());
}

void TestKitShellWidgets::splashFadesOutAndGoes()
{
    QWidget window;
    window.resize(640, 480);
    window.show();
    QPointer<SplashScreen> splash = new SplashScreen(QIcon(), &window);
    splash->setIconSize(QSize(106, 106));
    splash->show();
    QCOMPARE(splash->size(), window.size());
    window.resize(700, 500);
    // The splash covers the window, so it must follow a resize, and without waiting.
    QCOMPARE(splash->size(), QSize(700, 500));
    QSignalSpy finished(splash.data(), &SplashScreen::finished);
    splash->fadeOut(200);
    // fadeOut() only starts the fade; a splash that vanished at once would fail here.
    QVERIFY(splash->isVisible());
    QVERIFY(finished.wait(2000));
    QTRY_VERIFY(splash.isNull());
}

void TestKitShellWidgets::wrapKeepsWordsWhole_data()
{
    QTest::addColumn<QString>("text");
    // No space stands between the Chinese and the Latin part, so a break has to be possible where
    // the scripts meet.
    QTest::newRow("chinese then latin")
        << u"无法连接到更新服务器。请检查网络连接或代理设置，然后重试。Connection timed out after 5000 ms."_s;
    QTest::newRow("latin") << u"The server closed the connection before the whole range arrived"_s;
    // Seven characters, half the fourteen that set the width limit in the test.
    QTest::newRow("short") << u"重启软件后生效"_s;
}

void TestKitShellWidgets::wrapKeepsWordsWhole()
{
    QFETCH(QString, text);
    const QFontMetrics metrics(QFont(QApplication::font()));
    // The limit is measured from a sample text in the current font, so the test does not depend on
    // which fonts the system has.
    const int maxWidth = metrics.horizontalAdvance(u"无法连接到更新服务器。请检查"_s);
    const QStringList lines = InfoBar::wrapText(text, metrics, maxWidth).split(u'\n');
    QString joined;
    for (const QString &line : lines) {
        QVERIFY2(metrics.horizontalAdvance(line) <= maxWidth, qPrintable(line));
        joined += line;
    }
    // Joined again, the lines must give the same text, nothing lost or doubled. Spaces are left
    // out of the comparison because one may be dropped at a break. remove() changes its string, so
    // it works on a copy and text stays whole for the word search below.
    QCOMPARE(joined.remove(u' '), QString(text).remove(u' '));
    // Every Latin word stays on one line.
    const QRegularExpression latinWord(u"[A-Za-z0-9.]+"_s);
    for (auto it = latinWord.globalMatch(text); it.hasNext();) {
        // Digits and the full stop belong to a word here, so "ms." has to stay together and its
        // stop may not start a new line.
        const QString word = it.next().captured();
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(word); }),
                 qPrintable(word));
    }
}

// A full QApplication is needed for the widgets and for the font used in the wrapping test.
QTEST_MAIN(TestKitShellWidgets)
#include "test_kit_shell_widgets.moc"
