#include "core/logging/logger.h"
#include "core/platform/auto_start.h"
#include "core/settings/config.h"
#include "gui/application.h"
#include "gui/pages/setting_interface.h"
#include "gui/settings/custom_proxy_setting_card.h"
#include "gui/settings/speed_limit_setting_card.h"
#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"
#include "kit/widgets/body_label.h"
#include "kit/widgets/combo_box.h"
#include "kit/widgets/combo_box_setting_card.h"
#include "kit/widgets/expand_layout.h"
#include "kit/widgets/flyout.h"
#include "kit/widgets/flyout_view.h"
#include "kit/widgets/hyperlink_card.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/line_edit.h"
#include "kit/widgets/primary_push_setting_card.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/push_setting_card.h"
#include "kit/widgets/radio_button.h"
#include "kit/widgets/range_setting_card.h"
#include "kit/widgets/setting_card_group.h"
#include "kit/widgets/slider.h"
#include "kit/widgets/switch_button.h"
#include "kit/widgets/switch_setting_card.h"
#include "kit/widgets/transparent_tool_button.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>

using namespace Qt::StringLiterals;

namespace {

void setEnv(const char *name, const QString &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

QList<InfoBar *> infoBars(QWidget *parent)
{
    return parent->findChildren<InfoBar *>();
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// Receives the addresses the page opens instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

class TestSettingInterface : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_configPath;

    QJsonObject storedFile() const
    {
        QFile file(m_configPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_configPath = m_dir.filePath(u"config.json"_s);
        cfg.load(m_configPath);
    }

    void init()
    {
        qunsetenv("http_proxy");
        // Defaults for every test, then no file, so a test sees exactly what it stored.
        for (ConfigItem *item : cfg.items())
            cfg.set(*item, item->defaultValue(), false);
        cfg.set(cfg.downloadFolder, m_dir.path(), false);
        QFile::remove(m_configPath);
    }

    void pageHasGroupsAndCardsInOrder()
    {
        SettingInterface page;
        QCOMPARE(page.objectName(), u"settingInterface"_s);
        QCOMPARE(page.widget(), page.scrollWidget);
        QCOMPARE(page.scrollWidget->objectName(), u"scrollWidget"_s);
        QCOMPARE(page.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(page.widgetResizable());
        QCOMPARE(page.size(), QSize(1000, 800));
        QCOMPARE(page.expandLayout->spacing(), 20);
        QCOMPARE(page.expandLayout->contentsMargins(), QMargins(36, 30, 36, 30));
        const QList<QWidget *> groups = {page.downloadGroup, page.browserGroup, page.personalGroup,
                                         page.updateSoftwareGroup, page.aboutGroup};
        for (int i = 0; i < groups.size(); ++i)
            QCOMPARE(page.expandLayout->itemAt(i)->widget(), groups.at(i));

        QCOMPARE(page.downloadFolderCard->content(), m_dir.path());
        QCOMPARE(page.blockNumCard->slider()->minimum(), 1);
        QCOMPARE(page.blockNumCard->slider()->maximum(), 256);
        QCOMPARE(page.maxReassignSizeCard->slider()->maximum(), 100);
        QCOMPARE(page.zoomCard->comboBox()->count(), 6);
        QCOMPARE(page.zoomCard->comboBox()->itemText(5), u"自动"_s);
        QCOMPARE(page.zoomCard->comboBox()->currentText(), u"自动"_s);
        QVERIFY(page.aboutCard->content().endsWith(u"Version 3.4.2"_s));
        QVERIFY(page.aboutCard->content().contains(QString::number(YEAR)));
        QVERIFY(page.aboutCard->content().contains(AUTHOR));
        QCOMPARE(page.authorCard->content(), u"发现更多 "_s + AUTHOR + u" 的作品"_s);
#ifndef Q_OS_WIN
        QCOMPARE(page.personalGroup->findChildren<SettingCard *>().size(), 1);
#endif
    }

    // The pairing code, for an extension that cannot reach the program itself: shown after the
    // guide card and copied by its button; without a code the card says why and does nothing.
    void pairingCodeIsShownAndCopied()
    {
        SettingInterface page;
        QCOMPARE(page.pairingCodeCard->parentWidget(), page.browserGroup);
        QVERIFY(!page.pairingCodeCard->button()->isEnabled());
        QVERIFY(page.pairingCodeCard->content().contains(u"尚未生成"_s));
        const QString code = u"ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23-4567-ABCD-EFGH-IJKL-MNOP-QRST"_s;
        page.setPairingCode(code);
        QVERIFY(page.pairingCodeCard->button()->isEnabled());
        QVERIFY(page.pairingCodeCard->content().endsWith(code));
        QCOMPARE(page.pairingCodeCard->button()->text(), u"复制配对码"_s);
        page.pairingCodeCard->button()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), code);
    }

    // Speed limit and download queue: after the existing cards of the download group.
    void limitCardsFollowTheProxyCard()
    {
        SettingInterface page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(page.proxyServerCard->y() < page.speedLimitCard->y());
        QCOMPARE(page.speedLimitCard->parentWidget(), page.downloadGroup);
        QVERIFY(page.speedLimitCard->y() < page.maxConcurrentTasksCard->y());
        QCOMPARE(page.maxConcurrentTasksCard->parentWidget(), page.downloadGroup);
        QVERIFY(page.maxConcurrentTasksCard->geometry().bottom() <= page.downloadGroup->height());
        QCOMPARE(page.speedLimitCard->title(), u"限制下载速度"_s);
        QCOMPARE(page.maxConcurrentTasksCard->title(), u"同时下载的任务数"_s);
        QCOMPARE(page.maxConcurrentTasksCard->slider()->minimum(), 0);
        QCOMPARE(page.maxConcurrentTasksCard->slider()->maximum(), 64);
        QCOMPARE(page.maxConcurrentTasksCard->slider()->value(), 0);

        page.maxConcurrentTasksCard->setValue(3);
        QCOMPARE(cfg.get(cfg.maxConcurrentTasks).toInt(), 3);
        QCOMPARE(storedFile()[u"Download"_s][u"MaxConcurrentTasks"_s].toInt(), 3);
    }

    void speedLimitShownAs_data()
    {
        QTest::addColumn<int>("kib");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("unit");
        QTest::newRow("KB/s") << 500 << 500 << 0;
        QTest::newRow("whole MB/s") << 2048 << 2 << 1;
        QTest::newRow("not whole") << 1536 << 1536 << 0;
        QTest::newRow("top") << 1048576 << 1024 << 1;
    }

    void speedLimitShownAs()
    {
        QFETCH(int, kib);
        QFETCH(int, value);
        QFETCH(int, unit);
        QCOMPARE(SpeedLimitSettingCard::shown(kib), (SpeedLimitSettingCard::Shown{value, unit}));
        QCOMPARE(SpeedLimitSettingCard::stored(value, unit, cfg.speedLimit.max()), kib);
    }

    void speedLimitCardStoresKiB()
    {
        SettingInterface page;
        page.show();
        SpeedLimitSettingCard *card = page.speedLimitCard;
        // Off by default, with a value ready for switching on.
        QVERIFY(!card->switchButton()->isChecked());
        QVERIFY(!card->valueEdit()->isEnabled());
        QCOMPARE(card->valueEdit()->text(), u"1"_s);
        QCOMPARE(card->unitBox()->currentText(), u"MB/s"_s);
        const auto stored = [this] { return storedFile()[u"Download"_s][u"SpeedLimit"_s].toInt(-1); };

        card->switchButton()->click();
        QCOMPARE(cfg.get(cfg.speedLimit).toInt(), 1024);
        QCOMPARE(stored(), 1024);
        QVERIFY(card->valueEdit()->isEnabled());

        card->valueEdit()->clear();
        QTest::keyClicks(card->valueEdit(), u"500"_s);
        QCOMPARE(cfg.get(cfg.speedLimit).toInt(), 500 * 1024);
        card->unitBox()->setCurrentIndex(0);
        QCOMPARE(cfg.get(cfg.speedLimit).toInt(), 500);
        QCOMPARE(stored(), 500);
        // Beyond the top: the most the item holds.
        card->unitBox()->setCurrentIndex(1);
        card->valueEdit()->setText(u"5000"_s);
        QCOMPARE(cfg.get(cfg.speedLimit).toInt(), 1048576);
        // An empty box stores nothing and shows the stored value again when left.
        card->valueEdit()->clear();
        QCOMPARE(cfg.get(cfg.speedLimit).toInt(), 1048576);
        Q_EMIT card->valueEdit()->editingFinished();
        QCOMPARE(card->valueEdit()->text(), u"1024"_s);
        QCOMPARE(card->unitBox()->currentText(), u"MB/s"_s);

        card->switchButton()->click();
        QCOMPARE(cfg.get(cfg.speedLimit).toInt(), 0);
        QCOMPARE(stored(), 0);
        QVERIFY(!card->valueEdit()->isEnabled());
        QCOMPARE(card->valueEdit()->text(), u"1024"_s);

        // Set elsewhere: the card follows, its switch drawn on.
        cfg.set(cfg.speedLimit, 3072);
        QVERIFY(card->switchButton()->isChecked());
        // The knob's centre, 20 px along the track once on.
        QTRY_COMPARE(card->switchButton()->grab().toImage().pixelColor(33, card->switchButton()->height() / 2),
                     FluentColors::color(FluentColor::TextOnAccentFillColorPrimary));
        QCOMPARE(card->valueEdit()->text(), u"3"_s);
        QCOMPARE(card->unitBox()->currentText(), u"MB/s"_s);
    }

    void contentFollowsPageAndCardHeights()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new SettingInterface;
        layout->addWidget(page);
        // Taller than the content: the content fills the page.
        window.resize(1000, 3000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(page->scrollWidget->height(), page->viewport()->height());
        QCOMPARE(page->scrollWidget->width(), page->viewport()->width());

        // Shorter: the content keeps its own height and the page scrolls.
        window.resize(1000, 600);
        const int collapsed = page->expandLayout->heightForWidth(page->viewport()->width());
        QTRY_COMPARE(page->scrollWidget->height(), collapsed);
        QVERIFY(page->verticalScrollBar()->maximum() > 0);
        page->proxyServerCard->setExpand(true);
        QTRY_VERIFY(page->scrollWidget->height() > collapsed + 100);
        QTRY_COMPARE(page->scrollWidget->height(), page->expandLayout->heightForWidth(page->viewport()->width()));
    }

    void zoomStoresOptionAndAsksForRestart_data()
    {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("150%") << QVariant(u"Auto"_s) << 2 << QVariant(1.5);
        QTest::newRow("自动") << QVariant(1.25) << 5 << QVariant(u"Auto"_s);
    }

    void zoomStoresOptionAndAsksForRestart()
    {
        QFETCH(QVariant, before);
        QFETCH(int, index);
        QFETCH(QVariant, stored);
        cfg.set(cfg.dpiScale, before, false);
        SettingInterface page;
        QVERIFY(infoBars(&page).isEmpty());

        page.zoomCard->comboBox()->setCurrentIndex(index);
        QCOMPARE(cfg.dpiScale.value(), stored);
        QCOMPARE(storedFile().value(u"Personalization"_s).toObject().value(u"DpiScale"_s).toVariant(), stored);

        const QList<InfoBar *> bars = infoBars(&page);
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.first()->icon(), InfoBarIcon::Success);
        QCOMPARE(bars.first()->title(), u"已配置"_s);
        QCOMPARE(bars.first()->content(), u"重启软件后生效"_s);
        QCOMPARE(bars.first()->duration(), 1500);
    }

    void otherCardsShowNoRestartNotice()
    {
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(u"xdg"_s).toUtf8());
        SettingInterface page;
        page.runBrowserExtensionServer = [] {};
        page.stopBrowserExtensionServer = [] {};
        page.blockNumCard->slider()->setValue(8);
        page.maxReassignSizeCard->slider()->setValue(40);
        page.updateOnStartUpCard->switchButton()->click();
        page.browserExtensionCard->switchButton()->click();
        page.autoRunCard->switchButton()->click();
        page.autoRunCard->switchButton()->click();
        page.proxyServerCard->offRadioButton->click();
        QCOMPARE(cfg.maxBlockNum.value(), QVariant(8));
        QCOMPARE(storedFile().value(u"Download"_s).toObject().value(u"MaxBlockNum"_s).toInt(), 8);
        QCOMPARE(cfg.maxReassignSize.value(), QVariant(40));
        QCOMPARE(cfg.proxyServer.value(), QVariant(u"Off"_s));
        QCOMPARE(infoBars(&page).size(), 0);
        qunsetenv("XDG_CONFIG_HOME");
    }

