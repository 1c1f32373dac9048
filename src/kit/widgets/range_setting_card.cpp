/*
 * Keeps a slider, a number label and a config item in step. A slider change is written to the
 * store, shown and then announced; a change of the item only updates the slider and label. Both
 * references are kept, so store and item must outlive the card.
 */
#include "kit/widgets/range_setting_card.h"

#include "kit/config/config_store.h"
#include "kit/config/range_config_item.h"
#include "kit/widgets/body_label.h"
#include "kit/widgets/slider.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

RangeSettingCard::RangeSettingCard(ConfigStore &store, RangeConfigItem &item, FluentIcon icon, const QString &title,
                                   const QString &content, QWidget *parent)
    : SettingCard(icon, title, content, parent),
      m_store(store),
      m_item(item),
      m_slider(new Slider(Qt::Horizontal, this)),
      m_valueLabel(new BodyLabel(this))
{
    m_slider->setRange(item.min(), item.max());
    m_slider->setSingleStep(1);
    // A tenth of the range, but at least 1: 0 to 100 gives 10, while 0 to 5 would give 0.
    m_slider->setPageStep(qMax(1, (item.max() - item.min()) / 10));
    m_slider->setMinimumWidth(268);
    m_slider->setValue(item.value().toInt());
    m_valueLabel->setNum(item.value().toInt());
    // Room for the widest number so the slider does not move as the value changes.
    m_valueLabel->setMinimumWidth(
        m_valueLabel->fontMetrics().horizontalAdvance(QString::number(qMax(qAbs(item.min()), qAbs(item.max())))) + 4);
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addWidget(m_valueLabel);
    hBoxLayout()->addSpacing(12);
    addWidget(m_slider);
    // Connected last, so that loading the initial value does not write to the store.
    connectSignalToSlot();
}

void RangeSettingCard::connectSignalToSlot()
{
    connect(m_slider, &QSlider::valueChanged, this, &RangeSettingCard::onSliderValueChanged);
    connect(&m_item, &ConfigItem::valueChanged, this, &RangeSettingCard::onItemValueChanged);
}

void RangeSettingCard::setValue(int value)
{
    // The slider clamps the value to its range, and an unchanged value stores and emits nothing.
    m_slider->setValue(value);
}

void RangeSettingCard::onSliderValueChanged(int value)
{
    m_store.set(m_item, value);
    m_valueLabel->setNum(value);
    Q_EMIT valueChanged(value);
}

void RangeSettingCard::onItemValueChanged(const QVariant &value)
{
    // Without the blocker the slider would write the value back to the store and emit
    // valueChanged; the label is therefore set by hand.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(value.toInt());
    m_valueLabel->setNum(value.toInt());
}
