/*
 * Paints one icon over the widget's whole area, looking up the token's colour at each paint; the
 * setters store a value and call update().
 */
#include "kit/widgets/icon_widget.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"

#include <QPainter>

IconWidget::IconWidget(FluentIcon icon, QWidget *parent) : QWidget(parent), m_icon(icon)
{
    setFixedSize(16, 16);
    StyleSheetManager::repaintOnStyleChange(this);
}

void IconWidget::setIcon(FluentIcon icon)
{
    m_icon = icon;
    update();
}

void IconWidget::setColorToken(FluentColor token)
{
    m_token = token;
    update();
}

void IconWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A disabled widget ignores m_token and takes the disabled text colour.
    drawFluentIcon(&painter, m_icon, QRectF(rect()),
                   FluentColors::color(isEnabled() ? m_token : FluentColor::TextFillColorDisabled));
}
