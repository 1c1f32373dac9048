/*
 * Each constructor makes the button checkable and ties toggled() to setKind(), so a click and a
 * setChecked() from code both switch the colours that PushButton paints.
 */
#include "kit/widgets/pill_button.h"

PillButton::PillButton(QWidget *parent) : PushButton(parent)
{
    init();
}

PillButton::PillButton(const QString &text, QWidget *parent) : PushButton(text, parent)
{
    init();
}

PillButton::PillButton(FluentIcon icon, const QString &text, QWidget *parent) : PushButton(icon, text, parent)
{
    init();
}

void PillButton::init()
{
    setCheckable(true);
    connect(this, &QAbstractButton::toggled, this, &PillButton::onToggled);
}

void PillButton::onToggled(bool checked)
{
    setKind(checked ? ButtonKind::Accent : ButtonKind::Standard);
}
