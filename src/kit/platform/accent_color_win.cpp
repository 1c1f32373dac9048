#include "kit/platform/accent_color.h"

#include <windows.h>
#include <dwmapi.h>

std::optional<QColor> systemAccentColor()
{
    DWORD color = 0;
    BOOL opaque = FALSE;
    if (FAILED(DwmGetColorizationColor(&color, &opaque)))
        return std::nullopt;
    return QColor((color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff);
}
