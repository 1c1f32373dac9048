/*
 * Creates the run's download items, keeps them in order and acts on them as a group. Requests from
 * the bus and the record file pass through add(), which refuses duplicates, while addFromBrowser()
 * picks a free name instead; both end in create(). Canceled items stay in m_items, so each search
 * for a live item has to skip them. The items work with the queue, record path and name check that
 * the constructor puts into m_shared.
 */
#include "core/tasks/task_list.h"

#include "core/logging/logger.h"
#include "core/settings/config.h"
#include "core/tasks/download_queue.h"
#include "core/tasks/live_file_name.h"
#include "core/tasks/signal_bus.h"
#include "core/tasks/task_record_batch.h"
#include "core/tasks/task_record_file.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

using Status = DownloadItem::Status;

TaskList::TaskList(const QString &recordPath, QObject *parent) : QObject(parent)
{
    m_shared.recordPath = recordPath;
    m_shared.queue = new DownloadQueue(this);
    // Lets an item ask about a name while leaving itself out, so that its own file does not count
    // as taken.
    m_shared.nameTaken = [this](const DownloadItem *self, const QString &folder, const QString &name) {
        return isFileTaken(self, folder, name);
    };
    m_shared.queue->setLimit(cfg.get(cfg.maxConcurrentTasks).toInt());
    // The queue is the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards.
    connect(&cfg.maxConcurrentTasks, &ConfigItem::valueChanged, m_shared.queue,
            [queue = m_shared.queue](const QVariant &value) { queue->setLimit(value.toInt()); });
    connect(&signalBus, &SignalBus::addTaskSignal, this, &TaskList::addRequested);
}

QString TaskList::defaultRecordPath()
{
    return cfg.appPath + u"/Orbalin 记录文件"_s;
}

// Returns nullptr once refused() has been emitted. The exact texts of link, name and folder are
// compared first, the resolved path last. A request without a name skips the path check, as there
// is no file to compare yet.
DownloadItem *TaskList::add(const DownloadItem::Request &request)
{
    for (const DownloadItem *item : std::as_const(m_items)) {
        if (item->status() == Status::Canceled)
            continue;
        if (item->url() == request.url) {
            Q_EMIT refused(u"已创建相同下载链接的任务!"_s);
            return nullptr;
        }
        if (item->hasFileName() && item->fileName() == request.fileName && item->folder() == request.folder) {
            Q_EMIT refused(u"已创建相同文件名和路径的任务!"_s);
            return nullptr;
        }
    }
    // The same file written as another folder text ("/a/b/" for "/a/b") or an unsafe name
    // reduced to a live item's is still the same file.
    if (!request.fileName.isEmpty() && isFileTaken(nullptr, request.folder, safeFileName(request.fileName))) {
        Q_EMIT refused(u"已创建相同文件名和路径的任务!"_s);
        return nullptr;
    }
    return create(request);
}

void TaskList::addRequested(const QString &url, const QString &folder, int connections, const QString &name,
                            const QString &status, bool fromRecord, const QString &checksum, const QString &sha256)
{
    const std::optional<Status> known = DownloadItem::statusFromText(status);
    // An unknown or canceled status drops the request without a refused() notice.
    if (!known || *known == Status::Canceled)
        return;
    add({.url = url,
         .folder = folder,
         .connections = connections,
         .fileName = name,
         .status = *known,
         .fromRecord = fromRecord,
         .digests = TaskDigests::fromTexts(checksum, sha256)});
}

DownloadItem *TaskList::addFromBrowser(const QString &url, const QString &folder, int connections,
                                       const QString &suggestedName, const BrowserSession &session)
{
    DownloadItem::Request request{.url = url, .folder = folder, .connections = connections, .session = session};
    if (!suggestedName.isEmpty()) {
        // The browser's name never replaces a file of the user's or another item's file.
        const QDir dir(folder);
        // Named by a web page, as a server names a file: never a hidden file such as ".bash_login".
        request.fileName = freeLiveFileName(folder, safeDerivedFileName(suggestedName), [&](const QString &candidate) {
            // A file on disk blocks the name only when no ".obl" file lies beside it, so an
            // unfinished download keeps its name. Numbered candidates are stricter:
            // freeLiveFileName passes over them when either file exists.
            return isFileTaken(nullptr, folder, candidate)
                   || (QFileInfo::exists(dir.filePath(candidate))
                       && !QFileInfo::exists(dir.filePath(candidate + u".obl"_s)));
        });
    }
    // Goes past add() and its checks, so a link that a live item already holds is accepted here.
    return create(request);
}

