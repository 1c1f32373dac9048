/*
 * Replaces QSlider's painting and mouse handling, while range, value, signals and keys stay with
 * the base class. thumbCenter turns the slider position into a point and valueAt does the reverse;
 * painting, hit testing and dragging all rest on these two, so their geometry must change
 * together. A left press starts a drag through the base class's down state, which moves and
 * painting then read.
 */
#include "kit/widgets/slider.h"

#include "kit/fluent_colors.h"
#include "kit/style/fluent_painting.h"
#include "kit/style_sheet_manager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

Slider::Slider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    init();
}

Slider::Slider(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent)
{
    init();
}

void Slider::init()
{
    setAttribute(Qt::WA_Hover);
    // Moves must arrive without a button held, since the thumb's hover look depends on where the
    // pointer is.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    StyleSheetManager::repaintOnStyleChange(this);
}

QSize Slider::sizeHint() const
{
    return orientation() == Qt::Horizontal ? QSize(160, 24) : QSize(24, 160);
}

QSize Slider::minimumSizeHint() const
{
    return orientation() == Qt::Horizontal ? QSize(48, 24) : QSize(24, 48);
}

QPointF Slider::thumbCenter() const
{
    const bool horizontal = orientation() == Qt::Horizontal;
    const int span = (horizontal ? width() : height()) - thumbSize;
    // The centre travels over the length less one thumb: at width 160 the span is 142, so 50 in 0
    // to 100 gives 71 and a centre at 80. Vertical sliders are flipped to put the maximum at the
    // top.
    int pos = QStyle::sliderPositionFromValue(minimum(), maximum(), sliderPosition(), span, !horizontal);
    if (horizontal)
        return {pos + thumbSize / 2.0, height() / 2.0};
    return {width() / 2.0, pos + thumbSize / 2.0};
}

int Slider::valueAt(const QPointF &pos) const
{
    const bool horizontal = orientation() == Qt::Horizontal;
    const int span = (horizontal ? width() : height()) - thumbSize;
    const int p = int((horizontal ? pos.x() : pos.y()) - thumbSize / 2.0);
    // Undoes thumbCenter: x = 80 at width 160 gives 71 and so 50 in 0 to 100. Points beyond either
    // end give the minimum or maximum.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), p, span, !horizontal);
}

bool Slider::overThumb(const QPointF &pos) const
{
    const QPointF d = pos - thumbCenter();
    // Compares squared distances, which needs no square root; the rim counts as inside.
    return d.x() * d.x() + d.y() * d.y() <= (thumbSize / 2.0) * (thumbSize / 2.0);
}

void Slider::paintEvent(QPaintEvent *)
{
    using C = FluentColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool horizontal = orientation() == Qt::Horizontal;
    const QPointF c = thumbCenter();
    const qreal half = thumbSize / 2.0;

    // The track, then the value part from the start to the thumb.
    QRectF track = horizontal ? QRectF(half, height() / 2.0 - 2, width() - thumbSize, 4)
                              : QRectF(width() / 2.0 - 2, half, 4, height() - thumbSize);
    painter.setBrush(
        FluentColors::color(isEnabled() ? C::ControlStrongFillColorDefault : C::ControlStrongFillColorDisabled));
    painter.drawRoundedRect(track, 2, 2);
    const QColor accent = accentFillColor({isEnabled(), underMouse(), isSliderDown()});
    // The vertical fill runs from the thumb down to the bottom, where the minimum lies.
    QRectF filled = horizontal ? QRectF(track.left(), track.top(), c.x() - track.left(), 4)
                               : QRectF(track.left(), c.y(), 4, track.bottom() - c.y());
    painter.setBrush(accent);
    painter.drawRoundedRect(filled, 2, 2);

    // Thumb: outer disc with a hairline border, inner accent disc.
    painter.setBrush(FluentColors::color(C::ControlSolidFillColorDefault));
    painter.setPen(QPen(FluentColors::color(C::ControlStrokeColorSecondary), 1));
    painter.drawEllipse(c, half - 0.5, half - 0.5);
    painter.setPen(Qt::NoPen);
    const bool hover = overThumb(mapFromGlobal(QCursor::pos())) && underMouse();
    // Pressed wins over hover; the radii come to about 4.3 pressed, 7 hovered and 5.2 at rest.
    const qreal scale = isSliderDown() ? 0.71 : hover ? 1.167 : 0.86;
    const qreal inner = 6.0 * scale;
    painter.setBrush(accent);
    painter.drawEllipse(c, inner, inner);

    if (hasKeyboardFocus(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(FluentColors::color(C::FocusStrokeColorOuter), 2));
        // Radius 8 plus half the pen ends at 9, the thumb's own edge, so the ring is not clipped
        // at the ends.
        painter.drawEllipse(c, half - 1, half - 1);
    }
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Set before the position changes, so that the base class reports the jump as sliderMoved.
    setSliderDown(true);
    if (!overThumb(event->position()))
        setSliderPosition(valueAt(event->position()));
    event->accept();
    update();
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a press arrive as well and only repaint the hover state.
    if (isSliderDown())
        setSliderPosition(valueAt(event->position()));
    update();
    event->accept();
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isSliderDown()) {
        // Emits sliderReleased and, if tracking is off, commits the dragged position as the value.
        setSliderDown(false);
        event->accept();
        update();
        return;
    }
    QSlider::mouseReleaseEvent(event);
}

void Slider::focusInEvent(QFocusEvent *event)
{
    rememberFocusReason(this, event);
    QSlider::focusInEvent(event);
}
