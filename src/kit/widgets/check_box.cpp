/*
 * Paints a check box by hand on top of QCheckBox, which still keeps the state, text and clicks.
 * Both constructors go through init, and sizing comes from the shared indicatorButton helpers. On
 * each paint the widget's enabled, hover and pressed flags pick the colours, while checkState
 * picks the shape. focusInEvent notes why focus came before the base class handles it, and the
 * paint code then asks hasKeyboardFocus whether to draw the ring.
 */
#include "kit/widgets/check_box.h"

#include "kit/fluent_colors.h"
#include "kit/style/fluent_painting.h"
#include "kit/style/indicator_button.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int boxSize = indicatorButton::indicatorSize;
using indicatorButton::textGap;
} // namespace

CheckBox::CheckBox(QWidget *parent) : QCheckBox(parent)
{
    init();
}

CheckBox::CheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    init();
}

void CheckBox::init()
{
    indicatorButton::init(this);
}

QSize CheckBox::sizeHint() const
{
    return indicatorButton::sizeHint(this);
}

// The whole widget takes clicks, gaps and text included, so the clickable area does not depend on
// where a style would place its own indicator.
bool CheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void CheckBox::paintEvent(QPaintEvent *)
{
    using C = FluentColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool hover = underMouse();
    const bool pressed = isDown();
    const ButtonState look{enabled, hover, pressed};
    const Qt::CheckState state = checkState();
    // The 3 px on the left leave room for the focus ring, which is drawn 3 px outside the box and
    // so starts at x = 0.
    const QRectF box(3, (height() - boxSize) / 2.0, boxSize, boxSize);

    if (state == Qt::Unchecked) {
        painter.setPen(QPen(FluentColors::color(enabled && !pressed ? C::ControlStrongStrokeColorDefault
                                                                    : C::ControlStrongStrokeColorDisabled),
                            1));
        painter.setBrush(indicatorFillColor(look));
        // A 1 px pen straddles its path, so the path is inset by half a pixel to stay sharp;
        // radius 3.5 plus that half gives the same outer corner of 4 as the filled box.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentFillColor(look));
        painter.drawRoundedRect(box, 4, 4);
        QPen glyph(FluentColors::color(
                       enabled ? (pressed ? C::TextOnAccentFillColorSecondary : C::TextOnAccentFillColorPrimary)
                               : C::TextOnAccentFillColorDisabled),
                   1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(glyph);
        painter.setBrush(Qt::NoBrush);
        const QPointF o = box.topLeft();
        if (state == Qt::Checked) {
            QPainterPath tick;
            tick.moveTo(o + QPointF(5.5, 10.2));
            tick.lineTo(o + QPointF(8.6, 13.3));
            tick.lineTo(o + QPointF(14.6, 7.0));
            painter.drawPath(tick);
        } else {
            painter.drawLine(o + QPointF(6, 10), o + QPointF(14, 10));
        }
    }

    if (!text().isEmpty()) {
        painter.setPen(FluentColors::color(enabled ? C::TextFillColorPrimary : C::TextFillColorDisabled));
        painter.setFont(font());
        painter.drawText(QRectF(box.right() + textGap, 0, width() - box.right() - textGap, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    if (hasKeyboardFocus(this))
        drawFocusRing(&painter, box.adjusted(-3, -3, 3, 3), 7);
}

void CheckBox::focusInEvent(QFocusEvent *event)
{
    rememberFocusReason(this, event);
    QCheckBox::focusInEvent(event);
}
