/*
 * Paints a radio button by hand and leaves checking and exclusivity to QRadioButton. The helpers
 * shared in indicatorButton set it up and give its size, while the paint code reads the enabled,
 * hover and pressed states afresh each time. Circle, text and focus ring are all placed from one
 * centre point.
 */
#include "kit/widgets/radio_button.h"

#include "kit/fluent_colors.h"
#include "kit/style/fluent_painting.h"
#include "kit/style/indicator_button.h"

#include <QPainter>

namespace {
constexpr int circleSize = indicatorButton::indicatorSize;
using indicatorButton::textGap;
} // namespace

RadioButton::RadioButton(QWidget *parent) : QRadioButton(parent)
{
    init();
}

RadioButton::RadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent)
{
    init();
}

void RadioButton::init()
{
    indicatorButton::init(this);
}

QSize RadioButton::sizeHint() const
{
    return indicatorButton::sizeHint(this);
}

bool RadioButton::hitButton(const QPoint &pos) const
{
    // The whole widget takes clicks, including space beside the text that the style's own click
    // area may leave out.
    return rect().contains(pos);
}

void RadioButton::paintEvent(QPaintEvent *)
{
    using C = FluentColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool hover = underMouse();
    const bool pressed = isDown();
    const ButtonState state{enabled, hover, pressed};
    // The 3 px inset leaves room for the focus ring: radius r + 2 plus half its 2 px pen ends at x
    // = 0.
    const QPointF c(3 + circleSize / 2.0, height() / 2.0);
    const qreal r = circleSize / 2.0;

    if (!isChecked()) {
        painter.setPen(QPen(FluentColors::color(enabled ? C::ControlStrongStrokeColorDefault
                                                        : C::ControlStrongStrokeColorDisabled),
                            1));
        painter.setBrush(indicatorFillColor(state));
        // The pen straddles the outline, so half a pixel less radius gives the ring the same outer
        // size as the checked disc.
        painter.drawEllipse(c, r - 0.5, r - 0.5);
        if (pressed) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(FluentColors::color(C::TextFillColorSecondary));
            painter.drawEllipse(c, 5, 5);
        }
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentFillColor(state));
        painter.drawEllipse(c, r, r);
        // Disabled wins over pressed and pressed over hover, so a button held down under the
        // pointer gets 3, not 5.
        const qreal dot = !enabled ? 4 : pressed ? 3 : hover ? 5 : 4;
        painter.setPen(QPen(FluentColors::color(C::ControlStrokeColorOnAccentDefault), 1));
        painter.setBrush(FluentColors::color(C::TextOnAccentFillColorPrimary));
        painter.drawEllipse(c, dot, dot);
    }

    if (!text().isEmpty()) {
        painter.setPen(FluentColors::color(enabled ? C::TextFillColorPrimary : C::TextFillColorDisabled));
        painter.setFont(font());
        const qreal x = c.x() + r + textGap;
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    if (hasKeyboardFocus(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(FluentColors::color(C::FocusStrokeColorOuter), 2));
        painter.drawEllipse(c, r + 2, r + 2);
    }
}

void RadioButton::focusInEvent(QFocusEvent *event)
{
    rememberFocusReason(this, event);
    QRadioButton::focusInEvent(event);
}
