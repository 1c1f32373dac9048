/*
 * Draws one caption button from its kind and its current state: hovered, pressed, maximised, and
 * whether the window is active. The setters and the enter and leave handlers only store a flag and
 * ask for a repaint, and paintEvent works out all colours and lines afresh. Clicks come from
 * QAbstractButton and are handled by the owner.
 */
#include "kit/window/title_bar_button.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"

#include <QPainter>
#include <QPainterPath>

TitleBarButton::TitleBarButton(Kind kind, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
{
    setFixedSize(46, 32);
    // A click on a caption button must not take the keyboard focus from the page.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    StyleSheetManager::repaintOnStyleChange(this);
}

void TitleBarButton::setMaximized(bool maximized)
{
    if (m_maximized == maximized)
        return;
    m_maximized = maximized;
    update();
}

void TitleBarButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TitleBarButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TitleBarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool down = isDown();
    QColor glyph = FluentColors::color(FluentColor::TextFillColorPrimary);
    // The order matters: the close button's red comes before the common fills, and pressed comes
    // before hovered because a pressed button is usually hovered too.
    if (m_kind == Kind::Close && (m_hovered || down)) {
        // The system's close-button red, the same in both themes.
        QColor red(0xc4, 0x2b, 0x1c);
        if (down)
            red.setAlphaF(0.9);
        painter.fillRect(rect(), red);
        glyph = Qt::white;
    } else if (down) {
        painter.fillRect(rect(), FluentColors::color(FluentColor::SubtleFillColorTertiary));
        glyph = FluentColors::color(FluentColor::TextFillColorSecondary);
    } else if (m_hovered) {
        painter.fillRect(rect(), FluentColors::color(FluentColor::SubtleFillColorSecondary));
    }
    // Hovering keeps the full glyph colour in an inactive window, so the white cross on red is not
    // dimmed.
    if (!isActiveWindow() && !m_hovered)
        glyph = FluentColors::color(FluentColor::TextFillColorTertiary);

    QPen pen(glyph, 1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Taken as QRectF, the centre of 46 x 32 is exactly (23, 16); the integer QRect would give
    // (22, 15).
    const QPointF c = QRectF(rect()).center();
    switch (m_kind) {
    case Kind::Minimize:
        // The extra half pixel puts the line at y = 16.5, in the middle of a pixel row, so that at
        // a scale of 1 it does not blur over two.
        painter.drawLine(QPointF(c.x() - 5, c.y() + 0.5), QPointF(c.x() + 5, c.y() + 0.5));
        break;
    case Kind::Maximize:
        if (m_maximized) {
            // The front square spans (18, 13) to (26, 21). The back one is an open path from (20,
            // 13) round to (26, 19), ending on the front's edges so that no line crosses it.
            // Together they fill the same 10 x 10 box as the maximise glyph.
            painter.drawRoundedRect(QRectF(c.x() - 5, c.y() - 3, 8, 8), 1.5, 1.5);
            QPainterPath back;
            back.moveTo(c.x() - 3, c.y() - 3);
            back.lineTo(c.x() - 3, c.y() - 4);
            back.quadTo(c.x() - 3, c.y() - 5, c.x() - 2, c.y() - 5);
            back.lineTo(c.x() + 4, c.y() - 5);
            back.quadTo(c.x() + 5, c.y() - 5, c.x() + 5, c.y() - 4);
            back.lineTo(c.x() + 5, c.y() + 2);
            back.quadTo(c.x() + 5, c.y() + 3, c.x() + 4, c.y() + 3);
            back.lineTo(c.x() + 3, c.y() + 3);
            painter.drawPath(back);
        } else {
            painter.drawRoundedRect(QRectF(c.x() - 5, c.y() - 5, 10, 10), 1.5, 1.5);
        }
        break;
    case Kind::Close:
        painter.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
        painter.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() - 5, c.y() + 5));
        break;
    }
}
