/*
 * Creates an accent button without a parent and hands it, with the card's other arguments, to the
 * PushSettingCard constructor.
 */
#include "kit/widgets/primary_push_setting_card.h"

#include "kit/widgets/primary_push_button.h"

PrimaryPushSettingCard::PrimaryPushSettingCard(const QString &buttonText, FluentIcon icon, const QString &title,
                                               const QString &content, QWidget *parent)
    : PushSettingCard(new PrimaryPushButton(buttonText), icon, title, content, parent)
{
}
