/*
 * Paints the shapes that the controls share, such as raised panels, focus rings and progress bars,
 * and picks theme colours from a control's state. Theme colours are looked up on each call, so a
 * repaint is enough to follow a theme change. drawButtonPanel() builds on drawElevatedRect() and
 * accentFillColor(). For the focus ring, rememberFocusReason() stores its verdict as a property of
 * the widget and hasKeyboardFocus() reads it back, so the first has to run on a focus event before
 * the second can return true.
 */
#include "kit/style/fluent_painting.h"

#include "kit/fluent_colors.h"
#include "kit/theme_manager.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

void drawElevatedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
                      const QColor &edgeColor, bool topEdge)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF outer = rect;
    QPainterPath outerPath;
    outerPath.addRoundedRect(outer, radius, radius);
    // The fill stays 1 px inside, so a translucent border blends with what lies behind the control
    // and not with the fill. The inner radius is 1 less to keep the corners concentric (4 becomes
    // 3), and qMax stops it at 0 for square corners.
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    QPainterPath innerPath;
    innerPath.addRoundedRect(inner, qMax<qreal>(0, radius - 1), qMax<qreal>(0, radius - 1));

    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawPath(innerPath);

    // The ring between the outer and inner outline, in the border colour,
    // with the elevation edge replacing one side's last pixel row.
    const QPainterPath ring = outerPath.subtracted(innerPath);
    // An invalid edge colour asks for a plain border; for an edge equal to the border one path is
    // enough.
    if (!edgeColor.isValid() || edgeColor == border) {
        painter->setBrush(border);
        painter->drawPath(ring);
    } else {
        // Edge row of the elevation side is drawn in its own colour, the rest of the ring in border.
        const QRectF edge = topEdge ? QRectF(outer.left(), outer.top(), outer.width(), 1.0)
                                    : QRectF(outer.left(), outer.bottom() - 1.0, outer.width(), 1.0);
        QPainterPath edgePath;
        edgePath.addRect(edge);
        painter->setBrush(border);
        // The ring is cut into two parts that do not overlap, so a translucent colour is not laid
        // over another. For a 100x32 rect at the origin with the edge at the bottom, the strip
        // covers y from 31 to 32.
        painter->drawPath(ring.subtracted(edgePath));
        painter->setBrush(edgeColor);
        painter->drawPath(ring.intersected(edgePath));
    }
    painter->restore();
}

void drawFocusRing(QPainter *painter, const QRectF &rect, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    // The 2 px pen runs 1 px inside the rect and covers the outermost 2 px. The 1 px pen below
    // runs 2.5 px inside and covers the third, so the two strokes touch without overlapping and
    // stay within the rect.
    painter->setPen(QPen(FluentColors::color(FluentColor::FocusStrokeColorOuter), 2));
    painter->drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter->setPen(QPen(FluentColors::color(FluentColor::FocusStrokeColorInner), 1));
    painter->drawRoundedRect(rect.adjusted(2.5, 2.5, -2.5, -2.5), qMax<qreal>(0, radius - 2),
                             qMax<qreal>(0, radius - 2));
    painter->restore();
}

namespace {

// Whether the user's last press was a key rather than a mouse button or a touch.
// Qt hands the focus on with the Tab reason also when a clicked button hides or a
// dialog closes; only a user at the keyboard wants to see where it went.
class InputModality : public QObject
{
public:
    static bool keyboardLast()
    {
        // Created once, on the first call, which has to come after the application object exists:
        // the tracker is its child and filters its events.
        static InputModality *modality = [] {
            auto *tracker = new InputModality(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(tracker);
            return tracker;
        }();
        return modality->m_keyboard;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            // Any key counts, not just Tab.
            m_keyboard = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            m_keyboard = false;
            break;
        default:
            break;
        }
        // The filter only watches; the base class returns false, so the event goes on to its
        // receiver.
        return QObject::eventFilter(watched, event);
    }

private:
    using QObject::QObject;

    bool m_keyboard = false;
};

} // namespace

bool hasKeyboardFocus(const QWidget *widget)
{
    // Both tests are needed, as the property can outlive the focus. A widget without the property
    // counts as not focused by key.
    return widget->hasFocus() && widget->property("kitKeyboardFocus").toBool();
}

void rememberFocusReason(QWidget *widget, const QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    const bool byKey = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                       || reason == Qt::ShortcutFocusReason;
    // Both conditions must hold. After a mouse press a Tab reason still stores false, and a focus
    // change for another reason, such as a click, replaces an earlier true.
    widget->setProperty("kitKeyboardFocus", byKey && InputModality::keyboardLast());
}

QColor accentFillColor(const ButtonState &state)
{
    using C = FluentColor;
    // The order sets the priority: disabled beats pressed, and pressed beats hover. A button held
    // down under the pointer has both flags set and gets the pressed colour.
    return FluentColors::color(!state.enabled  ? C::AccentFillColorDisabled
                               : state.pressed ? C::AccentFillColorTertiary
                               : state.hover   ? C::AccentFillColorSecondary
                                               : C::AccentFillColorDefault);
}

QColor indicatorFillColor(const ButtonState &state)
{
    using C = FluentColor;
    return FluentColors::color(!state.enabled  ? C::ControlAltFillColorDisabled
                               : state.pressed ? C::ControlAltFillColorQuarternary
                               : state.hover   ? C::ControlAltFillColorTertiary
                                               : C::ControlAltFillColorSecondary);
}

