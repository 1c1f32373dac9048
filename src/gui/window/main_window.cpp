#include "gui/window/main_window.h"

#include "core/browser/browser_socket_server.h"
#include "core/browser/pairing_secret.h"
#include "core/browser/socket_server_control.h"
#include "core/logging/log_text.h"
#include "core/logging/logger.h"
#include "core/platform/activation_message.h"
#include "core/platform/instance_activation.h"
#include "core/settings/config.h"
#include "core/tasks/signal_bus.h"
#include "core/tasks/task_list.h"
#include "gui/cards/task_card.h"
#include "gui/cards/task_notifier.h"
#include "gui/dialogs/add_task_dialog.h"
#include "gui/dialogs/check_update.h"
#include "gui/pages/setting_interface.h"
#include "gui/pages/task_interface.h"
#include "gui/window/background_effect.h"
#include "gui/window/custom_splash_screen.h"
#include "gui/window/custom_tray.h"
#include "gui/window/theme_changed_listener.h"
#include "kit/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <utility>

using namespace Qt::StringLiterals;

MainWindow::MainWindow()
{
    m_clock.start();
    m_probes = new CaptureProbes(this);
    // The downloads before their window: its items come only with restoreTasks, once it shows.
    taskList = new TaskList(TaskList::defaultRecordPath(), this);
    initWindow();

    taskInterface = new TaskInterface(taskList, this);
    settingInterface = new SettingInterface(this);
    settingInterface->runBrowserExtensionServer = [this] { runBrowserExtensionServer(); };
    settingInterface->stopBrowserExtensionServer = [this] { stopBrowserExtensionServer(); };
    settingInterface->applyBackgroundEffectByCfg = [this] { applyBackgroundEffectByCfg(); };

    initNavigation();
    applyBackgroundEffectByCfg();

    themeChangedListener = new ThemeChangedListener(this);
    connect(themeChangedListener, &ThemeChangedListener::themeChanged, this, &MainWindow::toggleTheme,
            Qt::QueuedConnection);
    themeChangedListener->start();

    restoreTasks();

    preparePairing();
    if (cfg.get(cfg.enableBrowserExtension).toBool())
        runBrowserExtensionServer();

    tray = new CustomSystemTrayIcon(this);
    tray->show();
    TaskNotifier::instance().setTray(tray, this);

    if (cfg.get(cfg.checkUpdateAtStartUp).toBool())
        ::checkUpdate(this, {}, UpdateCheckOrigin::StartUp);

    // The pages may have raised the window's minimum size.
    placeOnScreen();
    splashScreen->finish();
}

MainWindow::~MainWindow()
{
    // The listener blocks in the platform's wait; end it before the window goes.
    themeChangedListener->stopListening();
    themeChangedListener->wait();
}

void MainWindow::initWindow()
{
    resize(960, 780);
    setWindowIcon(QIcon(u":/image/logo.png"_s));
    setWindowTitle(u"Orbalin"_s);

    splashScreen = new CustomSplashScreen(windowIcon(), this);
    splashScreen->setIconSize(QSize(106, 106));
    splashScreen->raise();

    placeOnScreen();
    show();
    // Moved to another screen, the window must still fit into it.
    connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen *screen) {
        if (screen)
            fitIntoWidth(screen->availableGeometry().width());
    });
    QApplication::processEvents();
}

QRect MainWindow::placement(const QSize &wanted, const QSize &minimum, const QRect &available)
{
    const QSize size = wanted.boundedTo(available.size()).expandedTo(minimum);
    const int x = available.x() + qMax(0, available.width() / 2 - size.width() / 2);
    const int y = available.y() + qMax(0, available.height() / 2 - size.height() / 2);
    return {QPoint(x, y), size};
}

void MainWindow::placeOnScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    // The first screen is the primary one; at a large zoom its available area may be
    // smaller than the window, whose title bar must stay reachable all the same.
    const QRect available = screens.constFirst()->availableGeometry();
    fitIntoWidth(available.width());
    const QRect area = placement(size(), minimumSizeHint().expandedTo(minimumSize()), available);
    resize(area.size());
    move(area.topLeft());
}