    void folderChooser_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("stored");
        QTest::newRow("cancel") << QString() << false;
        QTest::newRow("same folder") << u"<current>"_s << false;
        QTest::newRow("new folder") << u"<new>"_s << true;
    }

    void folderChooser()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, stored);
        const QString current = cfg.downloadFolder.value().toString();
        const QString other = m_dir.filePath(u"其他文件夹"_s);
        if (chosen == u"<current>"_s)
            chosen = current;
        else if (chosen == u"<new>"_s)
            chosen = other;

        SettingInterface page;
        QStringList asked;
        QWidget *askedParent = nullptr;
        page.chooseFolder = [&](QWidget *parent, const QString &title, const QString &start) {
            askedParent = parent;
            asked << title << start;
            return chosen;
        };
        page.downloadFolderCard->button()->click();
        QCOMPARE(askedParent, &page);
        QCOMPARE(asked, QStringList({u"选择下载文件夹"_s, u"./"_s}));
        const QString expected = stored ? other : current;
        QCOMPARE(cfg.downloadFolder.value().toString(), expected);
        QCOMPARE(page.downloadFolderCard->content(), expected);
        // Every store writes the file, so no file means nothing was stored.
        QCOMPARE(QFile::exists(m_configPath), stored);
        if (stored)
            QCOMPARE(storedFile().value(u"Download"_s).toObject().value(u"DownloadFolder"_s).toString(), other);
    }

    void extensionSwitchStartsAndStopsServer()
    {
        SettingInterface page;
        QStringList calls;
        page.runBrowserExtensionServer = [&] { calls << u"run"_s; };
        page.stopBrowserExtensionServer = [&] { calls << u"stop"_s; };
        SwitchButton *button = page.browserExtensionCard->switchButton();
        button->click();
        QCOMPARE(cfg.enableBrowserExtension.value(), QVariant(true));
        button->click();
        QCOMPARE(cfg.enableBrowserExtension.value(), QVariant(false));
        button->click();
        QCOMPARE(calls, QStringList({u"run"_s, u"stop"_s, u"run"_s}));
        QCOMPARE(storedFile().value(u"Browser"_s).toObject().value(u"EnableBrowserExtension"_s).toBool(), true);
    }

    // The exported file is the package byte for byte; cancelling writes nothing;
    // a target that cannot be written is reported on the page.
    void exportWritesThePackage()
    {
        QFile resource(u":/res/chrome_extension.crx"_s);
        QVERIFY(resource.open(QIODevice::ReadOnly));
        const QByteArray package = resource.readAll();
        QVERIFY(package.startsWith("Cr24"));

        QTemporaryDir dir;
        SettingInterface page;
        QString answer;
        QStringList asked;
        QWidget *askedParent = nullptr;
        page.chooseSaveFile = [&](QWidget *parent, const QString &caption, const QString &proposed,
                                  const QString &filter) {
            askedParent = parent;
            asked = {caption, proposed, filter};
            return answer;
        };

        page.installExtensionCard->button()->click();
        QCOMPARE(askedParent, &page);
        QCOMPARE(asked, QStringList({u"选择导出路径"_s, u"./Extension.crx"_s, u"Chromium Extension(*.crx)"_s}));
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

        answer = dir.filePath(u"Extension.crx"_s);
        QFile stale(answer);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(package.size() * 2, 'x'));
        stale.close();
        page.installExtensionCard->button()->click();
        QFile exported(answer);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), package);
        QVERIFY(infoBars(&page).isEmpty());

        answer = dir.filePath(u"missing/Extension.crx"_s);
        page.installExtensionCard->button()->click();
        QVERIFY(!QFile::exists(answer));
        QCOMPARE(infoBars(&page).size(), 1);
        QCOMPARE(infoBars(&page).first()->icon(), InfoBarIcon::Error);
        // Said in Chinese, naming the folder.
        QCOMPARE(infoBars(&page).first()->content(),
                 u"文件夹“%1”不存在"_s.arg(QDir::toNativeSeparators(dir.filePath(u"missing"_s))));
    }

    void guideShowsWideFlyoutAtItsButton()
    {
        QWidget window;
        window.resize(1400, 900);
        auto *layout = new QVBoxLayout(&window);
        auto *page = new SettingInterface;
        layout->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        page->installExtensionGuidanceCard->button()->click();
        auto *flyout = page->findChild<Flyout *>();
        QVERIFY(flyout);
        QTRY_VERIFY(flyout->isVisible());
        QCOMPARE(flyout->view()->titleLabel()->text(), u"安装指南"_s);
        QCOMPARE(flyout->view()->contentLabel()->text(), u"请按照步骤安装浏览器扩展"_s);
        QVERIFY(flyout->view()->width() >= 960);
        // All of it shows at once: the picture at the view's width, the texts below.
        QVERIFY(flyout->height() >= flyout->sizeHint().height());
        QVERIFY(flyout->view()->contentLabel()->geometry().bottom() < flyout->view()->height());
        QPointer<Flyout> guard(flyout);
        flyout->view()->closeButton()->click();
        QTRY_VERIFY(!guard);
    }

    void aboutCardShowsNoticeThenChecks()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *page = new SettingInterface;
        layout->addWidget(page);
        QList<QWidget *> parents;
        page->checkUpdate = [&](QWidget *parent) {
            // The notice is up before the check starts.
            QCOMPARE(infoBars(page).size(), 1);
            parents << parent;
        };
        page->aboutCard->button()->click();
        QCOMPARE(parents, QList<QWidget *>({&window}));
        InfoBar *bar = infoBars(page).value(0);
        QVERIFY(bar);
        QCOMPARE(bar->icon(), InfoBarIcon::Information);
        QCOMPARE(bar->title(), u"请稍候"_s);
        QCOMPARE(bar->content(), u"正在检查更新..."_s);
        QCOMPARE(bar->duration(), 1000);
        QCOMPARE(bar->position(), InfoBarPosition::TopRight);
    }

    void feedbackCardOpensFeedbackAddress()
    {
        UrlCatcher catcher;
        const QString scheme = QUrl(FEEDBACK_URL).scheme();
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        {
            SettingInterface page;
            page.feedbackCard->button()->click();
        }
        QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(catcher.urls, QList<QUrl>({QUrl(FEEDBACK_URL)}));
    }

