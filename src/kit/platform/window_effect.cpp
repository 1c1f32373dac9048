#include "kit/platform/window_effect.h"

std::optional<QColor> WindowEffect::parseTint(const QString &tint)
{
    if (tint.size() != 8 && tint.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint value = tint.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    if (tint.size() == 6)
        return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    // Alpha is the lowest byte: "F2F2F230" gives 242, 242, 242 with alpha 48.
    return QColor((value >> 24) & 0xff, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

quint32 WindowEffect::gradientColor(const QColor &color)
{
    // Red 0x11, green 0x22, blue 0x33 and alpha 0x44 pack to 0x44332211.
    return (quint32(color.alpha()) << 24) | (quint32(color.blue()) << 16) | (quint32(color.green()) << 8)
           | quint32(color.red());
}

WindowEffect::MicaPlan WindowEffect::micaPlan(int windowsBuild, bool alternate)
{
    // The newer limit is tested first, as such builds pass the second test too. Build 22621 gets
    // attribute 38 with 2 or 4; build 22000 gets 1029 with 1, whatever alternate says.
    if (windowsBuild >= firstBackdropTypeBuild)
        return {true, attributeSystemBackdropType, alternate ? 4 : 2};
    // The first Windows 11 release knows only plain Mica, through an undocumented attribute.
    if (windowsBuild >= firstWindows11Build)
        return {true, attributeMicaEffect, 1};
    return {};
}

WindowEffect::MicaPlan WindowEffect::micaRemovalPlan(int windowsBuild)
{
    // The value for "off" differs: attribute 38 needs 1, since 0 there leaves the choice to the
    // system.
    if (windowsBuild >= firstBackdropTypeBuild)
        return {true, attributeSystemBackdropType, 1};
    if (windowsBuild >= firstWindows11Build)
        return {true, attributeMicaEffect, 0};
    return {};
}

#ifndef Q_OS_WIN
bool WindowEffect::setAcrylicEffect(WId, const QString &, bool)
{
    return false;
}

bool WindowEffect::setMicaEffect(WId, bool, bool)
{
    return false;
}

bool WindowEffect::setAeroEffect(WId)
{
    return false;
}

bool WindowEffect::removeBackgroundEffect(WId)
{
    return false;
}

bool WindowEffect::setWindowAttribute(WId, quint32, qint32)
{
    return false;
}
#endif
