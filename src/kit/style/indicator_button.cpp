/*
 * Common setup and size for indicator buttons, whose hover, font and repaint handling come from
 * one call.
 */
#include "kit/style/indicator_button.h"

#include "kit/fluent_font.h"
#include "kit/style_sheet_manager.h"

#include <QAbstractButton>
#include <QFontMetrics>

namespace indicatorButton {

void init(QAbstractButton *button)
{
    button->setAttribute(Qt::WA_Hover);
    button->setFont(FluentFont::font(FluentFont::Style::Body));
    StyleSheetManager::repaintOnStyleChange(button);
}

QSize sizeHint(const QAbstractButton *button)
{
    const QString text = button->text();
    const int textWidth = text.isEmpty() ? 0 : textGap + QFontMetrics(button->font()).horizontalAdvance(text);
    // With 40 px of text the width is 3 + 20 + 8 + 40 + 3 = 74; without text the gap goes too,
    // leaving 26.
    return {3 + indicatorSize + textWidth + 3, 32};
}

} // namespace indicatorButton
