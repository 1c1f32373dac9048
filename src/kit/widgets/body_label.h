/*
 * A FluentLabel with its style fixed to Body, created with or without text.
 */
#pragma once

#include "kit/widgets/fluent_label.h"

// Body text: 14 px regular.
class BodyLabel : public FluentLabel
{
    Q_OBJECT

public:
    explicit BodyLabel(QWidget *parent = nullptr);
    explicit BodyLabel(const QString &text, QWidget *parent = nullptr);
};
