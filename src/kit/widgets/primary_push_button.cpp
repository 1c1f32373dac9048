/*
 * Each constructor only sets the accent kind; PushButton reads it when painting and does the
 * sizing and key handling as well.
 */
#include "kit/widgets/primary_push_button.h"

PrimaryPushButton::PrimaryPushButton(QWidget *parent) : PushButton(parent)
{
    setKind(ButtonKind::Accent);
}

PrimaryPushButton::PrimaryPushButton(const QString &text, QWidget *parent) : PushButton(text, parent)
{
    setKind(ButtonKind::Accent);
}

PrimaryPushButton::PrimaryPushButton(FluentIcon icon, const QString &text, QWidget *parent)
    : PushButton(icon, text, parent)
{
    setKind(ButtonKind::Accent);
}