void MainWindow::fitIntoWidth(int width)
{
    if (!taskInterface)
        return;
    // What lies beside the pages (the navigation bar's room, the layer's edge) stays;
    // the task list gives up what the screen lacks.
    taskInterface->setNarrowestWidth(TaskInterface::nominalWidth);
    const int beside = minimumSizeHint().width() - stackedWidget()->minimumSizeHint().width();
    taskInterface->setNarrowestWidth(width - beside);
    // The window's minimum follows at once, not after the layout requests have travelled up:
    // each widget between the page and the window drops its cached size and its layout.
    for (QWidget *widget = taskInterface; widget != this; widget = widget->parentWidget()) {
        widget->updateGeometry();
        if (QLayout *layout = widget->parentWidget()->layout())
            layout->invalidate();
    }
    layout()->activate();
}

void MainWindow::initNavigation()
{
    addSubInterface(taskInterface, FluentIcon::Download, u"任务列表"_s);
    addNavigationItem(u"addTaskButton"_s, FluentIcon::Add, u"新建任务"_s, [this] { showAddTaskBox(); });
    addSubInterface(settingInterface, FluentIcon::Setting, u"设置"_s, NavigationPosition::Bottom);
    switchTo(taskInterface);
}

void MainWindow::restoreTasks()
{
    // Cards added to a hidden list are laid out once, when it shows again, not once each.
    taskInterface->scrollWidget->hide();
    taskList->restore();
    taskInterface->scrollWidget->show();
}

void MainWindow::toggleTheme(const QString &callback)
{
    if (callback == u"Dark"_s) {
        setTheme(Theme::Dark);
#ifdef Q_OS_WIN
        if (isMicaFamily(cfg.get(cfg.backgroundEffect).toString())) {
            for (const int delay : {100, 200, 300})
                QTimer::singleShot(delay, this, &MainWindow::applyBackgroundEffectByCfg);
        }
#endif
    } else if (callback == u"Light"_s) {
        setTheme(Theme::Light);
    }
    applyBackgroundEffectByCfg();
}

#ifndef Q_OS_WIN
void MainWindow::applyBackgroundEffectByCfg()
{
}
#endif

void MainWindow::showAddTaskBox()
{
    AddTaskOptionDialog dialog(this);
    dialog.exec();
}

void MainWindow::preparePairing()
{
    QString error;
    m_pairingSecret = PairingSecret::loadOrCreate(cfg.appPath, &error);
    if (!m_pairingSecret) {
        SPDLOG_ERROR("Cannot keep the pairing secret in {}: {}", cfg.appPath, error);
        return;
    }
    settingInterface->setPairingCode(PairingSecret::pairingCode(*m_pairingSecret));
}

void MainWindow::runBrowserExtensionServer()
{
    if (!runSocketServer(browserExtensionServer, this, &MainWindow::offerFromBrowser,
                         m_pairingSecret.value_or(QByteArray())))
        return;
    browserExtensionServer->setExtensionIds(cfg.extensionIds());
    connect(&cfg.extraExtensionIds, &ConfigItem::valueChanged, browserExtensionServer,
            [server = browserExtensionServer.data()] { server->setExtensionIds(cfg.extensionIds()); });
    connect(browserExtensionServer, &BrowserSocketServer::listeningChanged, settingInterface,
            [this](bool listening) { settingInterface->showBrowserExtensionPortBusy(!listening); });
    settingInterface->showBrowserExtensionPortBusy(!browserExtensionServer->isListening());
}

void MainWindow::stopBrowserExtensionServer()
{
    stopSocketServer(browserExtensionServer);
    settingInterface->showBrowserExtensionPortBusy(false);
}

CaptureAnswer MainWindow::addDownloadTaskFromWebSocket(const CapturedDownload &download)
{
    if (!taskList->itemOf(download.url) && !m_offerLimit.take(download.client, m_clock.elapsed())) {
        SPDLOG_WARN("Refused link {}: too many new tasks from one browser at once", logText(download.url));
        return {false, u"too many new tasks at once"_s};
    }
    return takeBrowserDownload(download);
}

