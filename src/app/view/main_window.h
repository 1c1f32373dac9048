#pragma once

#include "app/common/captured_download.h"
#include "kit/window/navigation_window.h"

#include <QPointer>
#include <QString>

class CustomSplashScreen;
class CustomSystemTrayIcon;
class OrbalinSocketServer;
class SettingInterface;
class TaskCard;
class TaskInterface;
class ThemeChangedListener;

// The program's one window: the task list and settings pages in the navigation
// window, the tray icon and the theme listener. Closing only hides it.
class MainWindow : public NavigationWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    void initWindow();
    void initNavigation();
    // Windows: the material of the backgroundEffect setting; nothing elsewhere.
    void applyBackgroundEffectByCfg();
    // "Dark" or "Light" from the theme listener.
    void toggleTheme(const QString &callback);
    // Opens the add-task dialog modally; returns when it is closed.
    void showAddTaskBox();

    void runBrowserExtensionServer();
    void stopBrowserExtensionServer();
    // A download from the browser extension: a task with the configured folder and range count
    // and the browser's session, announced in the tray. A link that has a task already brings
    // its card to the front, and downloads it again when it was lost. The answer tells the
    // extension whether the browser may let go of its copy.
    CaptureAnswer addDownloadTaskFromWebSocket(const CapturedDownload &download);
    // Whether new tasks can write into folder (the task makes a missing last part itself).
    static bool canDownloadInto(const QString &folder);

    // "Unfinished Task is following:[…]": the record file's lines as read.
    static QString unfinishedTasksLogText(const QStringList &lines);

    QPointer<CustomSplashScreen> splashScreen;
    TaskInterface *taskInterface = nullptr;
    SettingInterface *settingInterface = nullptr;
    ThemeChangedListener *themeChangedListener = nullptr;
    QPointer<OrbalinSocketServer> browserExtensionServer;
    CustomSystemTrayIcon *tray = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void restoreTasks();
    // The window in front, the task list shown and the card scrolled into view.
    void showTaskCard(TaskCard *card);

    bool m_raisePending = false;
};
