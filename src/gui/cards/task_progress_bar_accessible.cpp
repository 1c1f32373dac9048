/*
 * Presents the painted bars of a row to Qt's accessibility as child interfaces, although no child
 * widgets exist. install registers a factory that wraps a row when Qt asks for its interface;
 * children are then created on demand and kept by id, with the list position equal to the bar
 * index. What counts as a child follows the row's shown count, so hidden bars drop out without
 * being deleted.
 */
#include "gui/cards/task_progress_bar_accessible.h"

#include "gui/cards/range_bar_accessible.h"
#include "gui/cards/task_progress_bar.h"

using namespace Qt::StringLiterals;

namespace {
// The class name is what makes the downcast valid; for other objects the null result lets Qt go on
// looking.
QAccessibleInterface *rowFactory(const QString &className, QObject *object)
{
    if (className == u"TaskProgressBar"_s && object && object->isWidgetType())
        return new TaskProgressBarAccessible(static_cast<TaskProgressBar *>(object));
    return nullptr;
}
} // namespace

TaskProgressBarAccessible::TaskProgressBarAccessible(TaskProgressBar *row)
    : QAccessibleWidget(row, QAccessible::Grouping)
{
}

TaskProgressBarAccessible::~TaskProgressBarAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_bars))
        QAccessible::deleteAccessibleInterface(id);
}

void TaskProgressBarAccessible::install()
{
    // A function-local static runs its initializer once, so later calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(rowFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TaskProgressBar *TaskProgressBarAccessible::row() const
{
    return static_cast<TaskProgressBar *>(widget());
}

int TaskProgressBarAccessible::childCount() const
{
    return row()->shownCount();
}

QAccessibleInterface *TaskProgressBarAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Fills the gap up to index so that positions and bar indexes stay equal: asking an empty list
    // for child 3 creates 0, 1, 2 and 3.
    while (m_bars.size() <= index)
        m_bars.append(QAccessible::registerAccessibleInterface(new RangeBarAccessible(row(), int(m_bars.size()))));
    return QAccessible::accessibleInterface(m_bars[index]);
}

int TaskProgressBarAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (qsizetype i = 0; i < m_bars.size() && i < childCount(); ++i)
        if (QAccessible::accessibleInterface(m_bars[i]) == child)
            return int(i);
    return -1;
}

QAccessibleInterface *TaskProgressBarAccessible::childAt(int x, int y) const
{
    const QPoint local = row()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i)
        if (row()->barRect(i).contains(local))
            return child(i);
    return nullptr;
}

QString TaskProgressBarAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return u"下载进度"_s;
    return QAccessibleWidget::text(t);
}
