#pragma once

#include "core/tasks/download_item.h"

#include <QList>
#include <QObject>
#include <QString>

class DownloadQueue;

// Every download of the run, in the order they came: the one entry for the add-task dialog,
// the browser and the record file's lines. Holds the rules against duplicates, the queue and
// the actions on all items; it owns its items for the whole run (deleted ones stay, canceled).
// GUI thread only.
class TaskList : public QObject
{
    Q_OBJECT

public:
    // recordPath: the task record file, read by restore() and kept in step by the items.
    explicit TaskList(const QString &recordPath, QObject *parent = nullptr);

    // "{appPath}/Orbalin 记录文件".
    static QString defaultRecordPath();
    const QString &recordPath() const { return m_shared.recordPath; }

    // The engine's periods and limiter for the tasks created from now on.
    void setDownloadContext(const DownloadContext &context) { m_shared.engine = context; }

    // A request of the user's (or a record line's): refused with refused() when another live
    // item holds the link or the file.
    DownloadItem *add(const DownloadItem::Request &request);
    // signalBus's addTaskSignal, which every list takes: add() of the request its texts tell.
    void addRequested(const QString &url, const QString &folder, int connections, const QString &name,
                      const QString &status, bool fromRecord, const QString &checksum, const QString &sha256);
    // A link from the browser, with the browser's session and its suggested name (another name
    // when a file or live item holds that one; the probe finds one when empty). Duplicates
    // are the caller's to handle.
    DownloadItem *addFromBrowser(const QString &url, const QString &folder, int connections,
                                 const QString &suggestedName, const BrowserSession &session);
    // The items of the record file, in its order; creates the file empty when there is none.
    void restore();

    // The newest item that is not deleted and holds url, if any.
    DownloadItem *itemOf(const QString &url) const;
    // Every item added, in order; deleted ones stay with status Canceled.
    const QList<DownloadItem *> &items() const { return m_items; }
    bool hasLiveItems() const;
    // At most cfg.maxConcurrentTasks download at once.
    DownloadQueue *queue() const { return m_shared.queue; }

    // Resumes the paused items, in list order, so that they queue in that order.
    void startAll();
    void pauseAll();
    void removeAll(bool withFiles);
    // Quitting: stops every task without waiting for it and starts none any more; records keep
    // their status. allStopped follows once every task has ended (also when none ran).
    void stopAll();

Q_SIGNALS:
    // fromRecord: rebuilt by restore().
    void itemAdded(DownloadItem *item);
    // A request refused, with the notice for the user.
    void refused(const QString &text);
    void allStopped();

private:
    DownloadItem *create(const DownloadItem::Request &request);
    // True when a live item other than self holds that file.
    bool isFileTaken(const DownloadItem *self, const QString &folder, const QString &name) const;

    DownloadItem::Shared m_shared;
    QList<DownloadItem *> m_items;
    // Items whose tasks are still ending after stopAll.
    int m_stopping = 0;
};
