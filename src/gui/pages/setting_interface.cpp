/*
 * Builds the settings page and carries out what its cards ask for. The constructor creates groups
 * and cards, many of them bound to cfg, then initWidget() lays them out and connects them. Actions
 * that belong to the rest of the program go through replaceable function members such as
 * runBrowserExtensionServer, and so do the file dialogs, so the handlers work with whatever path
 * these return. State from outside comes in through showBrowserExtensionPortBusy() and
 * setPairingCode(), which update the browser cards.
 */
#include "gui/pages/setting_interface.h"

#include "core/browser/browser_socket_server.h"
#include "core/logging/logger.h"
#include "core/platform/auto_start.h"
#include "core/platform/system_error_text.h"
#include "core/settings/config.h"
#include "gui/application.h"
#include "gui/dialogs/check_update.h"
#include "gui/settings/custom_proxy_setting_card.h"
#include "gui/settings/speed_limit_setting_card.h"
#include "kit/theme.h"
#include "kit/widgets/caption_label.h"
#include "kit/widgets/combo_box.h"
#include "kit/widgets/combo_box_setting_card.h"
#include "kit/widgets/expand_layout.h"
#include "kit/widgets/flyout.h"
#include "kit/widgets/flyout_view.h"
#include "kit/widgets/hyperlink_card.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/primary_push_setting_card.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/push_setting_card.h"
#include "kit/widgets/range_setting_card.h"
#include "kit/widgets/setting_card_group.h"
#include "kit/widgets/switch_setting_card.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Kept in one place because the card shows it at first and again when the port is no longer busy.
const QString browserExtensionContent = u"接收来自浏览器的下载信息，请安装浏览器扩展后使用"_s;

// Default for a hook the owner has not set: a page shown on its own does nothing there.
std::function<void()> notConnected(const char *name)
{
    // The lambda keeps only the pointer, so name must outlive it; the string literals passed below
    // do.
    return [name] { SPDLOG_WARN("Settings page: {} is not connected yet, nothing done", name); };
}

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list. The
// class must therefore declare scrollWidget before the groups and each group before its cards, as
// each is passed on as a parent. The default checkUpdate hook calls the free function of the same
// name with its default arguments: the build's own API root and a check asked for by the user.
SettingInterface::SettingInterface(QWidget *parent)
    : ScrollArea(parent),
      runBrowserExtensionServer(notConnected("runBrowserExtensionServer")),
      stopBrowserExtensionServer(notConnected("stopBrowserExtensionServer")),
      applyBackgroundEffectByCfg(notConnected("applyBackgroundEffectByCfg")),
      checkUpdate([](QWidget *parent) { ::checkUpdate(parent); }),
      chooseFolder([](QWidget *parent, const QString &title, const QString &startFolder) {
          // Gives an empty string when the user cancels, which onDownloadFolderCardClicked() takes
          // as no change.
          return QFileDialog::getExistingDirectory(parent, title, startFolder);
      }),
      chooseSaveFile([](QWidget *parent, const QString &caption, const QString &proposed, const QString &filter) {
          return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
      }),
      scrollWidget(new QWidget),
      expandLayout(new ExpandLayout(scrollWidget)),

      downloadGroup(new SettingCardGroup(u"下载相关设置"_s, scrollWidget)),
      blockNumCard(new RangeSettingCard(cfg, cfg.maxBlockNum, FluentIcon::Cloud, u"下载线程数"_s,
                                        u"下载线程越多，下载越快，同时也越吃性能"_s, downloadGroup)),
      maxReassignSizeCard(
          new RangeSettingCard(cfg, cfg.maxReassignSize, FluentIcon::Library, u"最大重新分配大小 (MB)"_s,
                               u"已完成的线程将帮助工作量最大的线程分担下载任务，防止文件越下越慢"_s, downloadGroup)),
      downloadFolderCard(new PushSettingCard(u"选择文件夹"_s, FluentIcon::Download, u"下载路径"_s,
                                             cfg.get(cfg.downloadFolder).toString(), downloadGroup)),
      proxyServerCard(new CustomProxySettingCard(cfg.proxyServer, downloadGroup)),
      speedLimitCard(new SpeedLimitSettingCard(cfg, cfg.speedLimit, downloadGroup)),
      maxConcurrentTasksCard(new RangeSettingCard(cfg, cfg.maxConcurrentTasks, FluentIcon::Queue, u"同时下载的任务数"_s,
                                                  u"超出的任务将排队等候，依次开始；0 表示不限制"_s, downloadGroup)),

      browserGroup(new SettingCardGroup(u"浏览器扩展"_s, scrollWidget)),
      browserExtensionCard(new SwitchSettingCard(cfg, cfg.enableBrowserExtension, FluentIcon::Connect,
                                                 u"启用浏览器扩展"_s, browserExtensionContent, browserGroup)),
      installExtensionCard(new PushSettingCard(u"导出浏览器扩展"_s, FluentIcon::Dictionary, u"安装浏览器扩展"_s,
                                               u"需要您导出 .crx 文件后手动安装至 Chromium 内核的浏览器"_s,
                                               browserGroup)),
      installExtensionGuidanceCard(new PushSettingCard(u"查看安装指南"_s, FluentIcon::Help, u"浏览器扩展安装指南"_s,
                                                       u"解决安装浏览器扩展时遇到的常见问题"_s, browserGroup)),
      pairingCodeCard(new PushSettingCard(u"复制配对码"_s, FluentIcon::Link, u"配对码"_s,
                                          u"配对码尚未生成：请检查程序文件夹能否写入"_s, browserGroup)),

      personalGroup(new SettingCardGroup(u"个性化"_s, scrollWidget)),
