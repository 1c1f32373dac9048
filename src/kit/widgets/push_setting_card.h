#pragma once

#include "kit/widgets/setting_card.h"

class PushButton;

// A setting card with a push button at its right; clicked() reports the button's click.
class PushSettingCard : public SettingCard
{
    Q_OBJECT

public:
    PushSettingCard(const QString &buttonText, FluentIcon icon, const QString &title, const QString &content = {},
                    QWidget *parent = nullptr);

    PushButton *button() const { return m_button; }

Q_SIGNALS:
    void clicked();

protected:
    // For cards with another kind of button; the card takes ownership.
    PushSettingCard(PushButton *button, FluentIcon icon, const QString &title, const QString &content, QWidget *parent);

private:
    void connectSignalToSlot();

    PushButton *m_button;
};
