/*
 * Draws an icon to the left of a label's text, in the space kept free by the left margin.
 */
#include "app/components/icon_label.h"

#include "kit/fluent_colors.h"

#include <QPainter>

IconBodyLabel::IconBodyLabel(const QString &text, FluentIcon icon, QWidget *parent)
    : BodyLabel(text, parent), m_icon(icon)
{
    // The text starts after the icon's square.
    setContentsMargins(24, 0, 0, 0);
}

void IconBodyLabel::setIcon(FluentIcon icon)
{
    m_icon = icon;
    update();
}

void IconBodyLabel::paintEvent(QPaintEvent *event)
{
    BodyLabel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Centres the icon vertically: a label 30 high with an icon 16 high gives y = 7.
    const int y = (height() - m_iconSize.height()) / 2;
    // Chosen on each paint, so the icon follows the enabled state.
    const QColor color = FluentColors::color(isEnabled() ? FluentColor::TextFillColorPrimary
                                                         : FluentColor::TextFillColorDisabled);
    drawFluentIcon(&painter, m_icon, QRectF(QPointF(4, y), QSizeF(m_iconSize)), color);
}
