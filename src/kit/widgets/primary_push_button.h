#pragma once

#include "kit/widgets/push_button.h"

// A push button filled with the accent colour, for the main action of a view.
class PrimaryPushButton : public PushButton
{
    Q_OBJECT

public:
    explicit PrimaryPushButton(QWidget *parent = nullptr);
    explicit PrimaryPushButton(const QString &text, QWidget *parent = nullptr);
    PrimaryPushButton(FluentIcon icon, const QString &text, QWidget *parent = nullptr);
};
