#pragma once

#include "kit/widgets/setting_card.h"

class ConfigItem;
class ConfigStore;
class SwitchButton;

// A setting card bound to a boolean item: a switch showing the item. Turning
// it stores the item at once through the store, then emits checkedChanged.
class SwitchSettingCard : public SettingCard
{
    Q_OBJECT

public:
    SwitchSettingCard(ConfigStore &store, ConfigItem &item, FluentIcon icon, const QString &title,
                      const QString &content = {}, QWidget *parent = nullptr);

    SwitchButton *switchButton() const { return m_switch; }
    bool isChecked() const;
    void setChecked(bool checked);

Q_SIGNALS:
    void checkedChanged(bool checked);

private:
    void connectSignalToSlot();
    void onSwitchToggled(bool checked);
    void onItemValueChanged(const QVariant &value);

    ConfigStore &m_store;
    ConfigItem &m_item;
    SwitchButton *m_switch;
};
