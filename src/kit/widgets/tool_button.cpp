/*
 * Paints an icon button by hand: panel first, then the icon centred on it, then the focus ring.
 * Both constructors share init(); setFluentIcon() and setKind() store what paintEvent() reads and
 * ask for a repaint.
 */
#include "kit/widgets/tool_button.h"

#include "kit/style_sheet_manager.h"

#include <QKeyEvent>
#include <QPainter>

ToolButton::ToolButton(QWidget *parent) : QToolButton(parent)
{
    init();
}

ToolButton::ToolButton(FluentIcon icon, QWidget *parent) : QToolButton(parent)
{
    init();
    setFluentIcon(icon);
}

void ToolButton::init()
{
    setAttribute(Qt::WA_Hover);
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::StrongFocus);
    StyleSheetManager::repaintOnStyleChange(this);
}

void ToolButton::setFluentIcon(FluentIcon icon)
{
    m_fluentIcon = icon;
    update();
}

void ToolButton::setKind(ButtonKind kind)
{
    m_kind = kind;
    update();
}

QSize ToolButton::sizeHint() const
{
    return {32, 32};
}

void ToolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A checked button is drawn as if held down.
    const ButtonState state{isEnabled(), underMouse(), isDown() || (isCheckable() && isChecked())};
    const QRectF r = QRectF(rect());
    drawButtonPanel(&painter, r, 4, m_kind, state);

    const QSizeF is = iconSize();
    // Centres the icon: at 32 x 32 with a 16 px icon, it starts at (8, 8).
    const QRectF iconRect((width() - is.width()) / 2.0, (height() - is.height()) / 2.0, is.width(), is.height());
    // The Fluent icon wins over a QIcon set through Qt's API; with neither, the panel stays empty.
    if (m_fluentIcon)
        drawFluentIcon(&painter, *m_fluentIcon, iconRect, buttonTextColor(m_kind, state));
    else if (!icon().isNull())
        icon().paint(&painter, iconRect.toRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (hasKeyboardFocus(this))
        drawFocusRing(&painter, r, 5);
}

void ToolButton::focusInEvent(QFocusEvent *event)
{
    rememberFocusReason(this, event);
    QToolButton::focusInEvent(event);
}

void ToolButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // animateClick() shows the pressed state briefly before clicking, so the key gives visible
        // feedback.
        animateClick();
        return;
    }
    QToolButton::keyPressEvent(event);
}
