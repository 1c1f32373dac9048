#pragma once

#include "core/browser/capture_probes.h"
#include "core/browser/captured_download.h"
#include "core/browser/offer_rate_limit.h"
#include "core/tasks/download_item.h"
#include "kit/window/navigation_window.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class CustomSplashScreen;
class CustomSystemTrayIcon;
class BrowserSocketServer;
class SettingInterface;
class TaskList;
class TaskInterface;
class ThemeChangedListener;

// The program's one window: the task list and settings pages in the navigation
// window, the tray icon and the theme listener. Closing hides it in the tray; on a
// desktop without a tray, closing quits as the tray's "退出程序" does.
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
    // Shows the window, restored if minimised, in front and with the keyboard focus:
    // for the tray and for a second start.
    void bringToFront();

    // Where the window goes: its wanted size, no larger than the available area of
    // its screen but no smaller than its minimum, centred in that area.
    static QRect placement(const QSize &wanted, const QSize &minimum, const QRect &available);

    // Browser tasks whose first bytes have not come yet go, files and all, and their offers are
    // refused: on quitting, the browser keeps those downloads rather than both finishing them.
    void withdrawUnconfirmedTasks();

    void runBrowserExtensionServer();
    void stopBrowserExtensionServer();
    // A download from the browser extension: a task with the configured folder and range count
    // and the browser's session, announced in the tray. A link that has a task already brings
    // its card to the front, and downloads it again when it was lost. The answer tells the
    // extension whether the browser may let go of its copy.
    CaptureAnswer addDownloadTaskFromWebSocket(const CapturedDownload &download);
    // An offer from the extension, answered through reply once the program knows: a new link only
    // after a probe with the browser's session reached the file (the browser keeps the download
    // otherwise), and never after the extension has stopped waiting.
    void offerFromBrowser(const CapturedDownload &download, const std::function<void(const CaptureAnswer &)> &reply);
    // Whether new tasks can write into folder (the task makes a missing last part itself).
    static bool canDownloadInto(const QString &folder);
    // Why a new task of the download cannot be written where it goes; empty when it can.
    static QString folderRefusal(const CapturedDownload &download);

    QPointer<CustomSplashScreen> splashScreen;
    TaskList *taskList = nullptr;
    TaskInterface *taskInterface = nullptr;
    SettingInterface *settingInterface = nullptr;
    ThemeChangedListener *themeChangedListener = nullptr;
    QPointer<BrowserSocketServer> browserExtensionServer;
    CustomSystemTrayIcon *tray = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
    void showEvent(QShowEvent *event) override;

private:
    void restoreTasks();
    // The pairing secret, made on the first start, and its code on the settings page.
    void preparePairing();
    // Puts the window inside its screen's available area (see placement()).
    void placeOnScreen();
    // Lets the window's minimum width come down to a screen that is narrower than it.
    void fitIntoWidth(int width);
    // The window in front, the task list shown and the card scrolled into view.
    void showItem(DownloadItem *item);

    bool m_raisePending = false;
    // Makes the task of a download the browser offered; no limit, no probe.
    CaptureAnswer takeBrowserDownload(const CapturedDownload &download);
    // A card of its own for the download, beside any the link has, announced in the tray; with
    // made, set to the card and left to the caller to announce.
    CaptureAnswer addNewBrowserTask(const CapturedDownload &download, DownloadItem **made = nullptr);
    void onOfferProbed(const QString &url, const CaptureAnswer &probed);
    // A new task for an offer, answered once its first request brought bytes of the file:
    // refused (and the card withdrawn) when it fails or the offer runs out of time first.
    void addConfirmedBrowserTask(const CapturedDownload &download,
                                 const std::function<void(const CaptureAnswer &)> &reply);
    void settleNewTask(const QString &url, const CaptureAnswer &answer);

    // New tasks each extension client may make.
    OfferRateLimit m_offerLimit;
    CaptureProbes *m_probes = nullptr;
    // Offers of links being probed, with their replies; later copies wait for the first's answer.
    QHash<QString, QList<std::pair<CapturedDownload, std::function<void(const CaptureAnswer &)>>>> m_probing;
    // New tasks of offers whose first bytes have not come yet, by link.
    struct Unconfirmed
    {
        QPointer<DownloadItem> item;
        QObject *watch = nullptr; // context of the card's connections and of the offer's timer
        QString lastError;
        QList<std::function<void(const CaptureAnswer &)>> replies;
    };
    QHash<QString, Unconfirmed> m_unconfirmed;
    QElapsedTimer m_clock;
    // Shared with the extension; none when the program folder cannot keep it.
    std::optional<QByteArray> m_pairingSecret;
};
