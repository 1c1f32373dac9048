#pragma once

#include <QColor>

// The seven shades of an accent colour. The Windows default blue uses the
// measured table; any other colour gets shades derived in HSL lightness.
class AccentPalette
{
public:
    explicit AccentPalette(const QColor &base);

    // step -3..3: Dark3 .. SystemAccentColor (0) .. Light3.
    QColor shade(int step) const;
    QColor base() const { return shade(0); }

    // The accent fill of buttons, switches, sliders: Dark1 in light, Light2 in dark.
    QColor fill(bool dark) const { return dark ? shade(2) : shade(-1); }
    // Hyperlinks and accent text: Dark2 in light, Light3 in dark.
    QColor text(bool dark) const { return dark ? shade(3) : shade(-2); }

    static QColor windowsDefault() { return QColor(0x00, 0x78, 0xD4); }

private:
    QColor m_shades[7];
};
