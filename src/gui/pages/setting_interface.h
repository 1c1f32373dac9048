#pragma once

#include "kit/widgets/scroll_area.h"

#include <functional>

class ComboBoxSettingCard;
class CustomProxySettingCard;
class ExpandLayout;
class HyperlinkCard;
class PrimaryPushSettingCard;
class PushSettingCard;
class RangeSettingCard;
class SettingCardGroup;
class SpeedLimitSettingCard;
class SwitchSettingCard;

// The settings page: five groups of cards bound to the configuration, plus the
// reactions a stored value alone does not bring about.
class SettingInterface : public ScrollArea
{
    Q_OBJECT

public:
    explicit SettingInterface(QWidget *parent = nullptr);

    // What the page reaches outside itself. The main window sets the first three;
    // until it does, each logs and does nothing.
    std::function<void()> runBrowserExtensionServer;
    std::function<void()> stopBrowserExtensionServer;
    std::function<void()> applyBackgroundEffectByCfg; // read on Windows only
    std::function<void(QWidget *parent)> checkUpdate;
    // Returns the chosen folder, or an empty text when the user cancels.
    std::function<QString(QWidget *parent, const QString &title, const QString &startFolder)> chooseFolder;
    // Returns the chosen file, or an empty text when the user cancels.
    std::function<QString(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter)>
        chooseSaveFile;

    QWidget *scrollWidget;
    ExpandLayout *expandLayout;

    SettingCardGroup *downloadGroup;
    RangeSettingCard *blockNumCard;
    RangeSettingCard *maxReassignSizeCard;
    PushSettingCard *downloadFolderCard;
    CustomProxySettingCard *proxyServerCard;
    SpeedLimitSettingCard *speedLimitCard;
    RangeSettingCard *maxConcurrentTasksCard;

    SettingCardGroup *browserGroup;
    SwitchSettingCard *browserExtensionCard;
    PushSettingCard *installExtensionCard;
    PushSettingCard *installExtensionGuidanceCard;
    // The pairing code, for an extension the program cannot reach by native messaging.
    PushSettingCard *pairingCodeCard;

    SettingCardGroup *personalGroup;
#ifdef Q_OS_WIN
    ComboBoxSettingCard *backgroundEffectCard;
#endif
    ComboBoxSettingCard *zoomCard;

    SettingCardGroup *updateSoftwareGroup;
    SwitchSettingCard *updateOnStartUpCard;
    SwitchSettingCard *autoRunCard;

    SettingCardGroup *aboutGroup;
    HyperlinkCard *authorCard;
    PrimaryPushSettingCard *feedbackCard;
    PrimaryPushSettingCard *aboutCard;

    void showRestartTooltip();
    void onDownloadFolderCardClicked();
    void onBrowserExtensionCardChecked(bool checked);
    // While another program holds the extension's port: a notice on the switch card in place of
    // its description (the server keeps trying).
    void showBrowserExtensionPortBusy(bool busy);
    static QString portBusyText();
    // The code shown on pairingCodeCard and copied by its button; empty: none could be made.
    void setPairingCode(const QString &code);
    void onPairingCodeCardClicked();
    void onInstallExtensionCardClicked();
    void onInstallExtensionGuidanceClicked();
#ifdef Q_OS_WIN
    void onBackgroundEffectCardChanged();
#endif
    void onAutoRunCardChecked(bool value);
    void onAboutCardClicked();

private:
    QString m_pairingCode;

    void initWidget();
    void initLayout();
    void connectSignalToSlot();
};
