#pragma once

#include "kit/widgets/setting_card.h"

class ComboBox;
class ConfigStore;
class LineEdit;
class RangeConfigItem;
class SwitchButton;

// The limit on the total download rate: off, or a value in KB/s or MB/s. Stored at every
// change in the item, in KiB/s, 0 when off; the engine applies it to running tasks at once.
class SpeedLimitSettingCard : public SettingCard
{
    Q_OBJECT

public:
    SpeedLimitSettingCard(ConfigStore &store, RangeConfigItem &item, QWidget *parent = nullptr);

    SwitchButton *switchButton() const { return m_switch; }
    LineEdit *valueEdit() const { return m_valueEdit; }
    // "KB/s" (index 0) or "MB/s" (index 1).
    ComboBox *unitBox() const { return m_unitBox; }

    // A stored limit as shown: whole MB/s when it is a multiple of 1024 KiB/s, else KB/s.
    struct Shown
    {
        int value = 0;
        int unit = 0; // 0: KB/s, 1: MB/s
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    static Shown shown(int kib);
    // What a value in a unit stores, within 1 and max KiB/s.
    static int stored(qint64 value, int unit, int max);

Q_SIGNALS:
    // The stored limit in KiB/s, 0 when off.
    void limitChanged(int kib);

private:
    void connectSignalToSlot();
    void storeFromControls();
    // What the controls say, in KiB/s: 0 when off, -1 while the number is not one.
    int controlsKib() const;
    void showItem(int kib);

    ConfigStore &m_store;
    RangeConfigItem &m_item;
    LineEdit *m_valueEdit;
    ComboBox *m_unitBox;
    SwitchButton *m_switch;
    // The controls are being set from the item: nothing to store.
    bool m_showing = false;
};
