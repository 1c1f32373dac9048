#pragma once

#include <QString>

// What the window material setting asks for, apart from the system calls.
struct BackgroundEffectPlan
{
    enum class Material { None, Acrylic, Mica, Aero };
    Material material = Material::None;
    QString tint;                   // Acrylic: "RRGGBBAA"
    bool dark = false;              // Mica: told whether the system is dark
    bool alternate = false;         // Mica Alt
    bool transientBackdrop = false; // MicaBlur: system backdrop type 3 on top of Mica
};

BackgroundEffectPlan backgroundEffectPlan(const QString &effect, bool systemDark);

// Mica needs applying again shortly after a switch to dark, once the frame has repainted.
bool isMicaFamily(const QString &effect);

inline constexpr quint32 systemBackdropTypeAttribute = 38;
inline constexpr qint32 transientWindowBackdrop = 3;
