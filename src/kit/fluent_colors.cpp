/*
 * Turns a colour token into a QColor, a style-sheet text or its name. The shorter color()
 * overloads fill in dark mode and accent from ThemeManager and end in the three-argument one,
 * which computes the accent roles from the palette and reads other tokens from the table row at
 * their enum index. Names come from the same rows, so the row order ties enum, colours and names
 * together. Nothing is cached here: after a change of theme or accent, callers have to ask again.
 */
#include "kit/fluent_colors.h"

#include "kit/accent_palette.h"
#include "kit/theme_manager.h"

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

struct Token
{
    // Plain Latin-1 text, compared exactly by fromName() and returned by name().
    const char *name;
    QRgb light; // 0xAARRGGBB
    QRgb dark;
};

// Values from the design token sheet; translucent ones are drawn over what lies beneath.
constexpr Token tokens[] = {
    {"SolidBackgroundFillColorBase", 0xFFF3F3F3, 0xFF202020},
    {"SolidBackgroundFillColorSecondary", 0xFFEEEEEE, 0xFF1C1C1C},
    {"SolidBackgroundFillColorTertiary", 0xFFF9F9F9, 0xFF282828},
    {"LayerFillColorDefault", 0x80FFFFFF, 0x4C3A3A3A},
    {"LayerFillColorAlt", 0xFFFFFFFF, 0x0DFFFFFF},
    {"CardBackgroundFillColorDefault", 0xB3FFFFFF, 0x0DFFFFFF},
    {"CardBackgroundFillColorSecondary", 0x80F6F6F6, 0x08FFFFFF},
    {"CardBackgroundFillColorTertiary", 0xFFFFFFFF, 0x12FFFFFF},
    {"CardStrokeColorDefault", 0x0F000000, 0x19000000},
    {"CardStrokeColorDefaultSolid", 0xFFEBEBEB, 0xFF1C1C1C},
    {"AcrylicInAppFillColorDefault", 0xFFF9F9F9, 0xFF2C2C2C},
    {"SmokeFillColorDefault", 0x4D000000, 0x4D000000},
    {"TextFillColorPrimary", 0xE4000000, 0xFFFFFFFF},
    {"TextFillColorSecondary", 0x9E000000, 0xC5FFFFFF},
    {"TextFillColorTertiary", 0x72000000, 0x87FFFFFF},
    {"TextFillColorDisabled", 0x5C000000, 0x5DFFFFFF},
    {"TextFillColorInverse", 0xFFFFFFFF, 0xE4000000},
    {"TextOnAccentFillColorPrimary", 0xFFFFFFFF, 0xFF000000},
    {"TextOnAccentFillColorSecondary", 0xB3FFFFFF, 0x80000000},
    {"TextOnAccentFillColorDisabled", 0xFFFFFFFF, 0x87FFFFFF},
    {"AccentTextFillColorDisabled", 0x5C000000, 0x5DFFFFFF},
    {"ControlFillColorDefault", 0xB3FFFFFF, 0x0FFFFFFF},
    {"ControlFillColorSecondary", 0x80F9F9F9, 0x15FFFFFF},
    {"ControlFillColorTertiary", 0x4DF9F9F9, 0x08FFFFFF},
    {"ControlFillColorDisabled", 0x4DF9F9F9, 0x0BFFFFFF},
    {"ControlFillColorInputActive", 0xFFFFFFFF, 0xB31E1E1E},
    {"SubtleFillColorTransparent", 0x00FFFFFF, 0x00FFFFFF},
    {"SubtleFillColorSecondary", 0x09000000, 0x0FFFFFFF},
    {"SubtleFillColorTertiary", 0x06000000, 0x0AFFFFFF},
    {"ControlAltFillColorSecondary", 0x06000000, 0x19000000},
    {"ControlAltFillColorTertiary", 0x0F000000, 0x0BFFFFFF},
    {"ControlAltFillColorQuarternary", 0x18000000, 0x12FFFFFF},
    {"ControlAltFillColorDisabled", 0x00FFFFFF, 0x00FFFFFF},
    {"ControlStrongFillColorDefault", 0x72000000, 0x8BFFFFFF},
    {"ControlStrongFillColorDisabled", 0x51000000, 0x3FFFFFFF},
    {"ControlSolidFillColorDefault", 0xFFFFFFFF, 0xFF454545},
    {"ControlStrokeColorDefault", 0x0F000000, 0x12FFFFFF},
    {"ControlStrokeColorSecondary", 0x29000000, 0x18FFFFFF},
    {"ControlStrokeColorOnAccentDefault", 0x14FFFFFF, 0x14FFFFFF},
    {"ControlStrokeColorOnAccentSecondary", 0x66000000, 0x23000000},
    {"ControlStrongStrokeColorDefault", 0x72000000, 0x8BFFFFFF},
    {"ControlStrongStrokeColorDisabled", 0x37000000, 0x28FFFFFF},
    {"SurfaceStrokeColorDefault", 0x66757575, 0x66757575},
    {"SurfaceStrokeColorFlyout", 0x0F000000, 0x33000000},
    {"DividerStrokeColorDefault", 0x0F000000, 0x15FFFFFF},
    {"FocusStrokeColorOuter", 0xE4000000, 0xFFFFFFFF},
    {"FocusStrokeColorInner", 0xB3FFFFFF, 0xB3000000},
    {"SystemFillColorSuccess", 0xFF0F7B0F, 0xFF6CCB5F},
    {"SystemFillColorCaution", 0xFF9D5D00, 0xFFFCE100},
    {"SystemFillColorCritical", 0xFFC42B1C, 0xFFFF99A4},
    {"SystemFillColorNeutral", 0x72000000, 0x8BFFFFFF},
    {"SystemFillColorAttentionBackground", 0x80F6F6F6, 0x08FFFFFF},
    {"SystemFillColorSuccessBackground", 0xFFDFF6DD, 0xFF393D1B},
    {"SystemFillColorCautionBackground", 0xFFFFF4CE, 0xFF433519},
    {"SystemFillColorCriticalBackground", 0xFFFDE7E9, 0xFF442726},
    // accent roles: computed from the palette, the values here are unused
    {"AccentFillColorDefault", 0, 0},
    {"AccentFillColorSecondary", 0, 0},
    {"AccentFillColorTertiary", 0, 0},
    {"AccentFillColorDisabled", 0x37000000, 0x28FFFFFF},
    {"AccentFillColorSelectedTextBackground", 0, 0},
    {"SystemFillColorAttention", 0, 0},
    {"AccentTextFillColorPrimary", 0, 0},
    {"AccentTextFillColorSecondary", 0, 0},
    {"AccentTextFillColorTertiary", 0, 0},
    {"ShadowAmbient", 0x1F000000, 0x3D000000},
    {"ShadowKey", 0x24000000, 0x47000000},
};
// This catches a missing or extra row, but not two swapped ones. Rows must follow the order of the
// enum, because the lookups go by index.
static_assert(std::size(tokens) == std::size_t(FluentColor::Count), "one row per token");

