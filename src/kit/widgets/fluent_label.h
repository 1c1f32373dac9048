#pragma once

#include "kit/fluent_color.h"
#include "kit/fluent_font.h"

#include <QLabel>

// A label in one style of the type ramp, coloured by a theme token
// (TextFillColorPrimary unless changed); disabled text uses TextFillColorDisabled.
// The colours live in the label's palette and follow every theme change.
class FluentLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FluentLabel(FluentFont::Style style, const QString &text = {}, QWidget *parent = nullptr);

    void setColorToken(FluentColor token);
    FluentColor colorToken() const { return m_token; }
    // Fixed colours per theme instead of a token.
    void setTextColor(const QColor &light, const QColor &dark);

private:
    void applyStyle();

    FluentColor m_token = FluentColor::TextFillColorPrimary;
    QColor m_light;
    QColor m_dark;
};
