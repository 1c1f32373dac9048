#pragma once

#include "kit/widgets/expand_group_setting_card.h"

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QVBoxLayout;
class BodyLabel;
class ComboBox;
class ConfigItem;
class LineEdit;
class RadioButton;

// Edits the proxy setting: none, the system's, or one typed as protocol, IPv4
// address and port. The first two are stored when chosen; a typed proxy is
// stored as soon as it is valid (on an edit or Enter), and checked when the
// pointer leaves the card or the keyboard leaves its editor row: one that fails
// the check then sends the card back to the system's proxy.
class CustomProxySettingCard : public ExpandGroupSettingCard
{
    Q_OBJECT

public:
    explicit CustomProxySettingCard(ConfigItem &configItem, QWidget *parent = nullptr);

    ConfigItem &configItem;

    BodyLabel *choiceLabel;
    QWidget *radioWidget;
    QVBoxLayout *radioLayout;
    RadioButton *offRadioButton;
    RadioButton *defaultRadioButton;
    RadioButton *customRadioButton;
    QButtonGroup *buttonGroup;
    QWidget *customProxyWidget;
    QHBoxLayout *customProxyLayout;
    BodyLabel *customLabel;
    ComboBox *customProtocolComboBox;
    BodyLabel *label_1;
    LineEdit *customIPLineEdit;
    BodyLabel *label_2;
    LineEdit *customPortLineEdit;

    void onRadioButtonClicked(QAbstractButton *button);

protected:
    void leaveEvent(QEvent *event) override;

private:
    void initWidget();
    void initLayout();
    void showSystemProxy();
    // Stores the typed proxy when it is valid; an invalid one, when dropInvalid, gives
    // way to the system's proxy.
    void commitTypedProxy(bool dropInvalid);
};
