#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

// Window materials behind a top-level window: Acrylic (with a tint), Mica
// (light or dark, normal or alternate) and Aero, and their removal. Only
// Windows draws them; elsewhere every call does nothing and returns false.
// The window should paint a transparent background where the material shows.
class WindowEffect
{
public:
    // tint: "RRGGBBAA" (for example "F2F2F230"); shadow keeps the window's frame shadow.
    static bool setAcrylicEffect(WId window, const QString &tint = QStringLiteral("F2F2F299"), bool shadow = true);
    static bool setMicaEffect(WId window, bool dark = false, bool alternate = false);
    static bool setAeroEffect(WId window);
    static bool removeBackgroundEffect(WId window);
    // A raw DWM window attribute with a 4-byte integer value.
    static bool setWindowAttribute(WId window, quint32 attribute, qint32 value);

    // The decisions, apart from the system calls.

    // "RRGGBBAA" (or "RRGGBB", alpha 255) to a colour; nothing for other text.
    static std::optional<QColor> parseTint(const QString &tint);
    // The colour as the accent policy's gradient value: 0xAABBGGRR.
    static quint32 gradientColor(const QColor &color);

    // The composition accent states of SetWindowCompositionAttribute.
    enum AccentState : qint32 {
        AccentDisabled = 0,
        AccentBlurBehind = 3,
        AccentAcrylicBlurBehind = 4,
    };
    // Accent flags: draw the frame's shadow on all four edges.
    static constexpr quint32 accentShadowFlags = 0x20 | 0x40 | 0x80 | 0x100;

    // How Mica is asked for on a given Windows 11 build.
    struct MicaPlan
    {
        bool supported = false;
        quint32 attribute = 0; // DWMWA_SYSTEMBACKDROP_TYPE (38) or the older 1029
        qint32 value = 0;      // 2 Mica, 4 Mica Alt (tabbed) for 38; 1 for 1029
    };
    static MicaPlan micaPlan(int windowsBuild, bool alternate);
    // The attribute and value that switch Mica off again on that build.
    static MicaPlan micaRemovalPlan(int windowsBuild);

    static constexpr quint32 attributeImmersiveDarkMode = 20;
    static constexpr quint32 attributeWindowCornerPreference = 33; // value 2: round
    static constexpr qint32 cornerRound = 2;
    static constexpr quint32 attributeSystemBackdropType = 38;
    static constexpr quint32 attributeMicaEffect = 1029;
    static constexpr int firstWindows11Build = 22000;
    static constexpr int firstBackdropTypeBuild = 22523;
};
