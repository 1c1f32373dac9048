/*
 * Stacks info bars inside their parent widgets. m_bars maps a parent and then a position to an
 * ordered list of guarded pointers, and a bar's place follows from the sizes of those before it.
 * add() and remove() animate the affected list through relayout, while the event filter on the
 * parent puts the bars in place at once when it is resized. The manager does not own the bars.
 */
#include "kit/widgets/info_bar_manager.h"

#include "kit/window/frameless_window.h"
#include "kit/window/title_bar.h"
#include "kit/window/title_bar_button.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPropertyAnimation>

namespace {

bool isBottom(InfoBarPosition position)
{
    return position == InfoBarPosition::Bottom || position == InfoBarPosition::BottomLeft
           || position == InfoBarPosition::BottomRight;
}

QEasingCurve fastOutSlowIn()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Steep at the start and flat towards the end, so bars set off quickly and settle gently.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0, 1), QPointF(1, 1));
    return curve;
}

} // namespace

InfoBarManager &InfoBarManager::instance()
{
    static InfoBarManager manager;
    return manager;
}

// Distance from the leftmost visible window button to the title bar's right edge: 138 for a bar
// 800 px wide with that button at x 662. Starting left at the full width gives 0 when no button is
// visible.
int InfoBarManager::captionWidth(const QWidget *parent)
{
    const auto *window = qobject_cast<const FramelessWindow *>(parent);
    if (!window)
        return 0;
    const TitleBar *bar = window->titleBar();
    int left = bar->width();
    for (const QWidget *button :
         {static_cast<QWidget *>(bar->minimizeButton()), static_cast<QWidget *>(bar->maximizeButton()),
          static_cast<QWidget *>(bar->closeButton())}) {
        // isVisibleTo also holds before the window is on screen, when isVisible would be false.
        if (button->isVisibleTo(bar))
            left = qMin(left, button->x());
    }
    return bar->width() - left;
}

QPoint InfoBarManager::stackPosition(InfoBarPosition position, const QSize &parentSize, const QList<QSize> &before,
                                     const QSize &size, int captionWidth)
{
    // For a second bar after one 48 px high, offset is margin + 48 + spacing: its y at the top, or
    // the gap beneath it at the bottom.
    int offset = margin;
    for (const QSize &other : before)
        offset += other.height() + spacing;
    int x = margin;
    switch (position) {
    case InfoBarPosition::Top:
    case InfoBarPosition::Bottom:
        x = (parentSize.width() - size.width()) / 2;
        break;
    case InfoBarPosition::TopRight:
    case InfoBarPosition::Default:
        // Beside the window's buttons, not over them: the window stays closable.
        x = parentSize.width() - size.width() - margin - captionWidth;
        break;
    case InfoBarPosition::BottomRight:
        x = parentSize.width() - size.width() - margin;
        break;
    // The left positions keep x at margin.
    default:
        break;
    }
    const int y = isBottom(position) ? parentSize.height() - offset - size.height() : offset;
    return {x, y};
}

QPoint InfoBarManager::slideStart(InfoBarPosition position, const QPoint &end, const QSize &size)
{
    switch (position) {
    case InfoBarPosition::Top:
        return end - QPoint(0, 16);
    case InfoBarPosition::Bottom:
        return end + QPoint(0, 16);
    case InfoBarPosition::TopLeft:
    case InfoBarPosition::BottomLeft:
        return end - QPoint(size.width() / 4, 0);
    default:
        return end + QPoint(size.width() / 4, 0);
    }
}

void InfoBarManager::add(InfoBar *bar)
{
    QWidget *parent = bar->parentWidget();
    if (!parent)
        return;
    auto &perParent = m_bars[parent];
    // The filter goes in with the parent's first bar. Emptied lists keep their keys, so this test
    // stays false afterwards and the filter is not installed again.
    if (perParent.isEmpty())
        parent->installEventFilter(this);
    auto &list = perParent[int(bar->position())];
    if (list.contains(bar))
        return;
    list.append(bar);
    bar->raise();
    relayout(parent, bar->position(), bar);
}

// Looks the bar up by pointer in all lists, so one that was never added is simply not found; the
// bars after it close the gap.
void InfoBarManager::remove(InfoBar *bar)
{
    for (auto parentIt = m_bars.begin(); parentIt != m_bars.end(); ++parentIt) {
        for (auto it = parentIt->begin(); it != parentIt->end(); ++it) {
            if (it->removeAll(bar) > 0) {
                relayout(parentIt.key(), InfoBarPosition(it.key()), nullptr);
                return;
            }
        }
    }
}

QList<InfoBar *> InfoBarManager::bars(QWidget *parent, InfoBarPosition position) const
{
    QList<InfoBar *> result;
    for (const QPointer<InfoBar> &bar : m_bars.value(parent).value(int(position)))
        if (bar)
            result << bar.data();
    return result;
}

void InfoBarManager::relayout(QWidget *parent, InfoBarPosition position, InfoBar *entering)
{
    auto &list = m_bars[parent][int(position)];
    // Bars destroyed without being closed leave null pointers behind, which the loop below would
    // dereference.
    list.removeAll(nullptr);
    QList<QSize> before;
    for (const QPointer<InfoBar> &bar : std::as_const(list)) {
        const QPoint end = stackPosition(position, parent->size(), before, bar->size(), captionWidth(parent));
        before << bar->size();
        // An entering bar slides in from beside its place; the others set off from where they are
        // now.
        const QPoint start = bar == entering ? slideStart(position, end, bar->size()) : bar->pos();
        if (start == end) {
            bar->move(end);
            continue;
        }
        auto *animation = new QPropertyAnimation(bar.data(), "pos", bar.data());
        animation->setDuration(bar == entering ? 250 : 200);
        animation->setEasingCurve(fastOutSlowIn());
        animation->setStartValue(start);
        animation->setEndValue(end);
        bar->move(start);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

bool InfoBarManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        // Moved directly, without animation, so the bars keep up with the parent while it is being
        // resized.
        auto *parent = static_cast<QWidget *>(watched);
        const auto positions = m_bars.value(parent).keys();
        for (int position : positions) {
            QList<QSize> before;
            for (const QPointer<InfoBar> &bar : m_bars.value(parent).value(position)) {
                if (!bar)
                    continue;
                bar->move(stackPosition(InfoBarPosition(position), parent->size(), before, bar->size(),
                                        captionWidth(parent)));
                before << bar->size();
            }
        }
    } else if (event->type() == QEvent::Destroy) {
        // A leftover entry would make add() skip the event filter for a new widget that happens to
        // get the same address.
        m_bars.remove(static_cast<QWidget *>(watched));
    }
    return QObject::eventFilter(watched, event);
}
