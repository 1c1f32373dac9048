/*
 * Answers an assistive tool's questions about one bar by asking the row widget each time, keeping
 * only the index itself. Once the row is destroyed, the object reports itself invalid and
 * invisible. The percentage is given both as text and through the value interface, and both follow
 * the row's busy state.
 */
#include "gui/cards/range_bar_accessible.h"

#include "gui/cards/task_progress_bar.h"

#include <QWidget>

using namespace Qt::StringLiterals;

RangeBarAccessible::RangeBarAccessible(TaskProgressBar *row, int index) : m_row(row), m_index(index)
{
}

bool RangeBarAccessible::isValid() const
{
    // An index past the row's present number of bars is invalid too.
    return m_row && m_index < m_row->blockNum();
}

QWindow *RangeBarAccessible::window() const
{
    return m_row ? m_row->window()->windowHandle() : nullptr;
}

QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
RangeBarAccessible::relations(QAccessible::Relation) const
{
    return {};
}

QAccessibleInterface *RangeBarAccessible::parent() const
{
    return m_row ? QAccessible::queryAccessibleInterface(m_row.data()) : nullptr;
}

QString RangeBarAccessible::text(QAccessible::Text t) const
{
    if (!m_row)
        return {};
    switch (t) {
    case QAccessible::Name:
        return u"第 %1 段"_s.arg(m_index + 1);
    case QAccessible::Value: {
        if (m_row->isBusy())
            return {};
        const QString value = u"%1%"_s.arg(m_row->value(m_index));
        return m_row->isWaiting(m_index) ? value + u"（排队中）"_s : value;
    }
    default:
        return {};
    }
}

QRect RangeBarAccessible::rect() const
{
    if (!m_row)
        return {};
    const QRect bar = m_row->barRect(m_index);
    // barRect uses the row's coordinates, but accessibility expects screen coordinates.
    return bar.isEmpty() ? QRect() : QRect(m_row->mapToGlobal(bar.topLeft()), bar.size());
}

QAccessible::State RangeBarAccessible::state() const
{
    QAccessible::State state;
    state.readOnly = true;
    state.invisible = !m_row || !m_row->isVisible() || m_index >= m_row->shownCount();
    state.busy = m_row && m_row->isBusy();
    return state;
}

void *RangeBarAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // With two base classes the value part has its own address, so the cast to that base must come
    // before the conversion to void*.
    return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface *>(this) : nullptr;
}

QVariant RangeBarAccessible::currentValue() const
{
    return m_row && !m_row->isBusy() ? m_row->value(m_index) : 0;
}

QVariant RangeBarAccessible::maximumValue() const
{
    return m_row && m_row->isBusy() ? 0 : 100;
}
