#include "kit/widgets/scroll_area.h"

#include "kit/style/scroll_bar_style.h"
#include "kit/style_sheet_manager.h"

#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

ScrollArea::ScrollArea(QWidget *parent) : QScrollArea(parent), m_animation(new QVariantAnimation(this))
{
    setFrameShape(QFrame::NoFrame);
    // On the bars only: a sheet on the area would reach every widget it scrolls, and
    // style-sheet styling costs each of them dearly.
    setThemedStyleSheet(verticalScrollBar(), scrollBarStyleSheet());
    setThemedStyleSheet(horizontalScrollBar(), scrollBarStyleSheet());
    viewport()->setAutoFillBackground(false);
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { verticalScrollBar()->setValue(value.toInt()); });
}

void ScrollArea::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const bool horizontalWheel = qAbs(event->angleDelta().x()) > qAbs(event->angleDelta().y());
    // Touchpads send pixel deltas that are smooth already.
    if (!m_smooth || horizontalWheel || !event->pixelDelta().isNull() || bar->maximum() == 0) {
        QScrollArea::wheelEvent(event);
        return;
    }
    const int from = m_animation->state() == QAbstractAnimation::Running ? m_target : bar->value();
    const int step = event->angleDelta().y() * bar->singleStep() * 3 / 120 * 2;
    m_target = qBound(bar->minimum(), from - step, bar->maximum());
    m_animation->stop();
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(m_target);
    m_animation->start();
    event->accept();
}
