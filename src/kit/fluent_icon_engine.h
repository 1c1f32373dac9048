/*
 * Declares an icon engine that stores just the icon and its choice of colour and leaves rendering
 * to each request.
 */
#pragma once

#include "kit/fluent_color.h"
#include "kit/fluent_icon.h"

#include <QColor>
#include <QIconEngine>

// Renders a FluentIcon from its SVG at the asked size, recoloured at paint time.
class FluentIconEngine : public QIconEngine
{
public:
    FluentIconEngine(FluentIcon icon, FluentColor token);
    FluentIconEngine(FluentIcon icon, const QColor &fixedColor);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;

    FluentIcon icon() const { return m_icon; }

private:
    QColor colorFor(QIcon::Mode mode) const;

    FluentIcon m_icon;
    // FluentColor::Count is a placeholder for engines made with a fixed colour.
    FluentColor m_token;
    // Stays invalid in engines made with a token; colorFor() and clone() test its validity to tell
    // the two kinds apart.
    QColor m_fixed;
};