#ifdef Q_OS_WIN
      backgroundEffectCard(new ComboBoxSettingCard(cfg, cfg.backgroundEffect, FluentIcon::Brush, u"窗口背景透明材质"_s,
                                                   u"设置窗口背景透明效果和透明材质"_s,
                                                   {u"Acrylic"_s, u"Mica"_s, u"MicaBlur"_s, u"MicaAlt"_s, u"Aero"_s},
                                                   personalGroup)),
#endif
      zoomCard(
          new ComboBoxSettingCard(cfg, cfg.dpiScale, FluentIcon::Zoom, u"界面缩放"_s, u"改变应用程序界面的缩放比例"_s,
                                  {u"100%"_s, u"125%"_s, u"150%"_s, u"175%"_s, u"200%"_s, u"自动"_s}, personalGroup)),

      updateSoftwareGroup(new SettingCardGroup(u"应用"_s, scrollWidget)),
      updateOnStartUpCard(new SwitchSettingCard(cfg, cfg.checkUpdateAtStartUp, FluentIcon::Update,
                                                u"在应用程序启动时检查更新"_s, u"新版本将更稳定，并具有更多功能"_s,
                                                updateSoftwareGroup)),
      autoRunCard(new SwitchSettingCard(cfg, cfg.autoRun, FluentIcon::VPN, u"开机启动"_s,
                                        u"在系统启动时静默运行 Orbalin"_s, updateSoftwareGroup)),

      aboutGroup(new SettingCardGroup(u"关于"_s, scrollWidget)),
      authorCard(new HyperlinkCard(QUrl(AUTHOR_URL), u"打开作者的个人空间"_s, FluentIcon::Projector, u"了解作者"_s,
                                   u"发现更多 "_s + AUTHOR + u" 的作品"_s, aboutGroup)),
      feedbackCard(new PrimaryPushSettingCard(u"提供反馈"_s, FluentIcon::Feedback, u"提供反馈"_s,
                                              u"通过提供反馈来帮助我们改进 Orbalin"_s, aboutGroup)),
      aboutCard(new PrimaryPushSettingCard(u"检查更新"_s, FluentIcon::Info, u"关于"_s,
                                           u"© 版权所有 "_s + QString::number(YEAR) + u", "_s + AUTHOR + u". Version "_s
                                               + VERSION,
                                           aboutGroup))
{
    initWidget();
}

void SettingInterface::initWidget()
{
    resize(1000, 800);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    // The scroll area takes ownership of scrollWidget, which was created without a parent; the
    // groups and cards below it are then deleted with the page.
    setWidget(scrollWidget);
    // Lets the content follow the viewport's width; with the horizontal bar off, a fixed width
    // could leave parts out of reach.
    setWidgetResizable(true);
    setObjectName(u"settingInterface"_s);
    scrollWidget->setObjectName(u"scrollWidget"_s);

    initLayout();
    connectSignalToSlot();

    // Only the plain widgets (viewport, content, proxy rows), not the cards.
    setStyleSheet(u"QScrollArea, .QWidget { border: none; background-color: transparent; }"_s);
}

