/*
 * Keeps the picture as a QImage and fits it to the label at each paint. Paths and pixmaps are
 * converted and go through setImage too, which also renews the size hint.
 */
#include "kit/widgets/image_label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

ImageLabel::ImageLabel(QWidget *parent) : QWidget(parent)
{
}

ImageLabel::ImageLabel(const QImage &image, QWidget *parent) : QWidget(parent)
{
    setImage(image);
}

ImageLabel::ImageLabel(const QString &path, QWidget *parent) : QWidget(parent)
{
    setImage(QImage(path));
}

void ImageLabel::setImage(const QImage &image)
{
    m_image = image;
    updateGeometry();
    update();
}

void ImageLabel::setPixmap(const QPixmap &pixmap)
{
    setImage(pixmap.toImage());
}

void ImageLabel::setScaledContents(bool on)
{
    m_scaled = on;
    update();
}

void ImageLabel::setBorderRadius(qreal radius)
{
    m_radius = radius;
    update();
}

QSize ImageLabel::sizeHint() const
{
    if (m_image.isNull())
        return {0, 0};
    // Logical size: a 200x100 image with a device pixel ratio of 2 asks for 100x50.
    return (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
}

void ImageLabel::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QRectF target = rect();
    if (!m_scaled) {
        QSizeF s = QSizeF(m_image.size());
        // Fit inside and centre: a 200x100 image in a 100x100 label becomes 100x50, drawn at y 25.
        s.scale(size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    }
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, m_radius, m_radius);
        painter.setClipPath(clip);
    }
    // Scale once to device pixels so the picture stays sharp on high-DPI screens.
    const qreal dpr = devicePixelRatioF();
    // target already has the wanted proportions, so the aspect ratio is ignored here to fill it
    // exactly.
    const QImage scaled = m_image.scaled((target.size() * dpr).toSize(), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
    painter.drawImage(target, scaled);
}

void ImageLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Dragging off the label before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