#ifdef Q_OS_LINUX
    void autoRunSwitchWritesAndRemovesDesktopFile_data()
    {
        QTest::addColumn<bool>("useXdg");
        QTest::newRow("XDG_CONFIG_HOME") << true;
        QTest::newRow("HOME/.config") << false;
    }

    void autoRunSwitchWritesAndRemovesDesktopFile()
    {
        QFETCH(bool, useXdg);
        QTemporaryDir dir;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", dir.filePath(u"home"_s).toUtf8());
        setEnv("XDG_CONFIG_HOME", useXdg ? dir.filePath(u"xdg"_s) : QString());
        const QString desktopFile = useXdg ? dir.filePath(u"xdg/autostart/orb3.desktop"_s)
                                           : dir.filePath(u"home/.config/autostart/orb3.desktop"_s);

        std::ostringstream log;
        const auto previous = spdlog::default_logger();
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
        {
            SettingInterface page;
            SwitchButton *button = page.autoRunCard->switchButton();
            button->click();
            QCOMPARE(cfg.autoRun.value(), QVariant(true));
            QFile file(desktopFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), linuxAutoStartEntry(QCoreApplication::applicationFilePath()).toUtf8());
            file.close();

            button->click();
            QCOMPARE(cfg.autoRun.value(), QVariant(false));
            QVERIFY(!QFile::exists(desktopFile));
            QCOMPARE(log.str(), std::string());

            // Off again with the entry already gone: logged, and the switch stays off.
            cfg.set(cfg.autoRun, true);
            QVERIFY(button->isChecked());
            button->click();
            QVERIFY(!button->isChecked());
            QCOMPARE(cfg.autoRun.value(), QVariant(false));
        }
        spdlog::set_default_logger(previous);
        qputenv("HOME", oldHome);
        qunsetenv("XDG_CONFIG_HOME");
        const QString text = QString::fromStdString(log.str());
        QVERIFY2(text.contains(u"意料之外的错误! AutoStartError: no such file: "_s + desktopFile + u". Traceback: "_s),
                 qPrintable(text));
    }
