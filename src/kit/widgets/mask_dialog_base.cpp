#include "kit/widgets/mask_dialog_base.h"

#include "kit/style_sheet_manager.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

MaskDialogBase::MaskDialogBase(QWidget *parent)
    : QDialog(parent), widget(new QFrame(this)), m_maskColor(defaultMaskColor())
{
    // A child of the window rather than a window of its own: it needs no
    // compositor for its translucent mask and moves with the window.
    if (parent) {
        setWindowFlags(Qt::Widget);
        parent->window()->installEventFilter(this);
        setParent(parent->window(), Qt::Widget);
    }
    setAttribute(Qt::WA_TranslucentBackground);
    widget->setObjectName(QStringLiteral("centerWidget"));
    setThemedStyleSheet(widget, QStringLiteral("#centerWidget { background: @SolidBackgroundFillColorBase;"
                                               " border: 1px solid @SurfaceStrokeColorDefault; border-radius: 8px; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget, 0, Qt::AlignCenter);
    setShadowEffect();
    hide();
}

QColor MaskDialogBase::defaultMaskColor()
{
    return QColor(0, 0, 0, 0x4d);
}

void MaskDialogBase::setMaskColor(const QColor &color)
{
    m_maskColor = color;
    update();
}

void MaskDialogBase::setShadowEffect(qreal blurRadius, const QPointF &offset, const QColor &color)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(blurRadius);
    shadow->setOffset(offset);
    shadow->setColor(color);
    widget->setGraphicsEffect(nullptr);
    widget->setGraphicsEffect(shadow);
}

void MaskDialogBase::fitToWindow()
{
    if (QWidget *host = parentWidget())
        setGeometry(host->rect());
}

void MaskDialogBase::showEvent(QShowEvent *event)
{
    fitToWindow();
    raise();
    // The mask fades in quickly (83 ms, linear); the panel appears at once.
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(83);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_maskOpacity = value.toReal();
        update();
    });
    m_maskOpacity = 0.0;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    widget->setFocus();
    QDialog::showEvent(event);
}

bool MaskDialogBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToWindow();
    return QDialog::eventFilter(watched, event);
}

void MaskDialogBase::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !widget->geometry().contains(event->position().toPoint())) {
        Q_EMIT maskClicked();
        if (m_closableOnMaskClicked)
            reject();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void MaskDialogBase::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MaskDialogBase::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor mask = m_maskColor;
    mask.setAlphaF(mask.alphaF() * m_maskOpacity);
    painter.fillRect(rect(), mask);
}
