#pragma once

#include <QFrame>

// A Fluent card: card fill, 1 px card stroke, radius 4. A clickable card (the
// default) lightens on hover, darkens while pressed and emits clicked() on a
// left click released inside it, or on Enter/Space while it has focus.
class CardWidget : public QFrame
{
    Q_OBJECT

public:
    explicit CardWidget(QWidget *parent = nullptr);

    void setClickEnabled(bool on);
    bool isClickEnabled() const { return m_clickEnabled; }
    void setBorderRadius(int radius);
    int borderRadius() const { return m_radius; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

    bool isPressed() const { return m_pressed; }

private:
    bool m_clickEnabled = true;
    bool m_pressed = false;
    int m_radius = 4;
};
