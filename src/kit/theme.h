#pragma once

// The kit's theme API, in the short form the program uses.

#include "kit/theme_manager.h"

inline void setTheme(Theme theme, ConfigStore *store = nullptr)
{
    ThemeManager::instance().setTheme(theme, store);
}

inline bool isDarkTheme()
{
    return ThemeManager::instance().isDark();
}

inline void setThemeColor(const QColor &color)
{
    ThemeManager::instance().setThemeColor(color);
}

inline QColor themeColor()
{
    return ThemeManager::instance().themeColor();
}
