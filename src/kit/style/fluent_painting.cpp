#include "kit/style/fluent_painting.h"

#include "kit/fluent_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

void drawElevatedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
                      const QColor &border, const QColor &edgeColor, bool topEdge)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF outer = rect;
    QPainterPath outerPath;
    outerPath.addRoundedRect(outer, radius, radius);
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    QPainterPath innerPath;
    innerPath.addRoundedRect(inner, qMax<qreal>(0, radius - 1), qMax<qreal>(0, radius - 1));

    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawPath(innerPath);

    // The ring between the outer and inner outline, in the border colour,
    // with the elevation edge replacing one side's last pixel row.
    const QPainterPath ring = outerPath.subtracted(innerPath);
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
    painter->setPen(QPen(FluentColors::color(FluentColor::FocusStrokeColorOuter), 2));
    painter->drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter->setPen(QPen(FluentColors::color(FluentColor::FocusStrokeColorInner), 1));
    painter->drawRoundedRect(rect.adjusted(2.5, 2.5, -2.5, -2.5), qMax<qreal>(0, radius - 2),
                             qMax<qreal>(0, radius - 2));
    painter->restore();
}

bool hasKeyboardFocus(const QWidget *widget)
{
    return widget->hasFocus() && widget->property("kitKeyboardFocus").toBool();
}
