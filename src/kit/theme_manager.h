#pragma once

#include "kit/config/theme.h"

#include <QColor>
#include <QObject>

class ConfigStore;

// The kit's current theme and accent colour. The mode lives in the
// configuration store given to setTheme (never saved to its file).
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    static ThemeManager &instance();

    void setTheme(Theme theme, ConfigStore *store = nullptr);
    Theme theme() const { return m_theme; }
    bool isDark() const;

    void setThemeColor(const QColor &color);
    QColor themeColor() const { return m_themeColor; }

    // For Theme::Auto: the system switched between light and dark, so the kit
    // restyles (themeChanged is emitted again with Theme::Auto).
    void notifySystemThemeChanged();

Q_SIGNALS:
    void themeChanged(Theme theme);
    void themeColorChanged(const QColor &color);

private:
    ThemeManager() = default;

    Theme m_theme = Theme::Light;
    QColor m_themeColor{0x00, 0x78, 0xd4}; // the Windows default accent
};
