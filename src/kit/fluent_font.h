#pragma once

#include <QFont>
#include <QStringList>

// The kit's type ramp and font families. Sizes are pixel sizes.
class FluentFont
{
public:
    enum class Style {
        Caption,    // 12 regular
        Body,       // 14 regular
        BodyStrong, // 14 semibold
        BodyLarge,  // 18 regular
        Subtitle,   // 20 semibold
        Title,      // 28 semibold
        TitleLarge, // 40 semibold
        Display,    // 68 semibold
    };

    static QFont font(Style style);
    // Any pixel size and weight in the kit's families.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    static int pixelSize(Style style);
    static QFont::Weight weight(Style style);
    // Line height of the ramp for a style (16, 20, 20, 24, 28, 36, 52, 92).
    static int lineHeight(Style style);

    // Families for the platform, the Chinese fallback last.
    static QStringList families(Style style = Style::Body);
    // The families as a style-sheet font-family list.
    static QString cssFamilies(Style style = Style::Body);
};
