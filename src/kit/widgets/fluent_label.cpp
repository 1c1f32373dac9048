#include "kit/widgets/fluent_label.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme_manager.h"

using namespace Qt::StringLiterals;

FluentLabel::FluentLabel(FluentFont::Style style, const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setFont(FluentFont::font(style));
    setWordWrap(false);
    applyStyle();
    connect(&StyleSheetManager::instance(), &StyleSheetManager::styleChanged, this, [this] {
        if (m_light.isValid())
            applyStyle();
    });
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
    const QString color = m_light.isValid()
                              ? FluentColors::css(ThemeManager::instance().isDark() ? m_dark : m_light)
                              : u"@"_s + FluentColors::name(m_token);
    setThemedStyleSheet(this, u"QLabel { color: "_s + color
                                  + u"; background: transparent; }"
                                    u" QLabel:disabled { color: @TextFillColorDisabled; }"_s);
}
