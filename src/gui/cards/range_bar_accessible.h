/*
 * Declares the accessibility object for a single bar of a TaskProgressBar. It is a leaf: it names
 * the row as its parent, and it has neither children nor a QObject of its own. Name, place and
 * state come through the base interface, while the number comes through the value interface, which
 * callers reach by interface_cast. The setters do nothing, because progress can only be read.
 */
#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class TaskProgressBar;

// One range's bar in a task's bar row, as assistive technology sees it: a progress bar
// from 0 to 100 (0 to 0, busy, while the size is unknown).
class RangeBarAccessible : public QAccessibleInterface, public QAccessibleValueInterface
{
public:
    RangeBarAccessible(TaskProgressBar *row, int index);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override;
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ProgressBar; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // Turns null when the row is destroyed, which a tool still holding this object may outlast.
    QPointer<TaskProgressBar> m_row;
    // Counted from 0; the spoken name adds one.
    int m_index;
};
