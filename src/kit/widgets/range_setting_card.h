#pragma once

#include "kit/widgets/setting_card.h"

class ConfigStore;
class RangeConfigItem;
class Slider;
class BodyLabel;

// A setting card bound to an integer item: a slider over the item's bounds and
// the current number. Moving the slider stores the item at once through the
// store, then emits valueChanged. Changes of the item made elsewhere move the slider.
class RangeSettingCard : public SettingCard
{
    Q_OBJECT

public:
    RangeSettingCard(ConfigStore &store, RangeConfigItem &item, FluentIcon icon, const QString &title,
                     const QString &content = {}, QWidget *parent = nullptr);

    Slider *slider() const { return m_slider; }
    RangeConfigItem &configItem() const { return m_item; }
    void setValue(int value);

Q_SIGNALS:
    void valueChanged(int value);

private:
    void connectSignalToSlot();
    void onSliderValueChanged(int value);
    void onItemValueChanged(const QVariant &value);

    ConfigStore &m_store;
    RangeConfigItem &m_item;
    Slider *m_slider;
    BodyLabel *m_valueLabel;
};
