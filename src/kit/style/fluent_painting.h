#pragma once

#include <QColor>
#include <QRectF>

class QFocusEvent;
class QPainter;
class QWidget;

enum class ButtonKind { Standard, Accent, Subtle, Hyperlink };

struct ButtonState
{
    bool enabled = true;
    bool hover = false;
    bool pressed = false;
};

// Drawing shared by the kit's self-painted widgets.

// A rounded rectangle filled with fill and framed by a 1 px border whose bottom
// edge (or top edge, when topEdge) uses edgeColor: the Fluent elevation border.
void drawElevatedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
                      const QColor &edgeColor, bool topEdge = false);

// The two-stroke keyboard focus ring (2 px outer, 1 px inner) just inside rect.
void drawFocusRing(QPainter *painter, const QRectF &rect, qreal radius);

// Whether the widget got its focus from the keyboard, so it shows a focus ring.
bool hasKeyboardFocus(const QWidget *widget);

// Call from focusInEvent: remembers whether the keyboard brought the focus.
void rememberFocusReason(QWidget *widget, const QFocusEvent *event);

// The accent fill of a control in the given state: accent buttons, checked boxes,
// radio buttons and switches, a slider's value part.
QColor accentFillColor(const ButtonState &state);
// The fill of an unchecked check box, radio button or switch track.
QColor indicatorFillColor(const ButtonState &state);

// The fill and border of a button of the given kind and state (nothing for subtle at rest).
void drawButtonPanel(QPainter *painter, const QRectF &rect, qreal radius, ButtonKind kind, const ButtonState &state);
// The text and glyph colour of a button of the given kind and state.
QColor buttonTextColor(ButtonKind kind, const ButtonState &state);

enum class ProgressState { Running, Paused, Error };

// The indicator colour of a thin progress bar in the given state (disabled wins).
QColor progressIndicatorColor(ProgressState state, bool enabled = true);
// A thin progress bar across rect: the 1 px track centred, and the 3 px indicator over
// fraction (0 to 1) of the width, never shorter than its rounded ends; no indicator at 0.
void drawProgressBar(QPainter *painter, const QRectF &rect, qreal fraction, const QColor &indicator);
// The busy form of it: no track, a segment of the indicator sliding across rect; phase
// runs from 0 to 1 over one pass.
void drawBusyProgressBar(QPainter *painter, const QRectF &rect, qreal phase, const QColor &indicator);