void SettingInterface::initLayout()
{
    // A new card needs both steps: its group as parent in the constructor and a call here.
    downloadGroup->addSettingCard(blockNumCard);
    downloadGroup->addSettingCard(maxReassignSizeCard);
    downloadGroup->addSettingCard(downloadFolderCard);
    downloadGroup->addSettingCard(proxyServerCard);
    downloadGroup->addSettingCard(speedLimitCard);
    downloadGroup->addSettingCard(maxConcurrentTasksCard);

    browserGroup->addSettingCard(browserExtensionCard);
    browserGroup->addSettingCard(installExtensionCard);
    browserGroup->addSettingCard(installExtensionGuidanceCard);
    browserGroup->addSettingCard(pairingCodeCard);
    // There is no code to copy yet; setPairingCode() enables the button once it gets one.
    pairingCodeCard->button()->setEnabled(false);

#ifdef Q_OS_WIN
    // The card is created under the same condition, so each use of it needs this guard.
    personalGroup->addSettingCard(backgroundEffectCard);
#endif
    personalGroup->addSettingCard(zoomCard);

    updateSoftwareGroup->addSettingCard(updateOnStartUpCard);
    updateSoftwareGroup->addSettingCard(autoRunCard);

    aboutGroup->addSettingCard(authorCard);
    aboutGroup->addSettingCard(feedbackCard);
    aboutGroup->addSettingCard(aboutCard);

    expandLayout->setSpacing(20);
    expandLayout->setContentsMargins(36, 30, 36, 30);
    expandLayout->addWidget(downloadGroup);
    expandLayout->addWidget(browserGroup);
    expandLayout->addWidget(personalGroup);
    expandLayout->addWidget(updateSoftwareGroup);
    expandLayout->addWidget(aboutGroup);
}

// The page is the receiver or context of each connection, so they all end when it is destroyed,
// including those from cfg.
void SettingInterface::connectSignalToSlot()
{
    connect(&cfg, &ConfigStore::restartNeeded, this, &SettingInterface::showRestartTooltip);
    // The theme is applied when cfg reports the change, whatever made it, not by a card of this
    // page.
    connect(&cfg, &ConfigStore::themeChanged, this, [](Theme theme) { setTheme(theme); });
    connect(blockNumCard, &RangeSettingCard::valueChanged, this,
            [this] { cfg.set(cfg.maxBlockNum, blockNumCard->configItem().value()); });
    connect(downloadFolderCard, &PushSettingCard::clicked, this, &SettingInterface::onDownloadFolderCardClicked);
    connect(browserExtensionCard, &SwitchSettingCard::checkedChanged, this,
            &SettingInterface::onBrowserExtensionCardChecked);
    connect(installExtensionCard, &PushSettingCard::clicked, this, &SettingInterface::onInstallExtensionCardClicked);
    connect(installExtensionGuidanceCard, &PushSettingCard::clicked, this,
            &SettingInterface::onInstallExtensionGuidanceClicked);
    connect(pairingCodeCard, &PushSettingCard::clicked, this, &SettingInterface::onPairingCodeCardClicked);
#ifdef Q_OS_WIN
    // The card's own receiver stores the option first, so the window reads the new one.
    connect(backgroundEffectCard->comboBox(), &QComboBox::currentIndexChanged, this,
            &SettingInterface::onBackgroundEffectCardChanged);
#endif
    connect(autoRunCard, &SwitchSettingCard::checkedChanged, this, &SettingInterface::onAutoRunCardChecked);
    connect(aboutCard, &PushSettingCard::clicked, this, &SettingInterface::onAboutCardClicked);
    connect(feedbackCard, &PushSettingCard::clicked, this, [] { QDesktopServices::openUrl(QUrl(FEEDBACK_URL)); });
}

void SettingInterface::showRestartTooltip()
{
    InfoBar::success(u"已配置"_s, u"重启软件后生效"_s, Qt::Horizontal, true, 1500, InfoBarPosition::Default, this);
}

void SettingInterface::onDownloadFolderCardClicked()
{
    const QString folder = chooseFolder(this, u"选择下载文件夹"_s, u"./"_s);
    // Cancelled or unchanged, so cfg is not written. The comparison is by text: "D:/a" and "D:/a/"
    // count as different folders.
    if (folder.isEmpty() || folder == cfg.get(cfg.downloadFolder).toString())
        return;
    cfg.set(cfg.downloadFolder, folder);
    // Read back from cfg rather than taken from folder, so the card shows the value as stored.
    downloadFolderCard->setContent(cfg.get(cfg.downloadFolder).toString());
}

// The page only passes the switch on; the two hooks do the starting and stopping, and merely log a
// warning until they are set.
void SettingInterface::onBrowserExtensionCardChecked(bool checked)
{
    if (checked)
        runBrowserExtensionServer();
    else
        stopBrowserExtensionServer();
}

QString SettingInterface::portBusyText()
{
    // The first arg() fills %1 with the port, the second %2 with whole seconds. duration_cast cuts
    // off the rest, so an interval of 2500 ms would read as 2.
    return u"端口 %1 正被其他程序占用，空出后自动启用（每 %2 秒重试一次）"_s.arg(BrowserSocketServer::defaultPort)
        .arg(std::chrono::duration_cast<std::chrono::seconds>(BrowserSocketServer::listenRetryInterval).count());
}

