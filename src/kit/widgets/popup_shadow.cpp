/*
 * Paints the shadow as nested rings from the outermost inwards, with the panel's own area cut out
 * so that nothing darkens a translucent panel.
 */
#include "kit/widgets/popup_shadow.h"

#include "kit/fluent_colors.h"

#include <QPainter>
#include <QPainterPath>

void drawPopupShadow(QPainter *painter, const QRectF &panel, qreal radius, int margin)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const QColor ambient = FluentColors::color(FluentColor::ShadowAmbient);
    const QColor key = FluentColors::color(FluentColor::ShadowKey);
    QPainterPath inside;
    inside.addRoundedRect(panel, radius, radius);
    // Rings of falling alpha approximate a Gaussian blur without a pixmap pass.
    for (int i = margin; i >= 1; --i) {
        // With a margin of 10, t is 0 at the outermost ring, 0.5 at i = 5 and 0.9 at i = 1. The
        // rings overlap, so the shadow also builds up towards the panel.
        const qreal t = 1.0 - qreal(i) / margin;
        QColor a = ambient;
        a.setAlphaF(ambient.alphaF() * t * t * 0.35);
        QColor k = key;
        k.setAlphaF(key.alphaF() * t * t * 0.25);
        // Shifts the key layer down by at most a third of the margin: for 12, by 4 px from i = 8
        // outwards and 2 px at i = 4.
        const qreal keyOffset = qMin<qreal>(i * 0.5, margin / 3.0);
        QPainterPath ring;
        ring.addRoundedRect(panel.adjusted(-i, -i, i, i), radius + i, radius + i);
        QPainterPath keyRing;
        keyRing.addRoundedRect(panel.adjusted(-i * 0.7, -i * 0.3 + keyOffset, i * 0.7, i * 0.7 + keyOffset),
                               radius + i * 0.5, radius + i * 0.5);
        painter->fillPath(ring.subtracted(inside), a);
        painter->fillPath(keyRing.subtracted(inside), k);
    }
    painter->restore();
}
