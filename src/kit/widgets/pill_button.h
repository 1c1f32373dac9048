#pragma once

#include "kit/widgets/push_button.h"

// A checkable, fully rounded button: standard when off, accent-filled when on.
class PillButton : public PushButton
{
    Q_OBJECT

public:
    explicit PillButton(QWidget *parent = nullptr);
    explicit PillButton(const QString &text, QWidget *parent = nullptr);
    PillButton(FluentIcon icon, const QString &text, QWidget *parent = nullptr);

protected:
    qreal cornerRadius() const override { return height() / 2.0; }

private:
    void init();
    void onToggled(bool checked);
};
