#pragma once

#include "kit/widgets/setting_card.h"

#include <QStringList>

class ComboBox;
class ConfigStore;
class OptionsConfigItem;

// A setting card bound to an item with a fixed list of options: a drop-down
// whose entries pair texts[i] with the item's i-th option. Choosing an entry
// stores that option at once through the store; comboBox()->currentIndexChanged
// fires after that, so its receivers already see the stored value.
class ComboBoxSettingCard : public SettingCard
{
    Q_OBJECT

public:
    ComboBoxSettingCard(ConfigStore &store, OptionsConfigItem &item, FluentIcon icon, const QString &title,
                        const QString &content, const QStringList &texts, QWidget *parent = nullptr);

    ComboBox *comboBox() const { return m_comboBox; }

private:
    void connectSignalToSlot();
    void onCurrentIndexChanged(int index);
    void onItemValueChanged(const QVariant &value);

    ConfigStore &m_store;
    OptionsConfigItem &m_item;
    ComboBox *m_comboBox;
};
