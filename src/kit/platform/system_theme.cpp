#include "kit/platform/system_theme.h"

#if !defined(Q_OS_WIN) && !defined(Q_OS_LINUX)
#include <QGuiApplication>
#include <QPalette>

// Qt follows the system's appearance in its default palette here.
bool systemIsDark()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}
#endif
