#pragma once

#include "kit/widgets/fluent_label.h"

// Small text for metadata: 12 px regular.
class CaptionLabel : public FluentLabel
{
    Q_OBJECT

public:
    explicit CaptionLabel(QWidget *parent = nullptr);
    explicit CaptionLabel(const QString &text, QWidget *parent = nullptr);
};