void MainWindow::offerFromBrowser(const CapturedDownload &download,
                                  const std::function<void(const CaptureAnswer &)> &reply)
{
    // A link with a task, or one the program could not take anyway, is answered at once; one
    // whose file is complete is probed first, in case the site changed the file since.
    DownloadItem *item = taskList->itemOf(download.url);
    const bool complete = item && item->status() == DownloadItem::Status::Finished && !item->isLost();
    if (const auto unconfirmed = m_unconfirmed.find(download.url); unconfirmed != m_unconfirmed.end()) {
        unconfirmed->replies.append(reply);
        return;
    }
    if ((item && !complete) || !folderRefusal(download).isEmpty()) {
        reply(addDownloadTaskFromWebSocket(download));
        return;
    }
    if (const auto pending = m_probing.find(download.url); pending != m_probing.end()) {
        pending->append({download, reply});
        return;
    }
    if (!complete && !m_offerLimit.take(download.client, m_clock.elapsed())) {
        SPDLOG_WARN("Refused link {}: too many new tasks from one browser at once", logText(download.url));
        reply({false, u"too many new tasks at once"_s});
        return;
    }
    m_probing.insert(download.url, {{download, reply}});
    const QString url = download.url;
    m_probes->probe(download, [this, url](const CaptureAnswer &probed) { onOfferProbed(url, probed); });
}

void MainWindow::onOfferProbed(const QString &url, const CaptureAnswer &probed)
{
    const auto offers = m_probing.take(url);
    for (const auto &[download, reply] : offers) {
        const qint64 age = QDateTime::currentMSecsSinceEpoch() - download.sentAt;
        if (download.sentAt > 0 && age > BrowserSocketServer::maxOfferAge.count()) {
            // The extension has given the download back to the browser by now.
            SPDLOG_WARN("Refused link {}: offered {} ms ago", logText(url), age);
            reply({false, u"stale offer"_s});
        } else if (!probed.accepted && !taskList->itemOf(url)) {
            SPDLOG_WARN("Refused link {}: {}", logText(url), logText(probed.reason));
            reply(probed);
        } else if (const auto unconfirmed = m_unconfirmed.find(url); unconfirmed != m_unconfirmed.end()) {
            unconfirmed->replies.append(reply);
        } else if (DownloadItem *item = taskList->itemOf(url);
                   probed.accepted && item && item->isOutdatedBy(probed.size, probed.validator)) {
            // The old file stays as it is; the new one gets a name of its own beside it.
            SPDLOG_INFO("Link {} has a finished task, but the file on the server changed: downloading it anew",
                        logText(url));
            addConfirmedBrowserTask(download, reply);
        } else if (!item) {
            addConfirmedBrowserTask(download, reply);
        } else {
            reply(takeBrowserDownload(download));
        }
    }
}

void MainWindow::addConfirmedBrowserTask(const CapturedDownload &download,
                                         const std::function<void(const CaptureAnswer &)> &reply)
{
    const QString url = download.url;
    DownloadItem *item = nullptr;
    const CaptureAnswer added = addNewBrowserTask(download, &item);
    // A task waiting for its turn asks nothing yet: the probe's word has to do.
    if (!added.accepted || !item || item->isWaiting()) {
        if (added.accepted)
            TaskNotifier::instance().showLinkCaptured(url);
        reply(added);
        return;
    }
    auto *watch = new QObject(this);
    m_unconfirmed.insert(url, {item, watch, {}, {reply}});
    connect(item, &DownloadItem::bytesArrived, watch, [this, url, added] { settleNewTask(url, added); });
    connect(item, &DownloadItem::completed, watch, [this, url, added] { settleNewTask(url, added); });
    connect(item, &DownloadItem::wentWrong, watch, [this, url](const TaskError &error, bool failed) {
        if (failed) {
            settleNewTask(url, {false, error.text});
            return;
        }
        if (const auto unconfirmed = m_unconfirmed.find(url); unconfirmed != m_unconfirmed.end())
            unconfirmed->lastError = error.text;
    });
    // Answered while the extension still waits: it lets go of nothing the program cannot fetch.
    const qint64 sentAt = download.sentAt > 0 ? download.sentAt : QDateTime::currentMSecsSinceEpoch();
    const qint64 left = sentAt + BrowserSocketServer::maxOfferAge.count() - QDateTime::currentMSecsSinceEpoch();
    QTimer::singleShot(std::max<qint64>(left, 0), watch, [this, url] {
        const auto unconfirmed = m_unconfirmed.find(url);
        if (unconfirmed == m_unconfirmed.end())
            return;
        const QString why = !unconfirmed->lastError.isEmpty() ? unconfirmed->lastError
                            : unconfirmed->item && unconfirmed->item->isWaiting()
                                ? u"the download queue is full"_s
                                : u"no bytes of the file came in time"_s;
        settleNewTask(url, {false, why});
    });
}

