/*
 * Keeps a drop-down and a config item in step both ways: a user's choice goes to the store by
 * option index, and the item's valueChanged moves the drop-down back to the matching entry.
 */
#include "kit/widgets/combo_box_setting_card.h"

#include "kit/config/config_store.h"
#include "kit/config/options_config_item.h"
#include "kit/widgets/combo_box.h"

#include <QSignalBlocker>

ComboBoxSettingCard::ComboBoxSettingCard(ConfigStore &store, OptionsConfigItem &item, FluentIcon icon,
                                         const QString &title, const QString &content, const QStringList &texts,
                                         QWidget *parent)
    : SettingCard(icon, title, content, parent),
      m_store(store),
      m_item(item),
      m_comboBox(new ComboBox(this))
{
    const QVariantList &options = item.options();
    // With three options and two texts, the third entry shows the option's own string.
    for (qsizetype i = 0; i < options.size(); ++i)
        m_comboBox->addItem(i < texts.size() ? texts.at(i) : options.at(i).toString(), options.at(i));
    // An unlisted value gives -1, no selection. Filling and selecting come before the connections,
    // so that building the card writes nothing to the store.
    m_comboBox->setCurrentIndex(int(options.indexOf(item.value())));
    m_comboBox->setMinimumWidth(120);
    addWidget(m_comboBox);
    connectSignalToSlot();
}

void ComboBoxSettingCard::connectSignalToSlot()
{
    connect(m_comboBox, &QComboBox::currentIndexChanged, this, &ComboBoxSettingCard::onCurrentIndexChanged);
    connect(&m_item, &ConfigItem::valueChanged, this, &ComboBoxSettingCard::onItemValueChanged);
}

void ComboBoxSettingCard::onCurrentIndexChanged(int index)
{
    if (index >= 0 && index < m_item.options().size())
        m_store.set(m_item, m_item.options().at(index));
}

void ComboBoxSettingCard::onItemValueChanged(const QVariant &value)
{
    const int index = int(m_item.options().indexOf(value));
    if (index == m_comboBox->currentIndex())
        return;
    // Without the blocker, following the item would trigger another store write.
    const QSignalBlocker blocker(m_comboBox);
    m_comboBox->setCurrentIndex(index);
    m_comboBox->update();
}
