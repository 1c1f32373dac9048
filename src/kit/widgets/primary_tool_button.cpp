/*
 * Each constructor passes its arguments on to ToolButton, then sets the accent kind.
 */
#include "kit/widgets/primary_tool_button.h"

PrimaryToolButton::PrimaryToolButton(QWidget *parent) : ToolButton(parent)
{
    setKind(ButtonKind::Accent);
}

PrimaryToolButton::PrimaryToolButton(FluentIcon icon, QWidget *parent) : ToolButton(icon, parent)
{
    setKind(ButtonKind::Accent);
}