#endif

    // Proxy card ------------------------------------------------------------

    void proxyStartState_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("systemProxy");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("editorEnabled");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        // No system proxy: the address field is empty and says so in its placeholder.
        QTest::newRow("Auto, no system proxy")
            << u"Auto"_s << QString() << u"自动检测系统代理"_s << false << u"socks5"_s << QString() << QString();
        QTest::newRow("Auto, empty http_proxy")
            << u"Auto"_s << u""_s << u"自动检测系统代理"_s << false << u"socks5"_s << QString() << QString();
        QTest::newRow("Auto, system proxy") << u"Auto"_s << u"http://127.0.0.1:7890"_s << u"自动检测系统代理"_s << false
                                            << u"http"_s << u"127.0.0.1"_s << u"7890"_s;
        QTest::newRow("Off") << u"Off"_s << u"http://127.0.0.1:7890"_s << u"不使用代理"_s << false << u"socks5"_s
                             << QString() << QString();
        QTest::newRow("custom socks5") << u"socks5://127.0.0.1:1080"_s << QString() << u"使用自定义代理"_s << true
                                       << u"socks5"_s << u"127.0.0.1"_s << u"1080"_s;
        QTest::newRow("custom https") << u"https://10.1.2.3:0080"_s << u"http://127.0.0.1:7890"_s << u"使用自定义代理"_s
                                      << true << u"https"_s << u"10.1.2.3"_s << u"0080"_s;
    }

    void proxyStartState()
    {
        QFETCH(QString, value);
        QFETCH(QString, systemProxy);
        QFETCH(QString, checked);
        QFETCH(bool, editorEnabled);
        QFETCH(QString, protocol);
        QFETCH(QString, address);
        QFETCH(QString, port);
        setEnv("http_proxy", systemProxy);
        cfg.set(cfg.proxyServer, value, false);

        CustomProxySettingCard card(cfg.proxyServer);
        QCOMPARE(card.buttonGroup->checkedButton()->text(), checked);
        QCOMPARE(card.choiceLabel->text(), checked);
        QCOMPARE(card.customProxyWidget->isEnabled(), editorEnabled);
        QCOMPARE(card.customProtocolComboBox->currentText(), protocol);
        QCOMPARE(card.customIPLineEdit->text(), address);
        QCOMPARE(card.customPortLineEdit->text(), port);
        QCOMPARE(card.customIPLineEdit->placeholderText(),
                 value == u"Auto"_s && address.isEmpty() ? u"未检测到代理"_s : u"代理 IP 地址"_s);
        QCOMPARE(cfg.proxyServer.value().toString(), value);
        QVERIFY(!QFile::exists(m_configPath));
    }

    // A keyboard user stores a typed proxy: each edit that makes it valid stores it, Enter
    // too, with the pointer never leaving the card. Typing starts in an empty field (the
    // missing system proxy is a placeholder), and tabbing out with an invalid text gives
    // way to the system's proxy as leaving with the pointer does.
    void proxyTypedWithTheKeyboard()
    {
        setEnv("http_proxy", QString());
        cfg.set(cfg.proxyServer, u"Auto"_s, false);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *card = new CustomProxySettingCard(cfg.proxyServer, &window);
        auto *after = new QLineEdit(&window);
        layout->addWidget(card);
        layout->addWidget(after);
        card->setExpand(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        card->customRadioButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card->customRadioButton, Qt::Key_Space);
        QVERIFY(card->customRadioButton->isChecked());
        QCOMPARE(card->customIPLineEdit->placeholderText(), u"代理 IP 地址"_s);
        card->customIPLineEdit->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(card->customIPLineEdit, u"10.0.0.7"_s);
        QCOMPARE(card->customIPLineEdit->text(), u"10.0.0.7"_s);
        QCOMPARE(cfg.proxyServer.value().toString(), u"Auto"_s);
        QTest::keyClick(card->customIPLineEdit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), card->customPortLineEdit);
        QTest::keyClicks(card->customPortLineEdit, u"3128"_s);
        QCOMPARE(cfg.proxyServer.value().toString(), u"socks5://10.0.0.7:3128"_s);
        QCOMPARE(storedFile().value(u"Download"_s).toObject().value(u"ProxyServer"_s).toString(),
                 u"socks5://10.0.0.7:3128"_s);
        QTest::keyClick(card->customPortLineEdit, Qt::Key_Backspace);
        QTest::keyClick(card->customPortLineEdit, Qt::Key_Return);
        QCOMPARE(cfg.proxyServer.value().toString(), u"socks5://10.0.0.7:312"_s);
        QVERIFY(card->customRadioButton->isChecked());

        // An address that is no IPv4 address: stored never, dropped when the keyboard leaves.
        card->customIPLineEdit->setFocus(Qt::TabFocusReason);
        card->customIPLineEdit->selectAll();
        QTest::keyClicks(card->customIPLineEdit, u"localhost"_s);
        QCOMPARE(cfg.proxyServer.value().toString(), u"socks5://10.0.0.7:312"_s);
        after->setFocus(Qt::TabFocusReason);
        QVERIFY(card->defaultRadioButton->isChecked());
        QCOMPARE(cfg.proxyServer.value().toString(), u"Auto"_s);
        QCOMPARE(card->customIPLineEdit->text(), QString());
        QCOMPARE(card->customIPLineEdit->placeholderText(), u"未检测到代理"_s);

        // Pictures of the card with its placeholder, light and dark.
        const QString shots = QStringLiteral(ORBALIN_BINARY_DIR) + u"/shots/settings"_s;
        QVERIFY(QDir().mkpath(shots));
        StyleSheetManager::instance().applyApplicationLook();
        window.setAutoFillBackground(true);
        window.resize(860, window.sizeHint().height());
        for (const Theme theme : {Theme::Light, Theme::Dark}) {
            setTheme(theme);
            QTest::qWait(50);
            QVERIFY(window.grab().save(shots + u"/proxy-card-placeholder-"_s
                                       + (theme == Theme::Dark ? u"dark"_s : u"light"_s) + u".png"_s));
        }
        setTheme(Theme::Light);
    }

    void proxyOddSystemTextsShowWithoutFailing_data()
    {
        QTest::addColumn<QString>("systemProxy");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::newRow("no scheme") << u"127.0.0.1:8080"_s << u"socks5"_s << u"127.0.0.1"_s << u"8080"_s;
        QTest::newRow("no port") << u"http://10.0.0.1"_s << u"http"_s << u"10.0.0.1"_s << QString();
        QTest::newRow("user and password")
            << u"http://user:secret@10.0.0.1:3128"_s << u"http"_s << u"10.0.0.1"_s << u"3128"_s;
        QTest::newRow("trailing slash") << u"http://10.0.0.1:3128/"_s << u"http"_s << u"10.0.0.1"_s << u"3128"_s;
        QTest::newRow("path") << u"https://proxy.example:8443/path"_s << u"https"_s << u"proxy.example"_s << u"8443"_s;
        QTest::newRow("windows list") << u"http://http=1.2.3.4:80;https=1.2.3.4:443"_s << u"http"_s << u"1.2.3.4"_s
                                      << u"80"_s;
        QTest::newRow("unknown scheme") << u"socks4://1.2.3.4:1080"_s << u"socks5"_s << u"1.2.3.4"_s << u"1080"_s;
        QTest::newRow("junk") << u":::"_s << u"socks5"_s << QString() << QString();
    }

    void proxyOddSystemTextsShowWithoutFailing()
    {
        QFETCH(QString, systemProxy);
        QFETCH(QString, protocol);
        QFETCH(QString, address);
        QFETCH(QString, port);
        setEnv("http_proxy", systemProxy);
        // Built inside the page, as at start.
        SettingInterface page;
        CustomProxySettingCard *card = page.proxyServerCard;
        QVERIFY(card->defaultRadioButton->isChecked());
        QCOMPARE(card->customProtocolComboBox->currentText(), protocol);
        QCOMPARE(card->customIPLineEdit->text(), address);
        QCOMPARE(card->customPortLineEdit->text(), port);
        QCOMPARE(cfg.proxyServer.value().toString(), u"Auto"_s);
    }

    void proxyTypedValueStoredOnLeaving_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::newRow("http from Auto") << u"Auto"_s << 1 << u"192.168.1.2"_s << u"8080"_s;
        QTest::newRow("socks5 from Off, port 64999") << u"Off"_s << 0 << u"10.0.0.1"_s << u"64999"_s;
        QTest::newRow("https over another") << u"socks5://127.0.0.1:1080"_s << 2 << u"001.2.3.255"_s << u"65535"_s;
    }

    void proxyTypedValueStoredOnLeaving()
    {
        QFETCH(QString, start);
        QFETCH(int, protocol);
        QFETCH(QString, address);
        QFETCH(QString, port);
        cfg.set(cfg.proxyServer, start, false);
        CustomProxySettingCard card(cfg.proxyServer);
        card.customRadioButton->click();
        QVERIFY(card.customProxyWidget->isEnabled());
        card.customProtocolComboBox->setCurrentIndex(protocol);
        card.customIPLineEdit->setText(address);
        card.customPortLineEdit->setText(port);
        // Nothing is stored before the pointer leaves.
        QCOMPARE(cfg.proxyServer.value().toString(), start);

        leave(&card);
        const QString expected = card.customProtocolComboBox->itemText(protocol) + u"://"_s + address + u":"_s + port;
        QCOMPARE(cfg.proxyServer.value().toString(), expected);
        QCOMPARE(storedFile().value(u"Download"_s).toObject().value(u"ProxyServer"_s).toString(), expected);
        QVERIFY(card.customRadioButton->isChecked());
        QCOMPARE(card.choiceLabel->text(), u"使用自定义代理"_s);
    }

    void proxyInvalidTypedValueFallsBackToAuto_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::newRow("host name") << u"Auto"_s << u"localhost"_s << u"8080"_s;
        QTest::newRow("port above 65535") << u"Auto"_s << u"10.0.0.1"_s << u"65536"_s;
        QTest::newRow("blank in address") << u"socks5://127.0.0.1:1080"_s << u" 10.0.0.1"_s << u"80"_s;
        QTest::newRow("nothing typed, from Off") << u"Off"_s << QString() << QString();
    }

    void proxyInvalidTypedValueFallsBackToAuto()
    {
        QFETCH(QString, start);
        QFETCH(QString, address);
        QFETCH(QString, port);
        setEnv("http_proxy", u"http://127.0.0.1:7890"_s);
        cfg.set(cfg.proxyServer, start, false);
        CustomProxySettingCard card(cfg.proxyServer);
        card.customRadioButton->click();
        if (!address.isNull() || !port.isNull()) {
            card.customIPLineEdit->setText(address);
            card.customPortLineEdit->setText(port);
        }
        leave(&card);
        QCOMPARE(cfg.proxyServer.value().toString(), u"Auto"_s);
        // From "Auto" nothing changed, so nothing was written.
        QCOMPARE(storedFile().value(u"Download"_s).toObject().value(u"ProxyServer"_s).toString(),
                 start == u"Auto"_s ? QString() : u"Auto"_s);
        QVERIFY(card.defaultRadioButton->isChecked());
        QCOMPARE(card.choiceLabel->text(), u"自动检测系统代理"_s);
        QVERIFY(!card.customProxyWidget->isEnabled());
        QCOMPARE(card.customIPLineEdit->text(), u"127.0.0.1"_s);
        QCOMPARE(card.customPortLineEdit->text(), u"7890"_s);
    }

    void proxyLeavingWithoutCustomDoesNothing()
    {
        cfg.set(cfg.proxyServer, u"Off"_s, false);
        CustomProxySettingCard card(cfg.proxyServer);
        card.customIPLineEdit->setText(u"garbage"_s);
        leave(&card);
        QCOMPARE(cfg.proxyServer.value().toString(), u"Off"_s);
        QVERIFY(!QFile::exists(m_configPath));
    }

    void proxyReclickingChosenOptionDoesNothing()
    {
        setEnv("http_proxy", u"http://127.0.0.1:7890"_s);
        CustomProxySettingCard card(cfg.proxyServer);
        QCOMPARE(card.customPortLineEdit->text(), u"7890"_s);
        // A new system proxy is not looked up by a click on the chosen option.
        setEnv("http_proxy", u"http://10.0.0.9:3128"_s);
        card.defaultRadioButton->click();
        QCOMPARE(card.customIPLineEdit->text(), u"127.0.0.1"_s);
        QCOMPARE(card.customPortLineEdit->text(), u"7890"_s);
        QVERIFY(!QFile::exists(m_configPath));

        // The custom option keeps what the user typed on a second click.
        card.customRadioButton->click();
        card.customIPLineEdit->setText(u"10.9.9.9"_s);
        card.customRadioButton->click();
        QCOMPARE(card.customIPLineEdit->text(), u"10.9.9.9"_s);
        QVERIFY(card.customProxyWidget->isEnabled());

        // Choosing the system option anew looks again.
        card.defaultRadioButton->click();
        QCOMPARE(card.customIPLineEdit->text(), u"10.0.0.9"_s);
        QCOMPARE(card.customPortLineEdit->text(), u"3128"_s);
    }

    void proxyOffKeepsFieldsAndDisablesEditor()
    {
        cfg.set(cfg.proxyServer, u"socks5://127.0.0.1:1080"_s, false);
        CustomProxySettingCard card(cfg.proxyServer);
        card.offRadioButton->click();
        QCOMPARE(cfg.proxyServer.value().toString(), u"Off"_s);
        QVERIFY(!card.customProxyWidget->isEnabled());
        QCOMPARE(card.customIPLineEdit->text(), u"127.0.0.1"_s);
        QCOMPARE(card.choiceLabel->text(), u"不使用代理"_s);
    }

    // Writes the page in both themes when ORBALIN_SCREENSHOTS names a folder.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("ORBALIN_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("set ORBALIN_SCREENSHOTS to a folder to write the pictures");
        QVERIFY(QDir().mkpath(folder));
        setEnv("http_proxy", u"http://127.0.0.1:7890"_s);
        cfg.set(cfg.speedLimit, 2048, false);
        cfg.set(cfg.maxConcurrentTasks, 3, false);
        StyleSheetManager::instance().applyApplicationLook();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new SettingInterface;
        layout->addWidget(page);
        window.resize(1000, 800);
        window.show();
        page->proxyServerCard->setExpand(true);
        for (const Theme theme : {Theme::Light, Theme::Dark}) {
            setTheme(theme);
            QTest::qWait(400);
            window.resize(1000, page->expandLayout->heightForWidth(1000) + 2);
            QTest::qWait(200);
            const QString suffix = theme == Theme::Dark ? u"-dark.png"_s : u"-light.png"_s;
            QVERIFY(window.grab().save(QDir(folder).filePath(u"settings"_s + suffix)));
            page->installExtensionGuidanceCard->button()->click();
            auto *flyout = page->findChild<Flyout *>();
            QVERIFY(flyout);
            QTest::qWait(200);
            QVERIFY(flyout->grab().save(QDir(folder).filePath(u"guide-flyout"_s + suffix)));
            flyout->close();
            QTest::qWait(50);
        }
        setTheme(Theme::Light);
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestSettingInterface test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_setting_interface.moc"