void MainWindow::settleNewTask(const QString &url, const CaptureAnswer &answer)
{
    const auto found = m_unconfirmed.find(url);
    if (found == m_unconfirmed.end())
        return;
    const Unconfirmed unconfirmed = *found;
    m_unconfirmed.erase(found);
    delete unconfirmed.watch;
    if (!answer.accepted) {
        // The browser keeps its download: the program's card goes, with what it wrote.
        SPDLOG_WARN("Refused link {}: {}", logText(url), logText(answer.reason));
        if (unconfirmed.item)
            unconfirmed.item->remove(true);
    } else {
        TaskNotifier::instance().showLinkCaptured(url);
    }
    for (qsizetype i = 0; i < unconfirmed.replies.size(); ++i)
        unconfirmed.replies[i](i == 0 || !answer.accepted ? answer : CaptureAnswer{true, u"exists"_s});
}

void MainWindow::withdrawUnconfirmedTasks()
{
    for (const QString &url : m_unconfirmed.keys())
        settleNewTask(url, {false, u"the program is quitting"_s});
}

CaptureAnswer MainWindow::takeBrowserDownload(const CapturedDownload &download)
{
    if (DownloadItem *item = taskList->itemOf(download.url)) {
        // An extension that sends no session leaves the one the item has.
        if (!download.session.isEmpty())
            item->setBrowserSession(download.session);
        const bool lost = item->isLost();
        SPDLOG_INFO("Link {} has a task already: {}", logText(download.url),
                    lost ? "downloading it again" : "showing its card");
        if (lost)
            item->restart();
        showItem(item);
        return {true, lost ? u"restarted"_s : u"exists"_s};
    }
    return addNewBrowserTask(download);
}

CaptureAnswer MainWindow::addNewBrowserTask(const CapturedDownload &download, DownloadItem **made)
{
    if (const QString refusal = folderRefusal(download); !refusal.isEmpty()) {
        SPDLOG_WARN("Refused link {}: {} {}", logText(download.url), refusal,
                    logText(download.folder.value_or(cfg.get(cfg.downloadFolder).toString())));
        return {false, refusal};
    }
    const QString folder = download.folder ? QDir::cleanPath(QDir::fromNativeSeparators(*download.folder))
                                           : cfg.get(cfg.downloadFolder).toString();
    DownloadItem *item = taskList->addFromBrowser(download.url, folder, cfg.get(cfg.maxBlockNum).toInt(),
                                                  download.fileName, download.session);
    if (made)
        *made = item;
    else
        TaskNotifier::instance().showLinkCaptured(download.url);
    return {true, u"added"_s};
}

QString MainWindow::folderRefusal(const CapturedDownload &download)
{
    if (!download.folder)
        return canDownloadInto(cfg.get(cfg.downloadFolder).toString()) ? QString()
                                                                       : u"cannot write into the download folder"_s;
    // The user's choice in the browser is taken as it is: never made, never taken relative to
    // the program's working folder.
    const QString folder = QDir::fromNativeSeparators(*download.folder);
    const QFileInfo info(folder);
    if (QDir::isAbsolutePath(folder) && !folder.startsWith(u':') && info.isDir() && info.isWritable())
        return {};
    return u"cannot write into the chosen folder"_s;
}

bool MainWindow::canDownloadInto(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.exists())
        return info.isDir() && info.isWritable();
    const QFileInfo parent(info.absolutePath());
    return parent.isDir() && parent.isWritable();
}

void MainWindow::showItem(DownloadItem *item)
{
    switchTo(taskInterface);
    if (TaskCard *card = taskInterface->cardOf(item))
        taskInterface->showCard(card);
    // A burst of clicks on one link brings the window up once.
    if (std::exchange(m_raisePending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_raisePending = false;
            bringToFront();
        },
        Qt::QueuedConnection);
}

void MainWindow::bringToFront()
{
    show();
    if (isMinimized())
        showNormal();
    activateWindow();
    raise();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
    // Hidden without a tray the program could be reached only by killing it.
    if (tray && !QSystemTrayIcon::isSystemTrayAvailable())
        tray->onQuitActionTriggered();
}

bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    if (isActivationMessage(eventType, windowsMessageId(message))) {
        bringToFront();
        *result = 0;
        return true;
    }
#endif
    return NavigationWindow::nativeEvent(eventType, message, result);
}

void MainWindow::showEvent(QShowEvent *event)
{
#ifdef Q_OS_WIN
    // Set again on every show: a recreated native window would have lost it.
    markInstanceWindow(quintptr(winId()));
#endif
    NavigationWindow::showEvent(event);
}
