#pragma once

#include "kit/widgets/tool_button.h"

// A tool button filled with the accent colour, its icon in the text-on-accent colour.
class PrimaryToolButton : public ToolButton
{
    Q_OBJECT

public:
    explicit PrimaryToolButton(QWidget *parent = nullptr);
    explicit PrimaryToolButton(FluentIcon icon, QWidget *parent = nullptr);
};
