/*
 * Keeps a switch and a boolean config item in step, in both directions. The constructor copies the
 * item's value into the switch before any signal is connected, so building the card writes nothing
 * to the store. A turn of the switch is stored and then announced, while a change of the item from
 * elsewhere moves the switch silently.
 */
#include "kit/widgets/switch_setting_card.h"

#include "kit/config/config_item.h"
#include "kit/config/config_store.h"
#include "kit/widgets/switch_button.h"

#include <QSignalBlocker>

SwitchSettingCard::SwitchSettingCard(ConfigStore &store, ConfigItem &item, FluentIcon icon, const QString &title,
                                     const QString &content, QWidget *parent)
    : SettingCard(icon, title, content, parent),
      m_store(store),
      m_item(item),
      m_switch(new SwitchButton(this))
{
    m_switch->setChecked(item.value().toBool());
    addWidget(m_switch);
    connectSignalToSlot();
}

void SwitchSettingCard::connectSignalToSlot()
{
    connect(m_switch, &QAbstractButton::toggled, this, &SwitchSettingCard::onSwitchToggled);
    connect(&m_item, &ConfigItem::valueChanged, this, &SwitchSettingCard::onItemValueChanged);
}

bool SwitchSettingCard::isChecked() const
{
    return m_switch->isChecked();
}

void SwitchSettingCard::setChecked(bool checked)
{
    m_switch->setChecked(checked);
}

void SwitchSettingCard::onSwitchToggled(bool checked)
{
    m_store.set(m_item, checked);
    Q_EMIT checkedChanged(checked);
}

void SwitchSettingCard::onItemValueChanged(const QVariant &value)
{
    if (value.toBool() == m_switch->isChecked())
        return;
    // Without the blocker, toggled would write the value back to the store.
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(value.toBool());
    m_switch->update();
}
