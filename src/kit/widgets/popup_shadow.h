#pragma once

#include <QRectF>

class QPainter;

// A soft two-layer shadow (ambient all round, key below) around a rounded
// panel, fading out within margin pixels. For pop-ups drawn in a translucent window.
void drawPopupShadow(QPainter *painter, const QRectF &panel, qreal radius, int margin);
