#pragma once

#include "kit/fluent_color.h"
#include "kit/fluent_icon.h"

#include <QWidget>

// A kit icon drawn to fill the widget, in a theme token's colour (the text colour unless set).
class IconWidget : public QWidget
{
    Q_OBJECT

public:
    explicit IconWidget(FluentIcon icon, QWidget *parent = nullptr);

    void setIcon(FluentIcon icon);
    FluentIcon icon() const { return m_icon; }
    void setColorToken(FluentColor token);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FluentIcon m_icon;
    FluentColor m_token = FluentColor::TextFillColorPrimary;
};
