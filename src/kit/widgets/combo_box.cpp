/*
 * Restyles QComboBox: the closed box is painted by hand, and the list is an item view with a
 * themed style sheet. The constructor sets up fonts, delegate and sheet once, and showPopup
 * adjusts the list's width and its window before each opening. Selection, the model and the
 * remaining keys stay with the base class. The paint code reads its state live from the widget and
 * the view, so no state is stored here.
 */
#include "kit/widgets/combo_box.h"

#include "kit/fluent_colors.h"
#include "kit/fluent_font.h"
#include "kit/fluent_icon.h"
#include "kit/style/fluent_painting.h"
#include "kit/style/scroll_bar_style.h"
#include "kit/style_sheet_manager.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    setFont(FluentFont::font(FluentFont::Style::Body));
    // Makes Qt repaint when the pointer enters or leaves, which paintEvent needs because it reads
    // underMouse().
    setAttribute(Qt::WA_Hover);
    // Focus comes by Tab or click but not by the wheel, unlike the QComboBox default.
    setFocusPolicy(Qt::StrongFocus);
    // The styled delegate honours the item rules of the style sheet below.
    setItemDelegate(new QStyledItemDelegate(this));
    view()->setFont(font());
    setThemedStyleSheet(view(), uR"(
QAbstractItemView {
    background-color: @AcrylicInAppFillColorDefault;
    border: 1px solid @SurfaceStrokeColorFlyout;
    border-radius: 8px;
    outline: none;
    padding: 2px 0px;
    color: @TextFillColorPrimary;
}
QAbstractItemView::item { min-height: 32px; padding: 0px 11px; margin: 2px 4px; border-radius: 4px; color: @TextFillColorPrimary; }
QAbstractItemView::item:hover { background-color: @SubtleFillColorSecondary; }
QAbstractItemView::item:selected { background-color: @SubtleFillColorSecondary; color: @TextFillColorPrimary; }
)"_s + scrollBarStyleSheet());
    StyleSheetManager::repaintOnStyleChange(this);
}

QSize ComboBox::sizeHint() const
{
    const QFontMetrics fm(font());
    int textWidth = 0;
    for (int i = 0; i < count(); ++i)
        textWidth = qMax(textWidth, fm.horizontalAdvance(itemText(i)));
    textWidth = qMax(textWidth, fm.horizontalAdvance(placeholderText()));
    // Left padding, text, gap, 12 px chevron, right padding: a 100 px text gives 142, while texts
    // up to 78 px stay at the minimum of 120.
    return {qMax(120, 11 + textWidth + 8 + 12 + 11), 32};
}

QSize ComboBox::minimumSizeHint() const
{
    return {64, 32};
}

void ComboBox::showPopup()
{
    // The list is never narrower than its longest entry, even on a squeezed box.
    const QFontMetrics fm(view()->font());
    int textWidth = 0;
    for (int i = 0; i < count(); ++i)
        textWidth = qMax(textWidth, fm.horizontalAdvance(itemText(i)));
    // The 11 and 4 repeat the item padding and margin of the style sheet in the constructor and
    // must change with them; a 200 px entry gives a list at least 246 px wide.
    view()->setMinimumWidth(textWidth + 2 * (11 + 4) + 16);
    // Let the list's own rounded frame show instead of the square pop-up window.
    if (QWidget *container = view()->parentWidget(); container && container->isWindow()) {
        container->setAttribute(Qt::WA_TranslucentBackground);
        container->setAutoFillBackground(false);
        container->setStyleSheet(u"background: transparent; border: none;"_s);
    }
    QComboBox::showPopup();
}

void ComboBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An open list counts as pressed, so the face keeps its pressed look until the list closes.
    const ButtonState state{isEnabled(), underMouse(), view()->isVisible()};
    const QRectF r = QRectF(rect());
    drawButtonPanel(&painter, r, 4, ButtonKind::Standard, state);

    const QColor fg = buttonTextColor(ButtonKind::Standard, {isEnabled(), false, false});
    // The text ends 32 px before the right edge and the chevron starts 23 px before it, so an
    // elided label keeps 9 px clear of the glyph.
    const QRect textRect(11, 0, width() - 11 - 32, height());
    const bool placeholder = currentIndex() < 0;
    painter.setPen(placeholder ? FluentColors::color(FluentColor::TextFillColorSecondary) : fg);
    painter.setFont(font());
    const QString label = placeholder ? placeholderText() : currentText();
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(label, Qt::ElideRight, textRect.width()));
    const QColor glyph = FluentColors::color(isEnabled() ? FluentColor::TextFillColorSecondary
                                                         : FluentColor::TextFillColorDisabled);
    drawFluentIcon(&painter, FluentIcon::ChevronDown, QRectF(width() - 11 - 12, (height() - 12) / 2.0, 12, 12), glyph);
    if (hasKeyboardFocus(this))
        drawFocusRing(&painter, r, 5);
}

void ComboBox::focusInEvent(QFocusEvent *event)
{
    rememberFocusReason(this, event);
    QComboBox::focusInEvent(event);
}

void ComboBox::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter open the list and stop here, so they do not travel on to a parent such as a
    // dialog with a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        showPopup();
        return;
    }
    QComboBox::keyPressEvent(event);
}
