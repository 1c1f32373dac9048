/*
 * Draws a one-line label whose icon sits in the left content margin. The constructor reserves that
 * margin, and the text is measured and elided within what remains of the width. Painting is done
 * here from icon to text, except for selectable text, which is handed to the base label.
 */
#include "gui/cards/icon_label.h"

#include "kit/fluent_colors.h"

#include <QPainter>

using namespace Qt::StringLiterals;

IconBodyLabel::IconBodyLabel(const QString &text, FluentIcon icon, QWidget *parent)
    : BodyLabel(text, parent),
      m_icon(icon)
{
    // The text starts after the icon's square.
    setContentsMargins(24, 0, 0, 0);
}

void IconBodyLabel::setIcon(FluentIcon icon)
{
    m_icon = icon;
    update();
}

QString IconBodyLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize IconBodyLabel::minimumSizeHint() const
{
    // The icon and an ellipsis: the text never widens the card.
    const QMargins m = contentsMargins();
    return {m.left() + fontMetrics().horizontalAdvance(u"…"_s) + m.right(), BodyLabel::minimumSizeHint().height()};
}

void IconBodyLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QColor color = FluentColors::color(isEnabled() ? colorToken() : FluentColor::TextFillColorDisabled);
    // Centres the icon: in a label 19 px high, a 16 px icon starts at y = 1.
    const int y = (height() - m_iconSize.height()) / 2;
    drawFluentIcon(&painter, m_icon, QRectF(QPointF(4, y), QSizeF(m_iconSize)), color);
    if (textInteractionFlags() & Qt::TextSelectableByMouse) {
        // Selectable text is the label's own, which draws the selection.
        painter.end();
        // A widget takes one active painter at a time, so the one above must have ended before the
        // base class paints.
        BodyLabel::paintEvent(event);
        return;
    }
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
