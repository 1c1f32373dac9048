#include "kit/platform/accent_color.h"

#include <windows.h>
#include <dwmapi.h>

std::optional<QColor> systemAccentColor()
{
    // The accent the user picked; the colorization colour is only a blend of it.
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\DWM", L"AccentColor", RRF_RT_REG_DWORD, nullptr,
                     &value, &size)
        == ERROR_SUCCESS)
        return colorFromAbgr(value);
    DWORD color = 0;
    BOOL opaque = FALSE;
    if (FAILED(DwmGetColorizationColor(&color, &opaque)))
        return std::nullopt;
    return QColor((color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff);
}
