#pragma once

#include "kit/fluent_icon.h"
#include "kit/style/fluent_painting.h"

#include <QPushButton>

#include <optional>

// A Fluent button: 32 px high, radius 4, elevation border; Enter or Space clicks it.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(QWidget *parent = nullptr);
    explicit PushButton(const QString &text, QWidget *parent = nullptr);
    PushButton(FluentIcon icon, const QString &text, QWidget *parent = nullptr);

    // An icon of the kit, drawn in the button's text colour.
    void setFluentIcon(FluentIcon icon);
    std::optional<FluentIcon> fluentIcon() const { return m_fluentIcon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void setKind(ButtonKind kind);
    ButtonKind kind() const { return m_kind; }
    virtual qreal cornerRadius() const { return 4; }
    ButtonState buttonState() const;

    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init();

    ButtonKind m_kind = ButtonKind::Standard;
    std::optional<FluentIcon> m_fluentIcon;
};
