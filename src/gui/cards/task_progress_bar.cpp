/*
 * Paints a row of thin progress bars from parallel lists of percent, waiting flag and share, all
 * indexed by range. A report enters through setReport, which lengthens the lists if needed,
 * settles how many bars are shown and stores what changed. The shares of the shown bars become
 * pixel edges in updateEdges, and both painting and barRect read those edges. A change to the
 * shown count, the shares or the width must therefore be followed by updateEdges. A busy row skips
 * the values and paints one segment, moved by a timer that runs only while the row is visible and
 * running.
 */
#include "gui/cards/task_progress_bar.h"

#include "gui/cards/task_progress.h"
#include "gui/cards/task_progress_bar_accessible.h"
#include "kit/style_sheet_manager.h"

#include <QAccessible>
#include <QPainter>
#include <QTimer>

namespace {
// A bar of share 0 is never narrower than the indicator's rounded ends.
constexpr int minimumBarWidth = 3;
constexpr int busyPeriodMs = 2000;
} // namespace

// A negative blockNum counts as 0, so the lists start empty instead of being given a negative
// size. All shares start at 0, which makes the first bars equally wide.
TaskProgressBar::TaskProgressBar(int blockNum, QWidget *parent)
    : QWidget(parent),
      m_values(std::max(blockNum, 0), 0),
      m_waiting(std::max(blockNum, 0), false),
      m_shares(std::max(blockNum, 0), 0),
      m_shown(std::max(blockNum, 0))
{
    TaskProgressBarAccessible::install();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(4);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    StyleSheetManager::repaintOnStyleChange(this);
    updateEdges();
}

QSize TaskProgressBar::sizeHint() const
{
    return {100, 4};
}

QSize TaskProgressBar::minimumSizeHint() const
{
    return {1, 4};
}

// Leaves m_shown alone, so bars added here stay hidden until setReport raises the count. Bars
// beyond the end of content keep the share they had.
void TaskProgressBar::addProgressBar(const RangeProgressList &content, int quantity)
{
    if (quantity > 0) {
        m_values.resize(m_values.size() + quantity, 0);
        m_waiting.resize(m_values.size(), false);
        m_shares.resize(m_values.size(), 0);
    }
    for (qsizetype i = 0; i < content.size() && i < m_shares.size(); ++i)
        m_shares[i] = rangeStretch(content[i]);
    updateEdges();
    update();
}

void TaskProgressBar::setReport(const RangeProgressList &report)
{
    // Growing comes first because the shown count below is capped by the list size. With 4 bars, a
    // report of 6 ranges adds 2 and shows 6; a later report of 3 shows 3 while the lists keep 6
    // entries.
    if (report.size() > blockNum())
        addProgressBar(report, int(report.size()) - blockNum());
    bool changed = false;
    const int shown = int(std::min<qsizetype>(report.size(), m_values.size()));
    if (shown != m_shown) {
        m_shown = shown;
        updateEdges();
        changed = true;
    }
    for (int i = 0; i < shown; ++i) {
        const int percent = rangePercent(report[i]);
        // Compared before the percent, since an unchanged percent skips the rest of the loop body.
        if (report[i].waiting != m_waiting[i]) {
            m_waiting[i] = report[i].waiting;
            changed = true;
        }
        if (percent == m_values[i])
            continue;
        m_values[i] = percent;
        changed = true;
        notifyValueChanged(i);
    }
    if (changed)
        update();
}

void TaskProgressBar::setComplete()
{
    // Walks hidden bars as well, so one that is shown again later is full too.
    for (int i = 0; i < int(m_values.size()); ++i) {
        m_waiting[i] = false;
        if (m_values[i] == 100)
            continue;
        m_values[i] = 100;
        notifyValueChanged(i);
    }
    update();
}

QRect TaskProgressBar::barRect(int index) const
{
    if (index < 0 || index >= m_shown)
        return {};
    return QRect(m_edges[index], 0, m_edges[index + 1] - m_edges[index], height());
}

void TaskProgressBar::setState(ProgressState state)
{
    if (state == m_state)
        return;
    m_state = state;
    updateAnimation();
    update();
}

void TaskProgressBar::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    updateAnimation();
    update();
}

void TaskProgressBar::updateAnimation()
{
    // Motion only while the download runs and someone can see it.
    const bool animate = m_busy && m_state == ProgressState::Running && isVisible();
    if (animate && !m_frames) {
        m_frames = new QTimer(this);
        m_frames->setInterval(33);
        connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }
    if (!m_frames)
        return;
    // The clock starts only together with the timer; a further call during the animation must not
    // throw the segment back to its start.
    if (animate && !m_frames->isActive()) {
        m_busyClock.start();
        m_frames->start();
    } else if (!animate) {
        m_frames->stop();
    }
}

void TaskProgressBar::updateEdges()
{
    m_edges = barEdges(m_shares.mid(0, m_shown), width(), minimumBarWidth);
}

void TaskProgressBar::notifyValueChanged(int index)
{
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface *row = QAccessible::queryAccessibleInterface(this)) {
        // A hidden bar has no child interface, so its change is not announced.
        if (QAccessibleInterface *bar = row->child(index)) {
            QAccessibleValueChangeEvent event(bar, m_values[index]);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TaskProgressBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateEdges();
}

void TaskProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void TaskProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void TaskProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor indicator = progressIndicatorColor(m_state, isEnabled());
    // Waiting stands out only in a running row; in other states the waiting bars take the row's
    // own colour.
    const QColor waiting = m_state == ProgressState::Running
                               ? progressIndicatorColor(ProgressState::Paused, isEnabled())
                               : indicator;
    if (m_busy) {
        // A paused or failed busy row keeps its segment still, in the middle.
        const bool moving = m_state == ProgressState::Running && m_busyClock.isValid();
        // The phase runs from 0 up to just under 1 in each period: 2500 ms elapsed gives 500 /
        // 2000 = 0.25.
        const qreal phase = moving ? qreal(m_busyClock.elapsed() % busyPeriodMs) / busyPeriodMs : 0.5;
        drawBusyProgressBar(&painter, rect(), phase, indicator);
        return;
    }
    for (int i = 0; i < m_shown; ++i) {
        const QRect bar = barRect(i);
        if (bar.isEmpty())
            continue;
        drawProgressBar(&painter, bar, m_values[i] / 100.0, m_waiting[i] ? waiting : indicator);
        if (m_waiting[i] && m_state == ProgressState::Running) {
            // Most waiting ranges have nothing yet: their whole track says they wait.
            const QRectF track(bar);
            painter.setBrush(waiting);
            painter.drawRoundedRect(QRectF(track.left(), track.center().y() - 0.5, track.width(), 1), 0.5, 0.5);
        }
    }
}
