#pragma once

#include "kit/widgets/fluent_label.h"

// A page title: 28 px semibold.
class TitleLabel : public FluentLabel
{
    Q_OBJECT

public:
    explicit TitleLabel(QWidget *parent = nullptr);
    explicit TitleLabel(const QString &text, QWidget *parent = nullptr);
};
