/*
 * Gives text boxes their look in three parts: a style-sheet template for frame and fill, a painted
 * bottom line, and palette entries for the placeholder and link colours. The template still holds
 * @ names for StyleSheetManager to fill in, while the other two read the current theme's colours
 * directly and so must run again when it changes.
 */
#include "kit/style/text_box_style.h"

#include "kit/fluent_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

using namespace Qt::StringLiterals;

QString textBoxStyleSheet(const QString &selector)
{
    QString css = uR"(
$SEL {
    background-color: @ControlFillColorDefault;
    border: 1px solid @ControlStrokeColorDefault;
    border-radius: 4px;
    color: @TextFillColorPrimary;
    selection-background-color: @AccentFillColorSelectedTextBackground;
    selection-color: white;
}
$SEL:hover { background-color: @ControlFillColorSecondary; }
$SEL:focus { background-color: @ControlFillColorInputActive; }
$SEL:disabled { background-color: @ControlFillColorDisabled; color: @TextFillColorDisabled; }
)"_s;
    // Pass a single selector: with "A, B" the :hover, :focus and :disabled suffixes would attach
    // to B alone.
    css.replace(u"$SEL"_s, selector);
    return css;
}

void drawTextBoxUnderline(QPainter *painter, const QWidget *box, const QRect &rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), 4, 4);
    // The clip follows the box's 4 px corners, so the straight line doesn't stick out past them.
    painter->setClipPath(clip);
    const bool focused = box->hasFocus() && box->isEnabled();
    const qreal thickness = focused ? 2 : 1;
    const QColor color = FluentColors::color(!box->isEnabled() ? FluentColor::ControlStrokeColorDefault
                                             : focused         ? FluentColor::AccentFillColorDefault
                                                               : FluentColor::ControlStrongStrokeColorDefault);
    // QRect::bottom() is the last row inside, hence the + 1. For a rect at top 0 and 32 px tall, a
    // focused line starts at 31 + 1 - 2 = 30 and covers rows 30 and 31.
    painter->fillRect(QRectF(rect.left(), rect.bottom() + 1 - thickness, rect.width(), thickness), color);
    painter->restore();
}

void setTextBoxPlaceholderColor(QWidget *box)
{
    const QColor placeholder = FluentColors::color(FluentColor::TextFillColorSecondary);
    const QColor disabled = FluentColors::color(FluentColor::TextFillColorDisabled);
    const QColor link = FluentColors::color(FluentColor::AccentTextFillColorPrimary);
    QPalette p = box->palette();
    if (p.color(QPalette::Active, QPalette::PlaceholderText) == placeholder
        && p.color(QPalette::Inactive, QPalette::PlaceholderText) == placeholder
        && p.color(QPalette::Disabled, QPalette::PlaceholderText) == disabled && p.color(QPalette::Link) == link)
        return; // also ends the palette-change round trip
    p.setColor(QPalette::Active, QPalette::PlaceholderText, placeholder);
    p.setColor(QPalette::Inactive, QPalette::PlaceholderText, placeholder);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Link, link);
    box->setPalette(p);
}
