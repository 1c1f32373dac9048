/*
 * Applies the materials to a native window by two routes. Acrylic and Aero go through setAccent(),
 * which calls a user32 function looked up at run time; Mica goes through a DWM attribute that
 * micaPlan() picks for the running build. No record is kept of the effect in use, so
 * removeBackgroundEffect() undoes both routes.
 */
#include "kit/platform/window_effect.h"

#include <QOperatingSystemVersion>

#include <windows.h>
#include <dwmapi.h>

namespace {

// The undocumented composition interface behind Acrylic and Aero blur.
struct AccentPolicy
{
    DWORD accentState;
    DWORD accentFlags;
    // In 0xAABBGGRR order, as gradientColor() builds it.
    DWORD gradientColor;
    DWORD animationId;
};

struct CompositionAttributeData
{
    DWORD attribute; // 19: WCA_ACCENT_POLICY
    PVOID data;
    SIZE_T size;
};

using SetCompositionAttribute = BOOL(WINAPI *)(HWND, CompositionAttributeData *);

bool setAccent(HWND hwnd, DWORD state, DWORD flags, DWORD gradient)
{
    // Looked up on the first call and kept, a null result included; when the function is missing,
    // every call returns false.
    static const auto function = reinterpret_cast<SetCompositionAttribute>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetWindowCompositionAttribute")));
    if (!function)
        return false;
    AccentPolicy policy{state, flags, gradient, 0};
    CompositionAttributeData data{19, &policy, sizeof(policy)};
    return function(hwnd, &data) != FALSE;
}

// A margin of -1 spreads the frame over the whole client area, and 0 takes it back.
bool extendFrame(HWND hwnd, int margin)
{
    const MARGINS margins{margin, margin, margin, margin};
    return SUCCEEDED(DwmExtendFrameIntoClientArea(hwnd, &margins));
}

int windowsBuild()
{
    // On Windows the micro version is the build number: 10.0.22621 gives 22621.
    return QOperatingSystemVersion::current().microVersion();
}

} // namespace

bool WindowEffect::setWindowAttribute(WId window, quint32 attribute, qint32 value)
{
    const auto hwnd = reinterpret_cast<HWND>(window);
    return SUCCEEDED(DwmSetWindowAttribute(hwnd, attribute, &value, sizeof(value)));
}

bool WindowEffect::setAcrylicEffect(WId window, const QString &tint, bool shadow)
{
    // Text that cannot be parsed gives the same colour as the default argument instead of a
    // failure.
    const QColor color = parseTint(tint).value_or(QColor(0xf2, 0xf2, 0xf2, 0x99));
    return setAccent(reinterpret_cast<HWND>(window), AccentAcrylicBlurBehind, shadow ? accentShadowFlags : 0,
                     gradientColor(color));
}

bool WindowEffect::setMicaEffect(WId window, bool dark, bool alternate)
{
    const MicaPlan plan = micaPlan(windowsBuild(), alternate);
    if (!plan.supported)
        return false;
    const auto hwnd = reinterpret_cast<HWND>(window);
    // Mica shows through the whole client area only with the frame extended over it.
    extendFrame(hwnd, -1);
    // The result is ignored: the return value tells whether the material itself was set.
    setWindowAttribute(window, attributeImmersiveDarkMode, dark ? 1 : 0);
    return setWindowAttribute(window, plan.attribute, plan.value);
}

bool WindowEffect::setAeroEffect(WId window)
{
    const auto hwnd = reinterpret_cast<HWND>(window);
    extendFrame(hwnd, -1);
    return setAccent(hwnd, AccentBlurBehind, 0, 0);
}

bool WindowEffect::removeBackgroundEffect(WId window)
{
    const auto hwnd = reinterpret_cast<HWND>(window);
    bool ok = setAccent(hwnd, AccentDisabled, 0, 0);
    // The call stands before "&& ok" so that Mica is removed even when the accent step failed.
    if (const MicaPlan plan = micaRemovalPlan(windowsBuild()); plan.supported)
        ok = setWindowAttribute(window, plan.attribute, plan.value) && ok;
    extendFrame(hwnd, 0);
    return ok;
}
