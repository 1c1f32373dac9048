/*
 * Paints a background layer in two passes over the same outline: a closed path for the fill, then
 * an open one for the stroke.
 */
#include "kit/window/navigation_content_layer.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"

#include <QPainter>
#include <QPainterPath>

NavigationContentLayer::NavigationContentLayer(QWidget *parent) : QWidget(parent)
{
    StyleSheetManager::repaintOnStyleChange(this);
}

void NavigationContentLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = 8;
    // The half pixel centres the 1 px pen on the first pixel row and column, so the line stays
    // sharp. The right and bottom sides lie 1 px outside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, 1, 1);
    QPainterPath path;
    path.moveTo(area.left(), area.bottom());
    path.lineTo(area.left(), area.top() + r);
    // Turns clockwise from the arc's left point (180 degrees) to its top.
    path.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(area.right(), area.top());
    path.lineTo(area.right(), area.bottom());
    path.closeSubpath();
    painter.fillPath(path, FluentColors::color(FluentColor::LayerFillColorDefault));

    QPainterPath edge;
    edge.moveTo(area.left(), area.bottom());
    edge.lineTo(area.left(), area.top() + r);
    edge.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
    edge.lineTo(area.right(), area.top());
    painter.setPen(QPen(FluentColors::color(FluentColor::CardStrokeColorDefault), 1));
    painter.drawPath(edge);
}
