#pragma once

#include "kit/widgets/acrylic_menu.h"

#include <QList>
#include <QSystemTrayIcon>

class MainWindow;

// The tray menu, opened 45 px above where the system puts it and never past the
// right edge of the screen.
class FixedAcrylicSystemTrayMenu : public AcrylicMenu
{
    Q_OBJECT

public:
    using AcrylicMenu::AcrylicMenu;

    // Where a menu shown at pos goes: x − left margin (at most right edge − width), y − 45.
    static QPoint fixedPosition(const QPoint &pos, const QMargins &margins, int preferredWidth, const QRect &available);

protected:
    // The kit's menu calls this on every show, before it captures its backdrop.
    void adjustPosition() override;
};

// The tray icon: shows the window, starts or pauses all tasks, and quits, stopping
// every working task cleanly first. Where the desktop has no tray, closing the
// window takes the same way out.
class CustomSystemTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    explicit CustomSystemTrayIcon(MainWindow *parent);

    FixedAcrylicSystemTrayMenu *menu;
    QAction *showAction;
    QAction *allStartAction;
    QAction *allPauseAction;
    QAction *quitAction;

    void onShowActionTriggered();
    void onAllStartActionTriggered();
    void onAllPauseActionTriggered();
    void onQuitActionTriggered();
    void onTrayIconClick(QSystemTrayIcon::ActivationReason reason);

private:
    void connectSignalToSlot();

    MainWindow *m_window;
};