// Text and colour change together in both directions, so a repeated call with the same value
// alters nothing and false brings back the introductory text.
void SettingInterface::showBrowserExtensionPortBusy(bool busy)
{
    browserExtensionCard->setContent(busy ? portBusyText() : browserExtensionContent);
    browserExtensionCard->contentLabel()->setColorToken(busy ? FluentColor::SystemFillColorCaution
                                                             : FluentColor::TextFillColorSecondary);
}

// Until the first code arrives the card keeps the constructor's hint that none has been made. An
// empty code leaves the text as it is and only disables the button.
void SettingInterface::setPairingCode(const QString &code)
{
    m_pairingCode = code;
    if (!code.isEmpty())
        pairingCodeCard->setContent(u"扩展通常会自动配对；若扩展显示“未配对”，请把此码粘贴到扩展的弹出窗口：\n"_s
                                    + code);
    pairingCodeCard->button()->setEnabled(!code.isEmpty());
}

void SettingInterface::onPairingCodeCardClicked()
{
    if (m_pairingCode.isEmpty())
        return;
    // Copies the bare code from m_pairingCode, since the card's text also holds the instructions.
    QGuiApplication::clipboard()->setText(m_pairingCode);
    InfoBar::success(u"已复制"_s, u"请粘贴到浏览器扩展的弹出窗口中"_s, Qt::Horizontal, true, 2000,
                     InfoBarPosition::Default, this);
}

void SettingInterface::onInstallExtensionCardClicked()
{
    const QString path = chooseSaveFile(this, u"选择导出路径"_s, u"./Extension.crx"_s, u"Chromium Extension(*.crx)"_s);
    // Cancelled: nothing is written and nothing is reported.
    if (path.isEmpty())
        return;
    QFile package(u":/res/chrome_extension.crx"_s);
    QSaveFile target(path);
    // The order matters, since && stops at the first failure: the target is opened only when the
    // package could be, and commit() runs only when write() reports the full size. QSaveFile
    // writes to a temporary file until commit(), so a short write, say 3000 of 4000 bytes, leaves
    // a file already at path as it was.
    const bool written = package.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly)
                         && target.write(package.readAll()) == package.size() && target.commit();
    if (written)
        return;
    // The user would otherwise look for a file that is not there.
    const QString reason = target.errorString().isEmpty() ? package.errorString() : target.errorString();
    SPDLOG_ERROR("Exporting the browser extension to {} failed: {}", path, reason);
    // The user gets the explanation fileWriteProblem() makes from the path, while the log holds
    // the error text.
    InfoBar::error(u"导出失败"_s, fileWriteProblem(path), Qt::Horizontal, true, 5000, InfoBarPosition::Top, this);
}

void SettingInterface::onInstallExtensionGuidanceClicked()
{
    auto *view = new FlyoutView(u"安装指南"_s, u"请按照步骤安装浏览器扩展"_s,
                                QPixmap(u":/res/install_chrome_extension_guidance.png"_s), true);
    // At least 960 px wide so the picture is legible; the spacer sits under the
    // texts rather than before them, which would push them to the far right.
    view->widgetLayout()->addItem(new QSpacerItem(960, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    Flyout *flyout = Flyout::make(view, installExtensionGuidanceCard->button(), this);
    // Passes the view's closed signal on to the flyout made for it, so both go together.
    connect(view, &FlyoutView::closed, flyout, &QWidget::close);
}

#ifdef Q_OS_WIN
void SettingInterface::onBackgroundEffectCardChanged()
{
    applyBackgroundEffectByCfg();
}
#endif

void SettingInterface::onAutoRunCardChecked(bool value)
{
    if (!autoStartSupported()) {
        // The bar goes on the parent when there is one, and on the page itself when it is shown
        // alone.
        QWidget *holder = parentWidget() ? parentWidget() : this;
        InfoBar::warning(u"警告"_s, u"鬼知道你用的是什么平台？"_s, Qt::Horizontal, true, 1000, InfoBarPosition::Top,
                         holder);
        return;
    }
    // Logged as an unexpected error and nothing else: the switch keeps its new state.
    try {
        // Whatever this throws ends in the catch below, so it does not travel on through Qt's
        // signal code to the card.
        setAutoStart(value);
    } catch (...) {
        Application::logCurrentException();
    }
}

void SettingInterface::onAboutCardClicked()
{
    InfoBar::info(u"请稍候"_s, u"正在检查更新..."_s, Qt::Horizontal, true, 1000, InfoBarPosition::TopRight, this);
    // window() is the top-level window, so the outcome appears there and the check's thread
    // belongs to it, while the waiting notice above is shown on this page.
    checkUpdate(window());
}
