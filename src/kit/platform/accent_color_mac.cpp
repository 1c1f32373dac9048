#include "kit/platform/accent_color.h"

#include <QGuiApplication>
#include <QPalette>

// Qt's macOS palette is built from the system's appearance, accent included.
std::optional<QColor> systemAccentColor()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    const QColor color = QGuiApplication::palette().color(QPalette::Accent);
#else
    const QColor color = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
#endif
    if (!color.isValid())
        return std::nullopt;
    return color;
}
