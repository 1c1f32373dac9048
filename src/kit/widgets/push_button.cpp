/*
 * Draws a push button entirely in code: the kind and the live state from buttonState() choose the
 * panel and text colours, and cornerRadius() lets a subclass change the shape. sizeHint() and
 * paintEvent() use the same padding, icon size and gap, so a change to one must be made in the
 * other. Subclasses in other colours only call setKind().
 */
#include "kit/widgets/push_button.h"

#include "kit/fluent_font.h"
#include "kit/style_sheet_manager.h"

#include <QKeyEvent>
#include <QPainter>

PushButton::PushButton(QWidget *parent) : QPushButton(parent)
{
    init();
}

PushButton::PushButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    init();
}

PushButton::PushButton(FluentIcon icon, const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    init();
    setFluentIcon(icon);
}

void PushButton::init()
{
    // Makes Qt repaint when the pointer enters or leaves, which buttonState() reads through
    // underMouse().
    setAttribute(Qt::WA_Hover);
    setFont(FluentFont::font(FluentFont::Style::Body));
    setCursor(Qt::ArrowCursor);
    setIconSize(QSize(16, 16));
    StyleSheetManager::repaintOnStyleChange(this);
}

void PushButton::setFluentIcon(FluentIcon icon)
{
    m_fluentIcon = icon;
    setIcon(QIcon()); // the kit icon is drawn in the text colour instead
    // An icon widens the size hint, by 24 px beside a text, so the layout must ask again.
    updateGeometry();
    update();
}

void PushButton::setKind(ButtonKind kind)
{
    m_kind = kind;
    // The size does not depend on the kind, so a repaint is enough.
    update();
}

ButtonState PushButton::buttonState() const
{
    return {isEnabled(), underMouse(), isDown()};
}

QSize PushButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // A 60 px text with a 16 px icon gives 60 + 24 + 16 + 8 = 108; a 30 px text alone gives 54 and
    // is raised to 64.
    int w = fm.horizontalAdvance(text()) + 2 * 12;
    const bool hasIcon = m_fluentIcon.has_value() || !icon().isNull();
    if (hasIcon)
        w += iconSize().width() + (text().isEmpty() ? 0 : 8);
    return {qMax(w, text().isEmpty() ? 32 : 64), 32};
}

QSize PushButton::minimumSizeHint() const
{
    // Keeps layouts from squeezing the button until its text is cut.
    return sizeHint();
}

void PushButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ButtonState state = buttonState();
    const QRectF r = QRectF(rect());
    drawButtonPanel(&painter, r, cornerRadius(), m_kind, state);

    const QColor fg = buttonTextColor(m_kind, state);
    const bool hasIcon = m_fluentIcon.has_value() || !icon().isNull();
    const QFontMetrics fm(font());
    const int textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    const int iconWidth = hasIcon ? iconSize().width() : 0;
    const int gap = hasIcon && textWidth > 0 ? 8 : 0;
    const int content = iconWidth + gap + textWidth;
    // In a 120 px button, an icon and a 40 px text take 64 px and start at 28, with the text at
    // 52. Content too wide for the button starts at 12 and the text is elided.
    int x = qMax(12, (width() - content) / 2);
    // An icon alone skips the 12 px floor, which would push it off centre in a 32 px button, where
    // it belongs at 8.
    if (text().isEmpty())
        x = (width() - iconWidth) / 2;
    if (hasIcon) {
        const QRectF iconRect(x, (height() - iconSize().height()) / 2.0, iconSize().width(), iconSize().height());
        if (m_fluentIcon)
            drawFluentIcon(&painter, *m_fluentIcon, iconRect, fg);
        else
            icon().paint(&painter, iconRect.toRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += iconWidth + gap;
    }
    if (textWidth > 0) {
        painter.setPen(fg);
        painter.setFont(font());
        const QRect textRect(x, 0, width() - x - 4, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         fm.elidedText(text(), Qt::ElideRight, textRect.width()));
    }
    if (hasKeyboardFocus(this))
        drawFocusRing(&painter, r, cornerRadius() + 1);
}

void PushButton::focusInEvent(QFocusEvent *event)
{
    rememberFocusReason(this, event);
    QPushButton::focusInEvent(event);
}

void PushButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return and Enter click the focused button whether or not it is the default. The key
        // stops here, so a dialog does not click its default button as well.
        animateClick();
        return;
    }
    QPushButton::keyPressEvent(event);
}
