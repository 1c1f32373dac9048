/*
 * Builds a setting card around one push button, made here from a text or handed in by a subclass,
 * and passes the button's click on as the card's own signal.
 */
#include "kit/widgets/push_setting_card.h"

#include "kit/widgets/push_button.h"

PushSettingCard::PushSettingCard(const QString &buttonText, FluentIcon icon, const QString &title,
                                 const QString &content, QWidget *parent)
    : PushSettingCard(new PushButton(buttonText), icon, title, content, parent)
{
}

PushSettingCard::PushSettingCard(PushButton *button, FluentIcon icon, const QString &title, const QString &content,
                                 QWidget *parent)
    : SettingCard(icon, title, content, parent),
      m_button(button)
{
    // A button from the text constructor has no parent until here; from now on the card deletes
    // it.
    m_button->setParent(this);
    addWidget(m_button);
    connectSignalToSlot();
}

void PushSettingCard::connectSignalToSlot()
{
    connect(m_button, &QAbstractButton::clicked, this, &PushSettingCard::clicked);
}
