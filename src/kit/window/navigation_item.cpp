/*
 * Draws one navigation entry and turns mouse and key input into button clicks. Compact form,
 * selection and hover are flags that their setters or events change, followed by a repaint in
 * which paintEvent() derives all colours from them. The item does not select itself on a click;
 * its owner calls setSelected().
 */
#include "kit/window/navigation_item.h"

#include "kit/fluent_colors.h"
#include "kit/fluent_font.h"
#include "kit/style/fluent_painting.h"
#include "kit/style_sheet_manager.h"

#include <QKeyEvent>
#include <QPainter>

NavigationItem::NavigationItem(const QString &routeKey, FluentIcon icon, const QString &text, bool selectable,
                               QWidget *parent)
    : QAbstractButton(parent),
      m_routeKey(routeKey),
      m_icon(icon),
      m_selectable(selectable)
{
    setText(text);
    setFixedHeight(40);
    // Reached by Tab; a mouse click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    setFont(FluentFont::font(FluentFont::Style::Body));
    setAccessibleName(text);
    StyleSheetManager::repaintOnStyleChange(this);
}

void NavigationItem::setSelected(bool selected)
{
    // An item that is not selectable can never become selected, whoever calls this.
    selected = selected && m_selectable;
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void NavigationItem::setCompact(bool compact)
{
    m_compact = compact;
    // The label is not painted in compact form, so the tooltip carries it.
    setToolTip(compact ? text() : QString());
    update();
}

QSize NavigationItem::sizeHint() const
{
    // Text 60 px wide gives 48 + 60 + 16 = 124. Of that, paintEvent() leaves 124 - 8 - 48 = 68 px
    // for the label, enough to show it without eliding.
    return {m_compact ? 48 : 48 + fontMetrics().horizontalAdvance(text()) + 16, 40};
}

void NavigationItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavigationItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NavigationItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The margins leave a gap between the fills of neighbouring items: 36 px of the 40 px height
    // are filled.
    const QRectF inner = QRectF(rect()).adjusted(4, 2, -4, -2);

    QColor fill = Qt::transparent;
    // Selection reverses the two shades: a selected item is Secondary at rest and Tertiary under
    // the pointer, an unselected one Secondary under the pointer and Tertiary when pressed.
    // Pressing a selected item brings back Secondary.
    if (m_selected)
        fill = FluentColors::color(m_hovered && !isDown() ? FluentColor::SubtleFillColorTertiary
                                                          : FluentColor::SubtleFillColorSecondary);
    else if (isDown())
        fill = FluentColors::color(FluentColor::SubtleFillColorTertiary);
    else if (m_hovered)
        fill = FluentColors::color(FluentColor::SubtleFillColorSecondary);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(inner, 4, 4);

    if (m_selected) {
        painter.setBrush(FluentColors::color(isEnabled() ? FluentColor::AccentFillColorDefault
                                                         : FluentColor::AccentFillColorDisabled));
        // The selection mark: 16 px tall and centred, so it spans y = 12 to 28 in a 40 px item.
        painter.drawRoundedRect(QRectF(inner.left(), inner.center().y() - 8, 3, 16), 1.5, 1.5);
    }

    const QColor textColor = FluentColors::color(
        isEnabled() ? (isDown() ? FluentColor::TextFillColorSecondary : FluentColor::TextFillColorPrimary)
                    : FluentColor::TextFillColorDisabled);
    // Starts at x = 4 + 12 = 16, which centres the 16 px icon in the 48 px compact width and keeps
    // it in place when the bar expands.
    const QRectF iconRect(inner.left() + 12, inner.center().y() - 8, 16, 16);
    drawFluentIcon(&painter, m_icon, iconRect, textColor);

    if (!m_compact) {
        painter.setFont(font());
        painter.setPen(textColor);
        // Starts at x = 44, 12 px after the icon, and ends 8 px before the fill does.
        const QRectF textRect(inner.left() + 40, inner.top(), inner.width() - 48, inner.height());
        const QString elided = fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width()));
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, elided);
    }
    if (hasKeyboardFocus(this))
        drawFocusRing(&painter, inner, 4);
}

void NavigationItem::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Handled here and not passed on, so one key press cannot click twice.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
