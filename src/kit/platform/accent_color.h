#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The accent colour from a KDE "kdeglobals" file: section "Colors:Window", key
// "DecorationFocus", three or four decimal integers separated by ",".
// nullopt for a missing file, section or key, or anything else in the key.
std::optional<QColor> kdeAccentColor(const QString &kdeglobalsPath);

// The user's "kdeglobals": $XDG_CONFIG_HOME/kdeglobals, else ~/.config/kdeglobals.
QString kdeglobalsPath();

// The system's accent colour where the system has one (Windows, macOS).
std::optional<QColor> systemAccentColor();

// A colour stored as 0xAABBGGRR (the Windows "AccentColor" value), made opaque.
QColor colorFromAbgr(quint32 value);
