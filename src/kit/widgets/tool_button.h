/*
 * Declares a tool button whose look depends on a protected kind and an optional Fluent icon.
 * Subclasses pick the kind; callers pick the icon.
 */
#pragma once

#include "kit/fluent_icon.h"
#include "kit/style/fluent_painting.h"

#include <QToolButton>

#include <optional>

// A square icon button (32 x 32, 16 px icon, radius 4) with the standard fill.
class ToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit ToolButton(QWidget *parent = nullptr);
    explicit ToolButton(FluentIcon icon, QWidget *parent = nullptr);

    void setFluentIcon(FluentIcon icon);
    std::optional<FluentIcon> fluentIcon() const { return m_fluentIcon; }

    QSize sizeHint() const override;

protected:
    // Changes the look alone; size and icon stay as they are.
    void setKind(ButtonKind kind);
    ButtonKind kind() const { return m_kind; }

    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init();

    ButtonKind m_kind = ButtonKind::Standard;
    // Empty until setFluentIcon(); painting then falls back to QToolButton's icon().
    std::optional<FluentIcon> m_fluentIcon;
};
