/*
 * Derives seven shades from one accent colour, darkest first, with the base in the middle. The
 * default blue takes its measured table instead.
 */
#include "kit/accent_palette.h"

#include <algorithm>

namespace {

// Measured Windows 11 shades of the default blue, Dark3 .. Light3.
constexpr QRgb defaultShades[7] = {0x001A68, 0x003E92, 0x0067C0, 0x0078D4, 0x0091F8, 0x4CC2FF, 0x99EBFF};
// Lightness offsets fitted to the table above.
constexpr double lightnessOffsets[7] = {-0.22, -0.13, -0.04, 0.0, 0.07, 0.23, 0.38};

} // namespace

AccentPalette::AccentPalette(const QColor &base)
{
    const QColor rgb = base.isValid() ? base.toRgb() : windowsDefault();
    if (rgb.rgb() == windowsDefault().rgb()) {
        for (int i = 0; i < 7; ++i)
            m_shades[i] = QColor(defaultShades[i]);
        return;
    }
    const QColor hsl = rgb.toHsl();
    for (int i = 0; i < 7; ++i) {
        // The base is kept exact, without a round trip through HSL.
        if (i == 3) {
            m_shades[i] = rgb;
            continue;
        }
        // A lightness of 0.70 with offset 0.38 gives 1.08, cut to 0.95.
        const double l = std::clamp(hsl.lightnessF() + lightnessOffsets[i], 0.05, 0.95);
        m_shades[i] = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), l).toRgb();
    }
}

QColor AccentPalette::shade(int step) const
{
    // Step −3 reads index 0, and 5 is treated as 3.
    return m_shades[std::clamp(step, -3, 3) + 3];
}