// Takes the colour by value, so the caller's shade stays as it was. The new alpha replaces the old
// one rather than multiplying it.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

} // namespace

// Asks ThemeManager on each call and builds a fresh palette for it. Code that needs many tokens at
// once can build one AccentPalette and use the three-argument overload instead.
QColor FluentColors::color(FluentColor token)
{
    const ThemeManager &theme = ThemeManager::instance();
    return color(token, theme.isDark(), AccentPalette(theme.themeColor()));
}

// For a surface whose light or dark mode is fixed by the caller; the accent still follows the
// theme manager.
QColor FluentColors::color(FluentColor token, bool dark)
{
    return color(token, dark, AccentPalette(ThemeManager::instance().themeColor()));
}

QColor FluentColors::color(FluentColor token, bool dark, const AccentPalette &accent)
{
    // The roles handled here have to be listed by hand. An accent role left out would fall through
    // to its table row, which for the computed ones is 0, a fully transparent black.
    switch (token) {
    case FluentColor::AccentFillColorDefault:
        return accent.fill(dark);
    case FluentColor::AccentFillColorSecondary:
        // The secondary and tertiary fills are the default fill at 90% and 80% opacity, so what
        // lies beneath shows through slightly.
        return withAlpha(accent.fill(dark), 0.9);
    case FluentColor::AccentFillColorTertiary:
        return withAlpha(accent.fill(dark), 0.8);
    case FluentColor::AccentFillColorSelectedTextBackground:
        return accent.base();
    case FluentColor::SystemFillColorAttention:
        // Differs from the accent fill only in light mode, where the base colour is used instead
        // of shade -1.
        return dark ? accent.shade(2) : accent.base();
    case FluentColor::AccentTextFillColorPrimary:
        return accent.text(dark);
    case FluentColor::AccentTextFillColorSecondary:
        // In dark mode this is the same shade 3 that the primary accent text uses; only light mode
        // goes one step darker, from -2 to -3.
        return dark ? accent.shade(3) : accent.shade(-3);
    case FluentColor::AccentTextFillColorTertiary:
        return accent.fill(dark);
    case FluentColor::Count:
        // Count is no token and has no row, so it must return before the table is indexed. The
        // result is an invalid QColor.
        return {};
    default:
        break;
    }
    // AccentFillColorDisabled also arrives here, as it does not depend on the accent: light mode
    // gives 0x37000000, black with alpha 55.
    const Token &t = tokens[int(token)];
    // fromRgba() keeps the alpha byte; the QColor constructor that takes a QRgb would ignore it
    // and make translucent tokens opaque.
    return QColor::fromRgba(dark ? t.dark : t.light);
}

QString FluentColors::css(FluentColor token)
{
    // The text is a snapshot of the current theme, so a style sheet built from it must be rebuilt
    // when the theme changes.
    return css(color(token));
}

QString FluentColors::css(const QColor &c)
{
    // Alpha is written as an integer like the other channels: TextFillColorSecondary in light,
    // 0x9E000000, gives "rgba(0, 0, 0, 158)".
    return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString FluentColors::name(FluentColor token)
{
    // Guards the index, since Count lies one past the last row.
    if (token == FluentColor::Count)
        return {};
    return QString::fromLatin1(tokens[int(token)].name);
}

// A linear search that is case-sensitive and needs the full name.
FluentColor FluentColors::fromName(QStringView name)
{
    for (int i = 0; i < int(FluentColor::Count); ++i) {
        if (name == QLatin1StringView(tokens[i].name))
            return FluentColor(i);
    }
    // Count can be passed on without harm to the index: color() answers it with an invalid colour
    // and name() with an empty string.
    return FluentColor::Count;
}
