/*
 * Declares a label that adds only its constructors to FluentLabel, with or without initial text.
 */
#pragma once

#include "kit/widgets/fluent_label.h"

// Emphasised body text: 14 px semibold.
class StrongBodyLabel : public FluentLabel
{
    Q_OBJECT

public:
    explicit StrongBodyLabel(QWidget *parent = nullptr);
    explicit StrongBodyLabel(const QString &text, QWidget *parent = nullptr);
};
