#include "gui/settings/custom_proxy_setting_card.h"

#include "core/settings/config.h"
#include "core/settings/proxy_validator.h"
#include "engine/net/proxy_parts.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/readable_size.h"
#include "kit/widgets/body_label.h"
#include "kit/widgets/combo_box.h"
#include "kit/widgets/line_edit.h"
#include "kit/widgets/radio_button.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CustomProxySettingCard::CustomProxySettingCard(ConfigItem &configItem, QWidget *parent)
    : ExpandGroupSettingCard(FluentIcon::Globe, u"代理"_s, u"设置下载时希望使用的代理"_s, parent),
      configItem(configItem),
      choiceLabel(new BodyLabel(this)),
      radioWidget(new QWidget(this)),
      radioLayout(new QVBoxLayout(radioWidget)),
      offRadioButton(new RadioButton(u"不使用代理"_s, radioWidget)),
      defaultRadioButton(new RadioButton(u"自动检测系统代理"_s, radioWidget)),
      customRadioButton(new RadioButton(u"使用自定义代理"_s, radioWidget)),
      buttonGroup(new QButtonGroup(this)),
      customProxyWidget(new QWidget(this)),
      customProxyLayout(new QHBoxLayout(customProxyWidget)),
      customLabel(new BodyLabel(u"编辑代理服务器: "_s, customProxyWidget)),
      customProtocolComboBox(new ComboBox(customProxyWidget)),
      label_1(new BodyLabel(u"://"_s, customProxyWidget)),
      customIPLineEdit(new LineEdit(customProxyWidget)),
      label_2(new BodyLabel(u":"_s, customProxyWidget)),
      customPortLineEdit(new LineEdit(customProxyWidget))
{
    choiceLabel->setObjectName(u"choiceLabel"_s);
    choiceLabel->setColorToken(FluentColor::TextFillColorSecondary);
    // commitTypedProxy puts these texts in front of "://" as they stand, so they are part of the
    // stored format and not just labels.
    customProtocolComboBox->addItems({u"socks5"_s, u"http"_s, u"https"_s});
    customIPLineEdit->setPlaceholderText(u"代理 IP 地址"_s);
    customPortLineEdit->setPlaceholderText(u"端口"_s);
    // Room for the widest address and port, and for the no-proxy notice.
    customIPLineEdit->setMinimumWidth(160);
    customPortLineEdit->setMinimumWidth(80);
    customPortLineEdit->setMaximumWidth(100);

    // The signals are connected before the fields are filled below. That stores nothing, because
    // textEdited and activated answer to the user only, not to setText or setCurrentText.
    initWidget();

    // The initial check mark is no click: the reaction runs directly.
    const QString value = configItem.value().toString();
    if (value == u"Auto"_s) {
        defaultRadioButton->setChecked(true);
        onRadioButtonClicked(defaultRadioButton);
    } else if (value == u"Off"_s) {
        offRadioButton->setChecked(true);
        onRadioButtonClicked(offRadioButton);
    } else {
        // Any value other than "Auto" and "Off" counts as a typed proxy. The reaction opens the
        // row without storing, so the configured text is kept while the fields are filled from it.
        customRadioButton->setChecked(true);
        onRadioButtonClicked(customRadioButton);
        const ProxyParts parts = splitProxyText(value);
        customProtocolComboBox->setCurrentText(parts.scheme);
        customIPLineEdit->setText(parts.host);
        customPortLineEdit->setText(parts.port);
    }
}

void CustomProxySettingCard::initWidget()
{
    initLayout();
    // buttonClicked does not fire for setChecked, which is why code that checks a button itself
    // also calls onRadioButtonClicked.
    connect(buttonGroup, &QButtonGroup::buttonClicked, this, &CustomProxySettingCard::onRadioButtonClicked);
    // The keyboard stores too: every edit that makes a valid proxy, and Enter.
    for (LineEdit *field : {customIPLineEdit, customPortLineEdit}) {
        connect(field, &QLineEdit::textEdited, this, [this] { commitTypedProxy(false); });
        connect(field, &QLineEdit::returnPressed, this, [this] { commitTypedProxy(false); });
    }
    connect(customProtocolComboBox, &QComboBox::activated, this, [this] { commitTypedProxy(false); });
    // Tabbing out of the editor row settles it as the pointer leaving the card does.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // A null now means that no widget of the program has the focus, as when the user switches
        // to another program. That does not count as leaving the row, so a half-typed address
        // survives it.
        if (now && customProxyWidget->isAncestorOf(old) && !customProxyWidget->isAncestorOf(now))
            commitTypedProxy(true);
    });
}

