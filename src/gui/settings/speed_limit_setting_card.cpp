/*
 * Ties a switch, a number field and a unit box to one item counted in KiB/s. storeFromControls
 * carries the controls to the item, and showItem carries the item to the controls. Setting the
 * controls raises the same signals as a user's change, so m_showing blocks storing while showItem
 * runs.
 */
#include "gui/settings/speed_limit_setting_card.h"

#include "kit/config/config_store.h"
#include "kit/config/range_config_item.h"
#include "kit/widgets/combo_box.h"
#include "kit/widgets/line_edit.h"
#include "kit/widgets/switch_button.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QScopedValueRollback>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kibPerMib = 1024;
// Shown while off and nothing was typed yet: a limit one is likely to want.
constexpr int defaultKib = 1024;
} // namespace

SpeedLimitSettingCard::SpeedLimitSettingCard(ConfigStore &store, RangeConfigItem &item, QWidget *parent)
    : SettingCard(FluentIcon::Gauge, u"限制下载速度"_s, u"所有任务共用的最大下载速度，关闭时不限速"_s, parent),
      m_store(store),
      m_item(item),
      m_valueEdit(new LineEdit(this)),
      m_unitBox(new ComboBox(this)),
      m_switch(new SwitchButton(this))
{
    // The range is that of the item in KiB/s whatever the unit; a number in MB/s that goes beyond
    // it is cut by stored.
    m_valueEdit->setValidator(new QIntValidator(1, item.max(), m_valueEdit));
    m_valueEdit->setFixedWidth(100);
    m_valueEdit->setAlignment(Qt::AlignRight);
    m_unitBox->addItems({u"KB/s"_s, u"MB/s"_s});
    m_unitBox->setMinimumWidth(90);
    addWidget(m_valueEdit);
    hBoxLayout()->addSpacing(8);
    addWidget(m_unitBox);
    hBoxLayout()->addSpacing(16);
    addWidget(m_switch);
    showItem(item.value().toInt());
    connectSignalToSlot();
}

// 2048 becomes 2 MB/s, while 1536 is no whole number of MB/s and stays 1536 KB/s.
SpeedLimitSettingCard::Shown SpeedLimitSettingCard::shown(int kib)
{
    if (kib >= kibPerMib && kib % kibPerMib == 0)
        return {kib / kibPerMib, 1};
    return {kib, 0};
}

int SpeedLimitSettingCard::stored(qint64 value, int unit, int max)
{
    // Multiplied in 64 bits: 2097152 MB/s times 1024 is 2^31, one more than a 32-bit int holds.
    const qint64 kib = unit == 1 ? value * kibPerMib : value;
    return int(std::clamp<qint64>(kib, 1, max));
}

void SpeedLimitSettingCard::connectSignalToSlot()
{
    connect(m_switch, &QAbstractButton::toggled, this, &SpeedLimitSettingCard::storeFromControls);
    connect(m_valueEdit, &QLineEdit::textChanged, this, [this] {
        if (m_valueEdit->hasAcceptableInput())
            storeFromControls();
    });
    // A value left empty or at 0 shows what is stored.
    connect(m_valueEdit, &QLineEdit::editingFinished, this, [this] {
        if (!m_valueEdit->hasAcceptableInput())
            showItem(m_item.value().toInt());
    });
    connect(m_unitBox, &QComboBox::currentIndexChanged, this, &SpeedLimitSettingCard::storeFromControls);
    // A change made elsewhere; the card's own is on show already.
    connect(&m_item, &ConfigItem::valueChanged, this, [this](const QVariant &value) {
        // Without this test, typing 1024 with KB/s chosen would be rewritten at once as 1 MB/s,
        // under the user's cursor. An unfinished number gives -1, so a change from elsewhere
        // replaces it.
        if (value.toInt() != controlsKib())
            showItem(value.toInt());
    });
}

int SpeedLimitSettingCard::controlsKib() const
{
    if (!m_switch->isChecked())
        return 0;
    if (!m_valueEdit->hasAcceptableInput())
        return -1;
    return stored(m_valueEdit->text().toLongLong(), m_unitBox->currentIndex(), m_item.max());
}

void SpeedLimitSettingCard::storeFromControls()
{
    if (m_showing)
        return;
    const bool on = m_switch->isChecked();
    m_valueEdit->setEnabled(on);
    m_unitBox->setEnabled(on);
    const int kib = controlsKib();
    // Skips an unfinished number and a value already stored, so limitChanged reports only real
    // changes made on this card.
    if (kib < 0 || kib == m_item.value().toInt())
        return;
    m_store.set(m_item, kib);
    Q_EMIT limitChanged(kib);
}

void SpeedLimitSettingCard::showItem(int kib)
{
    // The switch still hears its own change, so that its knob moves.
    const QScopedValueRollback showing(m_showing, true);
    const Shown value = shown(kib > 0 ? kib : defaultKib);
    // Off keeps the number typed last, to switch on again with it.
    if (kib > 0 || m_valueEdit->text().isEmpty()) {
        m_valueEdit->setText(QString::number(value.value));
        m_unitBox->setCurrentIndex(value.unit);
    }
    m_switch->setChecked(kib > 0);
    // storeFromControls returns early while m_showing is set, so the fields are enabled or
    // disabled here.
    m_valueEdit->setEnabled(kib > 0);
    m_unitBox->setEnabled(kib > 0);
}
