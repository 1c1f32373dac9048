#pragma once

#include "core/tasks/browser_session.h"
#include "core/tasks/task_digests.h"
#include "kit/widgets/scroll_area.h"

#include <QList>
#include <QPointer>
#include <QString>

class DownloadQueue;
class ExpandLayout;
class InfoBar;
class PrimaryPushButton;
class PushButton;
class TaskCard;
class TitleLabel;

// The page "任务列表": the task cards under a tool bar to start, pause and delete them all.
// The one receiver of task requests; it owns every card it created for the whole run.
class TaskInterface : public ScrollArea
{
    Q_OBJECT

public:
    explicit TaskInterface(QWidget *parent = nullptr);

    // A task request (signalBus's addTaskSignal): refuses duplicates with a notice, else adds a card.
    void addDownloadTask(const QString &url, const QString &path, int block_num, const QString &name,
                         const QString &status, bool autoCreated, const QString &checksum = QString(),
                         const QString &sha256 = QString());

    // A link from the browser, with the browser's session for its requests and the browser's
    // suggested name (another name when a file or live task holds that one; the probe finds one
    // when empty). Duplicates are the caller's to handle. Returns the new card.
    TaskCard *addBrowserTask(const QString &url, const QString &path, int blockNum, const QString &suggestedName,
                             const BrowserSession &session);
    // The newest card that is not deleted and holds url, if any.
    TaskCard *cardOf(const QString &url) const;
    // Scrolls the list so that the card is in view, once its place in the list is known.
    void showCard(TaskCard *card);

    void allStartTasks();
    void allPauseTasks();
    void allCancelTasks();

    // Quitting: stops every task without waiting for it and starts none any more; records
    // keep their status. allTasksStopped follows once every task has ended (also when none ran).
    void stopAllTasks();

    // The narrowest the page may become: its own width, or less where the screen leaves
    // less. The cards then give way in their names and texts, never in their buttons.
    void setNarrowestWidth(int width);
    static constexpr int nominalWidth = 816;

    // Every card created, in creation order; deleted ones stay with status "canceled".
    const QList<TaskCard *> &cards() const { return m_cards; }
    // At most cfg.maxConcurrentTasks download at once.
    DownloadQueue *queue() const { return m_queue; }

    QWidget *scrollWidget;
    ExpandLayout *expandLayout;
    QWidget *toolsBar;
    PrimaryPushButton *allStartButton;
    PushButton *allPauseButton;
    PushButton *allDeleteButton;
    TitleLabel *noTaskLabel;

Q_SIGNALS:
    void allTasksStopped();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void connectSignalToSlot();
    TaskCard *createCard(const QString &url, const QString &path, int blockNum, const QString &name,
                         const QString &status, bool autoCreated, const BrowserSession &session = {},
                         const TaskDigests &digests = {});
    // One notice at a time: a burst of refused requests shows a single one.
    void showError(const QString &text);
    // True when a live card other than self holds that file.
    bool isFileTaken(const TaskCard *self, const QString &folder, const QString &name) const;

    // The cards' narrowest width for the page's.
    int cardMinimumWidth() const;

    QList<TaskCard *> m_cards;
    int m_narrowest = nominalWidth;
    DownloadQueue *m_queue;
    // Cards whose tasks are still ending after stopAllTasks.
    int m_stopping = 0;
    QPointer<InfoBar> m_notice;
    QPointer<TaskCard> m_cardToShow;
};
