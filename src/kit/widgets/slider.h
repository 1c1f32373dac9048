#pragma once

#include <QSlider>

// A Fluent slider: 4 px track, accent value fill, an 18 px thumb whose inner
// accent disc grows on hover and shrinks while pressed. A click on the track
// moves the thumb there; the keyboard works as with QSlider.
class Slider : public QSlider
{
    Q_OBJECT

public:
    explicit Slider(QWidget *parent = nullptr);
    explicit Slider(Qt::Orientation orientation, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void init();
    int valueAt(const QPointF &pos) const;
    QPointF thumbCenter() const;
    bool overThumb(const QPointF &pos) const;

    static constexpr int thumbSize = 18;
};