void CustomProxySettingCard::initLayout()
{
    addHeaderWidget(choiceLabel);

    radioLayout->setSpacing(19);
    radioLayout->setAlignment(Qt::AlignTop);
    radioLayout->setContentsMargins(48, 18, 0, 18);
    radioLayout->setSizeConstraint(QLayout::SetMinimumSize);
    for (RadioButton *button : {offRadioButton, defaultRadioButton, customRadioButton}) {
        buttonGroup->addButton(button);
        radioLayout->addWidget(button);
    }
    buttonGroup->setExclusive(true);

    customProxyLayout->setContentsMargins(48, 18, 44, 18);
    customProxyLayout->setSizeConstraint(QLayout::SetMinimumSize);
    customProxyLayout->addWidget(customLabel, 0, Qt::AlignLeft);
    customProxyLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (QWidget *widget : std::initializer_list<QWidget *>{customProtocolComboBox, label_1, customIPLineEdit, label_2,
                                                            customPortLineEdit})
        customProxyLayout->addWidget(widget, 0, Qt::AlignLeft);

    addGroupWidget(radioWidget);
    addGroupWidget(customProxyWidget);
}

void CustomProxySettingCard::onRadioButtonClicked(QAbstractButton *button)
{
    // Choosing the current option again changes nothing and stores nothing. This relies on the
    // three buttons having different texts and on the label being empty at the start, so that the
    // constructor's call gets through.
    if (button->text() == choiceLabel->text())
        return;
    choiceLabel->setText(button->text());
    choiceLabel->adjustSize();
    // Takes back the notice showSystemProxy may have left. It has to come before the branches,
    // since the automatic one may set that notice again.
    customIPLineEdit->setPlaceholderText(u"代理 IP 地址"_s);

    if (button == defaultRadioButton) {
        customProxyWidget->setDisabled(true);
        // The disabled row serves as a display here: it shows what was detected, while the item
        // stores "Auto" and not the address.
        showSystemProxy();
        cfg.set(configItem, u"Auto"_s);
    } else if (button == offRadioButton) {
        customProxyWidget->setDisabled(true);
        cfg.set(configItem, u"Off"_s);
    } else if (button == customRadioButton) {
        // Stored only when the pointer leaves the card with a valid text.
        customProxyWidget->setDisabled(false);
    }
}

void CustomProxySettingCard::showSystemProxy()
{
    // A missing result and an empty one are treated alike, as no proxy.
    const QString proxy = getSystemProxy().value_or(QString());
    if (proxy.isEmpty()) {
        // No entry is empty, so the list keeps its entry.
        customProtocolComboBox->setCurrentText(QString());
        // A notice, not a value: typing starts from an empty field.
        customIPLineEdit->clear();
        customIPLineEdit->setPlaceholderText(u"未检测到代理"_s);
        customPortLineEdit->clear();
        return;
    }
    const ProxyParts parts = splitProxyText(proxy);
    customProtocolComboBox->setCurrentText(parts.scheme);
    customIPLineEdit->setText(parts.host);
    customPortLineEdit->setText(parts.port);
}

void CustomProxySettingCard::leaveEvent(QEvent *event)
{
    ExpandGroupSettingCard::leaveEvent(event);
    // Leaving with a text that fails the check gives up the custom choice; with another button
    // checked the call does nothing.
    commitTypedProxy(true);
}

void CustomProxySettingCard::commitTypedProxy(bool dropInvalid)
{
    // With "Auto" chosen the fields may hold the detected proxy. Without this test, the pointer
    // leaving the card would store that address in place of "Auto".
    if (!customRadioButton->isChecked())
        return;
    const QString proxy = customProtocolComboBox->currentText() + u"://"_s + customIPLineEdit->text() + u":"_s
                          + customPortLineEdit->text();
    if (ProxyValidator::PATTERN.match(proxy).hasMatch()) {
        // This runs at each edit and each time the pointer leaves, so an unchanged proxy is not
        // written again.
        if (configItem.value().toString() != proxy)
            cfg.set(configItem, proxy);
        return;
    }
    // During typing an unfinished text is normal: the value stored last stays in force until the
    // text passes.
    if (!dropInvalid)
        return;
    // The label still names the custom choice at this point, so the reaction is not skipped. It
    // replaces the rejected text with the detected proxy or the notice, and stores "Auto".
    defaultRadioButton->setChecked(true);
    onRadioButtonClicked(defaultRadioButton);
}
