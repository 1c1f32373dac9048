#pragma once

#include "kit/fluent_icon.h"
#include "kit/widgets/body_label.h"

#include <QSize>

// Body text with a small leading icon of the kit's set, drawn in the theme's text colour.
// One line; text wider than the label ends in an ellipsis, unless it is made selectable.
class IconBodyLabel : public BodyLabel
{
    Q_OBJECT

public:
    IconBodyLabel(const QString &text, FluentIcon icon, QWidget *parent = nullptr);

    FluentIcon icon() const { return m_icon; }
    void setIcon(FluentIcon icon);
    QSize iconSize() const { return m_iconSize; }
    // The text as drawn at the current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FluentIcon m_icon;
    QSize m_iconSize{16, 16};
};
