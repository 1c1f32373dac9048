/*
 * Draws one icon in a colour that is resolved at the moment of painting, either straight into a
 * painter or as a cached pixmap. Both routes take the colour from colorFor() and leave the drawing
 * to drawFluentIcon(). Since the theme colour is looked up per request, the engine needs no notice
 * of a theme change.
 */
#include "kit/fluent_icon_engine.h"

#include "kit/fluent_colors.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

FluentIconEngine::FluentIconEngine(FluentIcon icon, FluentColor token) : m_icon(icon), m_token(token)
{
}

FluentIconEngine::FluentIconEngine(FluentIcon icon, const QColor &fixedColor)
    : m_icon(icon),
      m_token(FluentColor::Count),
      m_fixed(fixedColor)
{
}

// Disabled is tested first, so even a fixed colour gives way to the theme's disabled colour.
QColor FluentIconEngine::colorFor(QIcon::Mode mode) const
{
    if (mode == QIcon::Disabled)
        return FluentColors::color(m_token == FluentColor::TextOnAccentFillColorPrimary
                                       ? FluentColor::TextOnAccentFillColorDisabled
                                       : FluentColor::TextFillColorDisabled);
    if (m_fixed.isValid())
        return m_fixed;
    return FluentColors::color(m_token);
}

void FluentIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    drawFluentIcon(painter, m_icon, rect, colorFor(mode));
}

QPixmap FluentIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap FluentIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    const QColor color = colorFor(mode);
    const QSize device = size * scale;
    // The key holds the resolved colour, so a theme change leads to a new entry instead of a stale
    // one. It uses device pixels: 20x20 at scale 1.5 and 30x30 at scale 1.0 share one entry.
    const QString cacheKey = u"fluent-icon-"_s + QString::number(int(m_icon)) + u'-' + QString::number(color.rgba(), 16)
                             + u'-' + QString::number(device.width()) + u'x' + QString::number(device.height());
    QPixmap pm;
    if (!QPixmapCache::find(cacheKey, &pm)) {
        pm = QPixmap(device);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        drawFluentIcon(&p, m_icon, QRectF(QPointF(0, 0), QSizeF(device)), color);
        p.end();
        QPixmapCache::insert(cacheKey, pm);
    }
    // The ratio is set after the lookup because entries are shared between scales and are stored
    // without one.
    pm.setDevicePixelRatio(scale);
    return pm;
}

QSize FluentIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    return size;
}

QIconEngine *FluentIconEngine::clone() const
{
    return m_fixed.isValid() ? new FluentIconEngine(m_icon, m_fixed) : new FluentIconEngine(m_icon, m_token);
}

QString FluentIconEngine::key() const
{
    return u"FluentIconEngine"_s;
}
