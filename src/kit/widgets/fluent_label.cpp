#include "kit/widgets/fluent_label.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme_manager.h"

#include <QPalette>

using namespace Qt::StringLiterals;

FluentLabel::FluentLabel(FluentFont::Style style, const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setFont(FluentFont::font(style));
    setWordWrap(false);
    applyStyle();
    connect(&StyleSheetManager::instance(), &StyleSheetManager::styleChanged, this, &FluentLabel::applyStyle);
}

void FluentLabel::setColorToken(FluentColor token)
{
    m_token = token;
    m_light = m_dark = QColor();
    applyStyle();
}

void FluentLabel::setTextColor(const QColor &light, const QColor &dark)
{
    m_light = light;
    m_dark = dark;
    applyStyle();
}

void FluentLabel::applyStyle()
{
    // The label's own palette, not a style sheet: a long list holds thousands of labels, and
    // each style sheet would put its label through the (slow) style-sheet engine.
    const QColor color = m_light.isValid() ? (ThemeManager::instance().isDark() ? m_dark : m_light)
                                           : FluentColors::color(m_token);
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::WindowText, color);
    p.setColor(QPalette::Inactive, QPalette::WindowText, color);
    p.setColor(QPalette::Disabled, QPalette::WindowText, FluentColors::color(FluentColor::TextFillColorDisabled));
    setPalette(p);
}
