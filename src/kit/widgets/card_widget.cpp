/*
 * Paints a rounded card that can act as a button. Mouse and key handlers turn a left click,
 * Return, Enter or Space into clicked() while clicking is enabled, and the pressed flag they share
 * with painting selects the fill. Hover is read from underMouse() at paint time, so entering and
 * leaving only need to ask for a repaint.
 */
#include "kit/widgets/card_widget.h"

#include "kit/fluent_colors.h"
#include "kit/style/fluent_painting.h"
#include "kit/style_sheet_manager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CardWidget::CardWidget(QWidget *parent) : QFrame(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    StyleSheetManager::repaintOnStyleChange(this);
}

void CardWidget::setClickEnabled(bool on)
{
    m_clickEnabled = on;
    // A card that can't be clicked also leaves the Tab order.
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void CardWidget::setBorderRadius(int radius)
{
    m_radius = radius;
    update();
}

void CardWidget::paintEvent(QPaintEvent *)
{
    using C = FluentColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed is tested before hover, because a pressed card is normally under the mouse too.
    C fill = C::CardBackgroundFillColorDefault;
    if (m_clickEnabled && isEnabled()) {
        if (m_pressed)
            fill = C::ControlFillColorTertiary;
        else if (underMouse())
            fill = C::ControlFillColorSecondary;
    }
    painter.setPen(QPen(FluentColors::color(C::CardStrokeColorDefault), 1));
    painter.setBrush(FluentColors::color(fill));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    if (m_clickEnabled && hasKeyboardFocus(this))
        drawFocusRing(&painter, QRectF(rect()), m_radius + 1);
}

void CardWidget::mousePressEvent(QMouseEvent *event)
{
    QFrame::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void CardWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Only a release that ends a press recorded here counts.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    // Dragging off the card before releasing cancels the click.
    if (m_clickEnabled && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void CardWidget::keyPressEvent(QKeyEvent *event)
{
    if (m_clickEnabled
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT clicked();
        // Skipping the base handler keeps the key from travelling on to the parent.
        return;
    }
    QFrame::keyPressEvent(event);
}

void CardWidget::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    update();
}

void CardWidget::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    // Forgetting the press here means a release after leaving no longer clicks.
    m_pressed = false;
    update();
}

void CardWidget::focusInEvent(QFocusEvent *event)
{
    rememberFocusReason(this, event);
    QFrame::focusInEvent(event);
}