void drawButtonPanel(QPainter *painter, const QRectF &rect, qreal radius, ButtonKind kind, const ButtonState &state)
{
    using C = FluentColor;
    auto c = [](C token) { return FluentColors::color(token); };
    const bool dark = ThemeManager::instance().isDark();
    // Disabled and pressed buttons lose the elevation edge.
    const bool flat = !state.enabled || state.pressed;
    switch (kind) {
    case ButtonKind::Standard: {
        const C fill = !state.enabled  ? C::ControlFillColorDisabled
                       : state.pressed ? C::ControlFillColorTertiary
                       : state.hover   ? C::ControlFillColorSecondary
                                       : C::ControlFillColorDefault;
        const QColor border = c(C::ControlStrokeColorDefault);
        // Passing the border colour as the edge makes drawElevatedRect() draw a uniform ring.
        // Otherwise the edge lies at the top in the dark theme and at the bottom in the light one.
        drawElevatedRect(painter, rect, radius, c(fill), border, flat ? border : c(C::ControlStrokeColorSecondary),
                         dark);
        break;
    }
    case ButtonKind::Accent: {
        const QColor fill = accentFillColor(state);
        // The flat form has no ring, so the fill covers the full rect; this keeps the outer size
        // equal to that of the raised form.
        if (flat) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(rect, radius, radius);
            painter->restore();
        } else {
            drawElevatedRect(painter, rect, radius, fill, c(C::ControlStrokeColorOnAccentDefault),
                             c(C::ControlStrokeColorOnAccentSecondary));
        }
        break;
    }
    case ButtonKind::Subtle:
    case ButtonKind::Hyperlink: {
        // At rest or disabled nothing is painted, and the parent's background shows through.
        if (!state.enabled || !(state.hover || state.pressed))
            break;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(c(state.pressed ? C::SubtleFillColorTertiary : C::SubtleFillColorSecondary));
        painter->drawRoundedRect(rect, radius, radius);
        painter->restore();
        break;
    }
    }
}

QColor buttonTextColor(ButtonKind kind, const ButtonState &state)
{
    using C = FluentColor;
    switch (kind) {
    case ButtonKind::Accent:
        // Hover has no colour of its own here; the text stays primary until the button is pressed.
        return FluentColors::color(!state.enabled  ? C::TextOnAccentFillColorDisabled
                                   : state.pressed ? C::TextOnAccentFillColorSecondary
                                                   : C::TextOnAccentFillColorPrimary);
    case ButtonKind::Hyperlink:
        return FluentColors::color(!state.enabled  ? C::AccentTextFillColorDisabled
                                   : state.pressed ? C::AccentTextFillColorTertiary
                                   : state.hover   ? C::AccentTextFillColorSecondary
                                                   : C::AccentTextFillColorPrimary);
    case ButtonKind::Standard:
    case ButtonKind::Subtle:
        // Leaves the switch for the shared return below, where hover does not change the colour
        // either.
        break;
    }
    return FluentColors::color(!state.enabled  ? C::TextFillColorDisabled
                               : state.pressed ? C::TextFillColorSecondary
                                               : C::TextFillColorPrimary);
}

QColor progressIndicatorColor(ProgressState state, bool enabled)
{
    using C = FluentColor;
    // Disabled is tested first, so a disabled bar in the error state shows the disabled accent and
    // not the critical colour.
    const C token = !enabled                         ? C::AccentFillColorDisabled
                    : state == ProgressState::Error  ? C::SystemFillColorCritical
                    : state == ProgressState::Paused ? C::SystemFillColorCaution
                                                     : C::AccentFillColorDefault;
    return FluentColors::color(token);
}

// Pen and brush are changed without save() and restore(), and antialiasing is left as the caller
// set it. A caller that draws on afterwards has to set its own pen and brush.
void drawProgressBar(QPainter *painter, const QRectF &rect, qreal fraction, const QColor &indicator)
{
    const qreal cy = rect.center().y();
    painter->setPen(Qt::NoPen);
    painter->setBrush(FluentColors::color(FluentColor::ControlStrongStrokeColorDefault));
    painter->drawRoundedRect(QRectF(rect.left(), cy - 0.5, rect.width(), 1), 0.5, 0.5);
    // At zero the track stands alone; without this return the minimum width below would show a
    // dot.
    if (fraction <= 0)
        return;
    painter->setBrush(indicator);
    // The minimum of 3 equals the bar's height, which leaves room for both round ends. In a rect
    // 200 wide, 0.01 would give 2 and is raised to 3, while 1.2 is capped to the full 200.
    const qreal width = qMax<qreal>(3.0, rect.width() * qMin<qreal>(fraction, 1.0));
    painter->drawRoundedRect(QRectF(rect.left(), cy - 1.5, width, 3), 1.5, 1.5);
}

void drawBusyProgressBar(QPainter *painter, const QRectF &rect, qreal phase, const QColor &indicator)
{
    // A segment of 40 % of the width enters at the left and leaves at the right.
    const qreal segment = rect.width() * 0.4;
    // For a rect 200 wide starting at 0 the segment is 80: phase 0 puts its left side at -80,
    // phase 0.5 at 60, which is centred, and phase 1 at 200.
    const qreal left = rect.left() - segment + (rect.width() + segment) * phase;
    // Cutting the segment to the rect keeps it from painting outside the bar. At phase 0 and 1
    // nothing is left of it, and the width test below returns early.
    const QRectF bar = QRectF(left, rect.center().y() - 1.5, segment, 3).intersected(rect);
    if (bar.width() <= 0)
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(indicator);
    painter->drawRoundedRect(bar, 1.5, 1.5);
}
