#pragma once

#include <QImage>
#include <QWidget>

// A picture, scaled smoothly into the label (keeping its aspect ratio and
// centred, unless scaled contents is on), with optional rounded corners.
class ImageLabel : public QWidget
{
    Q_OBJECT

public:
    explicit ImageLabel(QWidget *parent = nullptr);
    explicit ImageLabel(const QImage &image, QWidget *parent = nullptr);
    explicit ImageLabel(const QString &path, QWidget *parent = nullptr);

    void setImage(const QImage &image);
    void setPixmap(const QPixmap &pixmap);
    QImage image() const { return m_image; }

    // On: the picture fills the whole label, ignoring its aspect ratio.
    void setScaledContents(bool on);
    void setBorderRadius(qreal radius);

    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    bool m_scaled = false;
    qreal m_radius = 0;
};
