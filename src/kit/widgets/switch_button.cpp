/*
 * Draws an on/off switch with a sliding knob on top of QAbstractButton, which holds the checked
 * state. Each toggle, by mouse, key or code, reaches onToggled, which moves m_knob towards 0 (off)
 * or 1 (on), animated or at once, and then emits checkedChanged. Painting takes the track and text
 * from the checked state but the knob's place and colour from m_knob, so the two can differ while
 * the animation runs.
 */
#include "kit/widgets/switch_button.h"

#include "kit/fluent_colors.h"
#include "kit/fluent_font.h"
#include "kit/style/fluent_painting.h"
#include "kit/style_sheet_manager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {
constexpr int trackWidth = 40;
constexpr int trackHeight = 20;
constexpr int textGap = 10;
} // namespace

SwitchButton::SwitchButton(QWidget *parent)
    : QAbstractButton(parent),
      m_offText(u"关"_s),
      m_onText(u"开"_s),
      m_knobAnimation(new QVariantAnimation(this))
{
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFont(FluentFont::font(FluentFont::Style::Body));
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Starts fast and settles slowly: the control points (0, 0) and (0, 1) pull the curve up
    // early, before it ends at (1, 1).
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0, 1), QPointF(1, 1));
    m_knobAnimation->setEasingCurve(curve);
    m_knobAnimation->setDuration(167);
    StyleSheetManager::repaintOnStyleChange(this);
    connectSignalToSlot();
}

void SwitchButton::connectSignalToSlot()
{
    connect(this, &QAbstractButton::toggled, this, &SwitchButton::onToggled);
    connect(m_knobAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_knob = value.toReal();
        update();
    });
}

void SwitchButton::onToggled(bool checked)
{
    // Stopped first, so that frames of an earlier run cannot overwrite the new target.
    m_knobAnimation->stop();
    const qreal target = checked ? 1.0 : 0.0;
    // A hidden switch, or a style that reports no animation time, jumps straight to the end state.
    if (isVisible() && style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0) {
        // Starting from the current place lets a toggle in mid-travel turn back without a jump.
        m_knobAnimation->setStartValue(m_knob);
        m_knobAnimation->setEndValue(target);
        m_knobAnimation->start();
    } else {
        m_knob = target;
    }
    update();
    // Sent at once, without waiting for the knob to arrive.
    Q_EMIT checkedChanged(checked);
}

void SwitchButton::setOffText(const QString &text)
{
    m_offText = text;
    // The size hint depends on both texts, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void SwitchButton::setOnText(const QString &text)
{
    m_onText = text;
    updateGeometry();
    update();
}

QSize SwitchButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Measures the wider of the two texts, so toggling never changes the width the switch asks
    // for.
    const int textWidth = qMax(fm.horizontalAdvance(m_offText), fm.horizontalAdvance(m_onText));
    // The extra 6 px are 3 on each side of the track for the focus ring. A 14 px text gives 40 + 6
    // + 10 + 14 = 70; with both texts empty the gap goes too.
    return {trackWidth + 6 + (textWidth > 0 ? textGap + textWidth : 0), 32};
}

bool SwitchButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    using C = FluentColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    const bool hover = underMouse();
    const bool pressed = isDown();
    const ButtonState state{enabled, hover, pressed};
    const QRectF track(3, (height() - trackHeight) / 2.0, trackWidth, trackHeight);

    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentFillColor(state));
    } else {
        painter.setPen(QPen(FluentColors::color(enabled ? C::ControlStrongStrokeColorDefault
                                                        : C::ControlStrongStrokeColorDisabled),
                            1));
        painter.setBrush(indicatorFillColor(state));
    }
    // Half a pixel inwards keeps the 1 px border of the off state within the track's bounds.
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), trackHeight / 2.0 - 0.5, trackHeight / 2.0 - 0.5);

    // Knob: 12 at rest, 14 hovered, 17 x 14 pressed; travels 20 px.
    const qreal knobH = !enabled ? 12 : (pressed || hover) ? 14 : 12;
    const qreal knobW = enabled && pressed ? 17 : knobH;
    const qreal travel = trackWidth - 20;
    // The centre runs from 3 + 10 = 13 when off to 33 when on.
    const qreal cx = track.left() + 10 + travel * m_knob;
    const qreal cy = track.center().y();
    // Pressed while off, the 17 px knob would start at 13 - 8.5 = 4.5; the limit below moves it to
    // 7.
    QRectF knob(cx - knobW / 2, cy - knobH / 2, knobW, knobH);
    // Keep a stretched knob inside the track.
    if (knob.left() < track.left() + 4)
        knob.moveLeft(track.left() + 4);
    // The same at the other end: pressed while on, the right edge goes from 41.5 back to 39.
    if (knob.right() > track.right() - 4)
        knob.moveRight(track.right() - 4);
    painter.setPen(Qt::NoPen);
    // The knob changes colour halfway through its travel, whereas the track changes as soon as the
    // state does.
    const bool knobOnAccent = m_knob > 0.5;
    painter.setBrush(FluentColors::color(
        knobOnAccent ? (enabled ? C::TextOnAccentFillColorPrimary : C::TextOnAccentFillColorDisabled)
                     : (enabled ? C::TextFillColorSecondary : C::TextFillColorDisabled)));
    painter.drawRoundedRect(knob, knobH / 2, knobH / 2);

    const QString text = on ? m_onText : m_offText;
    if (!text.isEmpty()) {
        painter.setPen(FluentColors::color(enabled ? C::TextFillColorPrimary : C::TextFillColorDisabled));
        painter.setFont(font());
        painter.drawText(QRectF(track.right() + textGap, 0, width() - track.right() - textGap, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    if (hasKeyboardFocus(this))
        drawFocusRing(&painter, track.adjusted(-3, -3, 3, 3), trackHeight / 2.0 + 3);
}

void SwitchButton::focusInEvent(QFocusEvent *event)
{
    rememberFocusReason(this, event);
    QAbstractButton::focusInEvent(event);
}

void SwitchButton::keyPressEvent(QKeyEvent *event)
{
    // QAbstractButton handles Space itself; Return and the keypad's Enter are added here and go no
    // further.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
