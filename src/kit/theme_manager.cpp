/*
 * Holds the theme mode and accent colour and signals their changes, resolving Auto through the
 * system setting when asked.
 */
#include "kit/theme_manager.h"

#include "kit/config/config_store.h"
#include "kit/platform/system_theme.h"

ThemeManager &ThemeManager::instance()
{
    static ThemeManager manager;
    return manager;
}

void ThemeManager::setTheme(Theme theme, ConfigStore *store)
{
    // The store is written even when the mode is already current, as the early return comes
    // afterwards.
    if (store)
        store->setTheme(theme);
    if (theme == m_theme)
        return;
    m_theme = theme;
    Q_EMIT themeChanged(theme);
}

bool ThemeManager::isDark() const
{
    return m_theme == Theme::Dark || (m_theme == Theme::Auto && systemIsDark());
}

void ThemeManager::setThemeColor(const QColor &color)
{
    if (!color.isValid() || color == m_themeColor)
        return;
    m_themeColor = color;
    Q_EMIT themeColorChanged(color);
}

void ThemeManager::notifySystemThemeChanged()
{
    // The mode itself is unchanged, but isDark() may now answer differently.
    if (m_theme == Theme::Auto)
        Q_EMIT themeChanged(m_theme);
}
