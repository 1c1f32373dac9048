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

Q_SIGNALS:
    void themeChanged(Theme theme);
    void themeColorChanged(const QColor &color);

private:
    ThemeManager() = default;

    Theme m_theme = Theme::Light;
    QColor m_themeColor{0x00, 0x5f, 0xb8};
};
