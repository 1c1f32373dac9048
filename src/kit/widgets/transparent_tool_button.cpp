/*
 * Builds a ToolButton, then switches it from the Standard kind to Subtle.
 */
#include "kit/widgets/transparent_tool_button.h"

TransparentToolButton::TransparentToolButton(QWidget *parent) : ToolButton(parent)
{
    setKind(ButtonKind::Subtle);
}

TransparentToolButton::TransparentToolButton(FluentIcon icon, QWidget *parent) : ToolButton(icon, parent)
{
    setKind(ButtonKind::Subtle);
}
