/*
 * Paints an opaque cover over the parent and follows its size through an event filter. Both ways
 * to end it, at once or after a fade, share one flag, so only the first call counts and finished()
 * is emitted once before the widget deletes itself.
 */
#include "kit/window/splash_screen.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"
#include "kit/window/title_bar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

SplashScreen::SplashScreen(const QIcon &icon, QWidget *parent)
    : QWidget(parent),
      m_icon(icon),
      m_titleBar(new TitleBar(this))
{
    // The window stays movable and closable while the splash covers it.
    m_titleBar->setCaptionVisible(false);
    // Without a parent there is no size to follow, and the caller has to set one.
    if (parent) {
        parent->installEventFilter(this);
        resize(parent->size());
    }
    StyleSheetManager::repaintOnStyleChange(this);
    raise();
}

void SplashScreen::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

void SplashScreen::setIconSize(const QSize &size)
{
    m_iconSize = size;
    update();
}

bool SplashScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        resize(parentWidget()->size());
    return QWidget::eventFilter(watched, event);
}

// The title bar is in no layout, so it is stretched to the new width here.
void SplashScreen::resizeEvent(QResizeEvent *event)
{
    m_titleBar->setGeometry(0, 0, width(), m_titleBar->height());
    QWidget::resizeEvent(event);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), FluentColors::color(FluentColor::SolidBackgroundFillColorBase));
    // Centres the icon: in a 1008 x 720 window the 96 px icon starts at (456, 312).
    const QRect target(QPoint((width() - m_iconSize.width()) / 2, (height() - m_iconSize.height()) / 2), m_iconSize);
    m_icon.paint(&painter, target);
}

// Does nothing while a fade is running; the fade then ends the splash itself. deleteLater keeps
// the object alive until control is back in the event loop, so slots of finished() can still use
// it.
void SplashScreen::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    hide();
    Q_EMIT finished();
    deleteLater();
}

void SplashScreen::fadeOut(int durationMs)
{
    if (m_finishing)
        return;
    m_finishing = true;
    // The effect makes the whole widget, title bar included, fade as one. With the default linear
    // curve and 200 ms, the opacity is 0.5 after 100 ms. The widget owns both the effect and the
    // animation, so they go with it.
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(durationMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        hide();
        Q_EMIT finished();
        deleteLater();
    });
    animation->start();
}
