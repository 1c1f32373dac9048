#pragma once

#include "kit/widgets/tool_button.h"

// A tool button without fill or border until hovered.
class TransparentToolButton : public ToolButton
{
    Q_OBJECT

public:
    explicit TransparentToolButton(QWidget *parent = nullptr);
    explicit TransparentToolButton(FluentIcon icon, QWidget *parent = nullptr);
};
