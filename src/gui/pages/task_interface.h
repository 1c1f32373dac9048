#pragma once

#include "kit/widgets/scroll_area.h"

#include <QList>
#include <QPointer>
#include <QString>

class DownloadItem;
class ExpandLayout;
class InfoBar;
class PrimaryPushButton;
class PushButton;
class TaskCard;
class TaskList;
class TitleLabel;

// The page "任务列表": a card for each item of the task list, under a tool bar to start, pause
// and delete them all.
class TaskInterface : public ScrollArea
{
    Q_OBJECT

public:
    explicit TaskInterface(TaskList *list, QWidget *parent = nullptr);

    TaskList *taskList() const { return m_list; }
    // The card of an item, if any.
    TaskCard *cardOf(const DownloadItem *item) const;
    // Scrolls the list so that the card is in view, once its place in the list is known.
    void showCard(TaskCard *card);

    void allStartTasks();
    void allPauseTasks();
    void allCancelTasks();

    // The narrowest the page may become: its own width, or less where the screen leaves
    // less. The cards then give way in their names and texts, never in their buttons.
    void setNarrowestWidth(int width);
    static constexpr int nominalWidth = 816;

    // Every card created, in creation order; deleted ones stay, hidden.
    const QList<TaskCard *> &cards() const { return m_cards; }

    QWidget *scrollWidget;
    ExpandLayout *expandLayout;
    QWidget *toolsBar;
    PrimaryPushButton *allStartButton;
    PushButton *allPauseButton;
    PushButton *allDeleteButton;
    TitleLabel *noTaskLabel;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void connectSignalToSlot();
    void addCard(DownloadItem *item);
    // One notice at a time: a burst of refused requests shows a single one.
    void showError(const QString &text);

    // The cards' narrowest width for the page's.
    int cardMinimumWidth() const;

    TaskList *m_list;
    QList<TaskCard *> m_cards;
    int m_narrowest = nominalWidth;
    QPointer<InfoBar> m_notice;
    QPointer<TaskCard> m_cardToShow;
};