void TaskList::restore()
{
    TaskRecordFile file(m_shared.recordPath);
    if (!QFile::exists(m_shared.recordPath)) {
        file.readAll(); // creates it empty
        return;
    }
    for (const TaskRecord &record : file.readAll()) {
        const std::optional<Status> status = DownloadItem::statusFromText(record.status);
        if (!status || *status == Status::Canceled)
            continue;
        // Record lines obey the same duplicate rules: of two lines with one link, the first makes
        // an item and the second is refused.
        add({.url = record.url,
             .folder = record.filePath,
             .connections = record.blockNum,
             .fileName = record.fileName,
             .status = *status,
             .fromRecord = true,
             .digests = {record.checksum, record.sha256}});
    }
}

DownloadItem *TaskList::create(const DownloadItem::Request &request)
{
    auto *item = new DownloadItem(request, m_shared, this);
    m_items.append(item);
    // Emitted after the append, so a slot already finds the item in items().
    Q_EMIT itemAdded(item);
    return item;
}

DownloadItem *TaskList::itemOf(const QString &url) const
{
    // The newest: a link downloaded anew after its file changed has an item per version.
    for (auto item = m_items.crbegin(); item != m_items.crend(); ++item) {
        if ((*item)->status() != Status::Canceled && (*item)->url() == url)
            return *item;
    }
    return nullptr;
}

bool TaskList::hasLiveItems() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [](const DownloadItem *item) { return item->status() != Status::Canceled; });
}

bool TaskList::isFileTaken(const DownloadItem *self, const QString &folder, const QString &name) const
{
    for (const DownloadItem *item : m_items) {
        // An item without a file name holds no file yet and cannot clash.
        if (item == self || item->status() == Status::Canceled || !item->hasFileName())
            continue;
        if (isSameFile(item->folder(), item->fileName(), folder, name))
            return true;
    }
    return false;
}

void TaskList::startAll()
{
    // The batch lives until the function returns, so it spans the changes of all items.
    const TaskRecordBatch batch;
    for (DownloadItem *item : std::as_const(m_items))
        if (item->status() == Status::Paused)
            item->resume();
}

void TaskList::pauseAll()
{
    const TaskRecordBatch batch;
    // Waiting items first: a place freed by an earlier item must not start one about to be paused.
    for (DownloadItem *item : std::as_const(m_items))
        if (item->status() == Status::Working && item->isWaiting())
            item->pause();
    // This pass also reaches the items paused above and those that were not working, so pause()
    // has to bear being called on them.
    for (DownloadItem *item : std::as_const(m_items))
        item->pause();
}

void TaskList::removeAll(bool withFiles)
{
    const TaskRecordBatch batch;
    // Waiting items go first here too. With a limit of 2, A and B downloading and C waiting,
    // removing A first would give its place to C, which would start just to be removed.
    for (DownloadItem *item : std::as_const(m_items))
        if (item->status() == Status::Working && item->isWaiting())
            item->remove(withFiles);
    for (DownloadItem *item : std::as_const(m_items))
        item->remove(withFiles);
}

void TaskList::stopAll()
{
    // Must come before the first stop; otherwise each place freed by a stopped task would start a
    // waiting one.
    m_shared.queue->close();
    for (DownloadItem *item : std::as_const(m_items)) {
        // False means there is no end to wait for, so the item is not counted.
        if (!item->stopForQuit())
            continue;
        ++m_stopping;
        // Single-shot, so an item lowers the count once however often it signals: with three tasks
        // ending it goes 3, 2, 1, 0, and the last emits allStopped. This relies on taskStopped
        // coming after stopForQuit() has returned.
        connect(
            item, &DownloadItem::taskStopped, this,
            [this] {
                if (--m_stopping == 0)
                    Q_EMIT allStopped();
            },
            Qt::SingleShotConnection);
    }
    // Queued, so that with nothing to stop the signal still comes after stopAll() has returned,
    // and the caller can connect after the call.
    if (m_stopping == 0)
        QMetaObject::invokeMethod(this, &TaskList::allStopped, Qt::QueuedConnection);
}
