#pragma once

#include "kit/fluent_color.h"

#include <QColor>
#include <QString>

class AccentPalette;

// Looks up colour tokens for light or dark and the accent in use.
class FluentColors
{
public:
    // The token for the current theme and accent colour.
    static QColor color(FluentColor token);
    static QColor color(FluentColor token, bool dark);
    static QColor color(FluentColor token, bool dark, const AccentPalette &accent);

    // The token as a style-sheet colour: rgba(r, g, b, a) with a in 0..255.
    static QString css(FluentColor token);
    static QString css(const QColor &color);

    // The token's name as written in the token sheet ("TextFillColorPrimary").
    static QString name(FluentColor token);
    // The token of a name; Count for an unknown name.
    static FluentColor fromName(QStringView name);
};
