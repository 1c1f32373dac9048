#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

// Drawing shared by the kit's self-painted widgets.

// A rounded rectangle filled with fill and framed by a 1 px border whose bottom
// edge (or top edge, when topEdge) uses edgeColor: the Fluent elevation border.
void drawElevatedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
                      const QColor &border, const QColor &edgeColor, bool topEdge = false);

// The two-stroke keyboard focus ring (2 px outer, 1 px inner) just inside rect.
void drawFocusRing(QPainter *painter, const QRectF &rect, qreal radius);

// Whether the widget got its focus from the keyboard, so it shows a focus ring.
bool hasKeyboardFocus(const QWidget *widget);
