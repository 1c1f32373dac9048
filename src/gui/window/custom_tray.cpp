/*
 * Puts the program's tray icon and its menu in place and turns their signals into calls on the
 * main window. The constructor builds the menu, then wires its actions and the icon's own signals
 * to the slots below. The slots read the window's members only when they run. Quitting is a
 * sequence: the theme thread ends, unconfirmed browser tasks are withdrawn, and the event loop
 * exits once the task list reports that all has stopped.
 */
#include "gui/window/custom_tray.h"

#include "core/tasks/task_list.h"
#include "gui/pages/task_interface.h"
#include "gui/window/main_window.h"
#include "gui/window/theme_changed_listener.h"
#include "kit/fluent_icon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

// With pos (1900, 1040), a left margin of 10, a preferred width of 150 and a screen 1920 wide from
// x = 0, right() is 1919: x is min(1890, 1919 − 155) = 1764 and y is 995.
QPoint FixedAcrylicSystemTrayMenu::fixedPosition(const QPoint &pos, const QMargins &margins, int preferredWidth,
                                                 const QRect &available)
{
    const int width = preferredWidth + 5;
    return {qMin(pos.x() - margins.left(), available.right() - width), pos.y() - 45};
}

void FixedAcrylicSystemTrayMenu::adjustPosition()
{
    // screenAt() returns null for a point outside every screen, hence the fallback to the primary
    // one; with no screen at all the menu stays where it was put.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(fixedPosition(pos(), panelMargins(), preferredWidth(), screen->availableGeometry()));
}

CustomSystemTrayIcon::CustomSystemTrayIcon(MainWindow *parent)
    : QSystemTrayIcon(parent),
      menu(new FixedAcrylicSystemTrayMenu(parent)),
      m_window(parent)
{
    // Read once, so the window must have its icon before the tray is made.
    setIcon(parent->windowIcon());
    setToolTip(u"Orbalin 🥰"_s);
    showAction = menu->addAction(QIcon(u":/image/logo.png"_s), u"仪表盘"_s);
    allStartAction = menu->addAction(fluentIcon(FluentIcon::Play), u"全部开始"_s);
    allPauseAction = menu->addAction(fluentIcon(FluentIcon::Pause), u"全部暂停"_s);
    quitAction = menu->addAction(fluentIcon(FluentIcon::Close), u"退出程序"_s);
    setContextMenu(menu);
    connectSignalToSlot();
}

void CustomSystemTrayIcon::connectSignalToSlot()
{
    connect(showAction, &QAction::triggered, this, &CustomSystemTrayIcon::onShowActionTriggered);
    connect(allStartAction, &QAction::triggered, this, &CustomSystemTrayIcon::onAllStartActionTriggered);
    connect(allPauseAction, &QAction::triggered, this, &CustomSystemTrayIcon::onAllPauseActionTriggered);
    connect(quitAction, &QAction::triggered, this, &CustomSystemTrayIcon::onQuitActionTriggered);
    connect(this, &QSystemTrayIcon::activated, this, &CustomSystemTrayIcon::onTrayIconClick);
    // A click on a notification brings the window up just as the menu entry does.
    connect(this, &QSystemTrayIcon::messageClicked, this, &CustomSystemTrayIcon::onShowActionTriggered);
}

void CustomSystemTrayIcon::onShowActionTriggered()
{
    m_window->bringToFront();
}

void CustomSystemTrayIcon::onAllStartActionTriggered()
{
    m_window->taskInterface->allStartTasks();
}

void CustomSystemTrayIcon::onAllPauseActionTriggered()
{
    m_window->taskInterface->allPauseTasks();
}

void CustomSystemTrayIcon::onTrayIconClick(QSystemTrayIcon::ActivationReason reason)
{
    // Only a plain click counts; other reasons, such as the request for the context menu, do
    // nothing here.
    if (reason == QSystemTrayIcon::Trigger)
        onShowActionTriggered();
}

void CustomSystemTrayIcon::onQuitActionTriggered()
{
    // The order matters: wait() blocks this thread until run() returns, and run() stays in the
    // listener until it is stopped.
    m_window->themeChangedListener->stopListening();
    m_window->themeChangedListener->wait();
    // The tasks end on their own threads, each writing its last progress; their "working"
    // records stay, so they resume at the next start. The window keeps answering meanwhile.
    // Not quit(): that first asks every window to close, and the main window refuses
    // while there is a tray to hide in. exit() also ends a modal dialog's loop.
    m_window->withdrawUnconfirmedTasks();
    TaskList *list = m_window->taskList;
    // Connected before stopAll(), so that a signal sent from within that call is not missed.
    connect(
        list, &TaskList::allStopped, this, [] { QCoreApplication::exit(0); }, Qt::SingleShotConnection);
    list->stopAll();
}
