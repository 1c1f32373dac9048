#pragma once

#include <QAccessibleWidget>
#include <QList>

class TaskProgressBar;

// What assistive technology reads of a task's bar row: a group of progress bars, one per
// range, each with its value in percent. The row paints its bars, so they are no widgets.
class TaskProgressBarAccessible : public QAccessibleWidget
{
public:
    explicit TaskProgressBarAccessible(TaskProgressBar *row);
    ~TaskProgressBarAccessible() override;

    // Registers the interface with Qt's accessibility once.
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;

private:
    TaskProgressBar *row() const;

    // Ids of the bars' interfaces, made on first use; Qt's cache owns them until we delete them.
    mutable QList<QAccessible::Id> m_bars;
};
