#pragma once

#include "kit/widgets/fluent_label.h"

// A section or dialog title: 20 px semibold.
class SubtitleLabel : public FluentLabel
{
    Q_OBJECT

public:
    explicit SubtitleLabel(QWidget *parent = nullptr);
    explicit SubtitleLabel(const QString &text, QWidget *parent = nullptr);
};
