#include "core/tasks/download_item.h"

#include "core/logging/logger.h"
#include "core/settings/config.h"
#include "core/settings/proxy_setting.h"
#include "core/tasks/download_queue.h"
#include "core/tasks/live_file_name.h"
#include "core/tasks/task_record_batch.h"
#include "engine/probe/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// A record change that failed, where the step has nothing more to say about it.
void logRecordError(const QString &error)
{
    LOG_UNHANDLED_ERROR(u"OSError"_s, error);
}

bool hasStarted(const DownloadTask &task)
{
    return task.isRunning() || task.isFinished() || task.isStartRequested();
}

} // namespace

QString DownloadItem::statusText(Status status)
{
    switch (status) {
    case Status::Working:
        return u"working"_s;
    case Status::Paused:
        return u"paused"_s;
    case Status::Finished:
        return u"finished"_s;
    case Status::Canceled:
        return u"canceled"_s;
    }
    return {};
}

std::optional<DownloadItem::Status> DownloadItem::statusFromText(const QString &text)
{
    for (const Status status : {Status::Working, Status::Paused, Status::Finished, Status::Canceled})
        if (statusText(status) == text)
            return status;
    return std::nullopt;
}

DownloadItem::DownloadItem(const Request &request, const Shared &shared, QObject *parent)
    : QObject(parent),
      m_shared(shared),
      m_url(request.url),
      m_folder(request.folder),
      m_connections(request.connections),
      m_status(request.status),
      m_fromRecord(request.fromRecord),
      m_session(request.session),
      m_digests(request.digests)
{
    if (!request.fileName.isEmpty()) {
        // The file is always written under the reduced name; the record keeps the name it was stored with.
        m_fileName = safeFileName(request.fileName);
        m_recordName = m_fromRecord ? request.fileName : m_fileName;
        if (m_fileName != request.fileName)
            SPDLOG_WARN("Unsafe file name \"{}\" saved as \"{}\"", request.fileName, m_fileName);
    }
    if (m_status == Status::Finished) {
        m_nameKnown = true;
        return;
    }
    createTask();
    // A name given with the request is settled at once: whoever shows the item reads its state.
    if (hasFileName())
        onTaskInited();
}

DownloadItem::~DownloadItem()
{
    if (m_shared.queue)
        m_shared.queue->finish(this);
}

QString DownloadItem::filePath() const
{
    return QDir(m_folder).filePath(m_fileName);
}

quint64 DownloadItem::fileSize() const
{
    return m_task ? quint64(std::max<qint64>(m_task->fileSize(), 0)) : 0;
}

std::optional<ExpectedDigest> DownloadItem::fileDigest() const
{
    return m_task ? m_task->fileDigest() : std::nullopt;
}

void DownloadItem::createTask()
{
    ++m_taskGeneration;
    DownloadOptions options;
    options.url = m_url;
    // With the browser's session the task asks where the browser ended up, as the browser would;
    // the download stays the link's, so that it resumes from the link after a restart.
    options.source = m_session.url;
    options.folder = m_folder;
    if (hasFileName())
        options.fileName = m_fileName;
    options.connections = m_connections;
    options.proxy = getProxy();
    options.sessionHeaders = m_session.headers;
    options.expectedDigest = m_digests.expected;
    // Every finished file offers its SHA-256, hashed as the bytes arrive rather than read again.
    options.computeSha256 = true;
    // A browser's link may serve only the requests the browser would make.
    options.firstRangeToEnd = !m_session.isEmpty();
    options.reassignThreshold = quint64(cfg.maxReassignSize.value().toInt()) * 1048576;
    m_task = std::make_unique<DownloadTask>(options, nullptr, m_shared.engine);
    m_taskFailed = false;
    m_checksumFailed = false;
    connectTask();
}

void DownloadItem::renewTask()
{
    stopTask();
    // A new task takes the download's files at its probe; the one still ending holds them until
    // it has, so the new one is made then (onTaskStopped).
    if (!m_stopping)
        createTask();
}

bool DownloadItem::stopTask()
{
    leaveQueue();
    if (!m_task)
        return false;
    // From here on the task's signals are not applied, except its completion.
    ++m_taskGeneration;
    std::unique_ptr<DownloadTask> task = std::move(m_task);
    // A task whose thread waits for its probe to answer has nothing to end.
    if (!hasStarted(*task) || task->isFinished() || !task->isRunning()) {
        if (hasStarted(*task))
            finishQueuePlace();
        return false;
    }
    // Only one task of an item runs at a time: a resume waits until the stopped one has ended.
    Q_ASSERT(!m_stopping);
    task->requestStop();
    m_stopping = std::move(task);
    m_stoppingGeneration = m_taskGeneration - 1;
    return true;
}

void DownloadItem::finishQueuePlace()
{
    if (m_shared.queue)
        m_shared.queue->finish(this);
}

void DownloadItem::leaveQueue()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    finishQueuePlace();
}

void DownloadItem::maybeStart()
{
    if (m_halted || m_status != Status::Working || !m_task || hasStarted(*m_task) || !hasFileName() || m_stopping
        || m_waiting)
        return;
    if (!m_shared.queue) {
        beginDownload();
        return;
    }
    if (m_shared.queue->request(this, [this] { beginDownload(); }))
        return;
    m_waiting = true;
    Q_EMIT queued();
}

void DownloadItem::beginDownload()
{
    const bool fromQueue = m_waiting;
    m_waiting = false;
    if (m_halted || !m_task || m_status != Status::Working) {
        // The place came to an item that no longer wants it.
        finishQueuePlace();
        return;
    }
    m_task->startWhenProbed();
    if (fromQueue)
        Q_EMIT starting();
}

void DownloadItem::connectTask()
{
    DownloadTask *task = m_task.get();
    const quint64 generation = m_taskGeneration;
    // Signals already queued by a task let go are dropped, except its completion and its end.
    connect(task, &DownloadTask::taskInited, this, [this, generation] {
        if (generation == m_taskGeneration)
            onTaskInited();
    });
    connect(task, &DownloadTask::rangeProgressChanged, this, [this, generation](const RangeProgressList &report) {
        if (generation == m_taskGeneration && m_task)
            Q_EMIT progressed(report);
    });
    connect(task, &DownloadTask::taskFinished, this, [this, generation] { onTaskCompleted(generation); });
    connect(task, &DownloadTask::gotWrong, this, [this, generation](const TaskError &error) {
        if (generation == m_taskGeneration)
            onTaskError(error);
    });
    connect(task, &DownloadTask::verifying, this, [this, generation] {
        // Only a check against a given digest is news to the user; the SHA-256 alone goes unsaid.
        if (generation == m_taskGeneration && m_digests.expected && m_status == Status::Working)
            Q_EMIT verifying();
    });
    connect(task, &DownloadTask::firstBytesArrived, this, [this, generation] {
        if (generation == m_taskGeneration)
            Q_EMIT bytesArrived();
    });
    connect(task, &DownloadTask::remoteFileChanged, this, [this, generation] {
        if (generation == m_taskGeneration)
            Q_EMIT remoteFileChanged();
    });
    connect(task, &QThread::finished, this, [this, generation] { onTaskThreadFinished(generation); });
    // The probe starts with the task and may have reported before these connections existed.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_taskGeneration || !m_task)
                return;
            if (m_task->hasFailed())
                onTaskError(m_task->lastFailure());
            else if (!m_nameKnown && !m_task->fileName().isEmpty())
                onTaskInited();
        },
        Qt::QueuedConnection);
}

void DownloadItem::onTaskInited()
{
    if (!m_task)
        return;
    // A name given with the request was checked by the list; a probed one is checked here.
    const bool probed = m_fileName.isEmpty();
    QString name = m_task->fileName();
    if (probed && m_shared.nameTaken) {
        const QString freeName = freeLiveFileName(m_folder, name, [this](const QString &candidate) {
            return m_shared.nameTaken(this, m_folder, candidate);
        });
        if (freeName != name) {
            SPDLOG_INFO("{} is being downloaded into {} by another task, saving as {}", name, m_folder, freeName);
            // The probing task has not started; one for the free name takes its place.
            name = freeName;
            m_fileName = freeName;
            stopTask();
            createTask();
        }
    }
    m_fileName = name;
    if (!m_nameKnown) {
        m_nameKnown = true;
        if (!m_fromRecord) {
            m_recordName = m_fileName;
            changeRecord(std::nullopt, m_status);
        }
    }
    Q_EMIT nameSettled();
    maybeStart();
}

void DownloadItem::onTaskError(const TaskError &error)
{
    m_taskFailed = m_task && m_task->hasFailed();
    const std::optional<ExpectedDigest> actual = fileDigest();
    m_checksumFailed = m_taskFailed && m_digests.expected && actual && *actual != *m_digests.expected;
    Q_EMIT wentWrong(error, m_taskFailed);
}

bool DownloadItem::isLost() const
{
    if (m_status == Status::Finished)
        return !QFileInfo::exists(filePath());
    return m_taskFailed;
}

bool DownloadItem::isOutdatedBy(std::optional<qint64> size, const RemoteValidator &validator) const
{
    if (m_status != Status::Finished)
        return false;
    const QFileInfo file(filePath());
    if (!file.exists())
        return false;
    return (size && *size != m_finishedSize.value_or(file.size()))
           || (!m_finishedValidator.isEmpty() && m_finishedValidator.contradicts(validator));
}

void DownloadItem::restart()
{
    if (m_status == Status::Paused) {
        resume();
        return;
    }
    const bool wasFinished = m_status == Status::Finished;
    if (!wasFinished && m_status != Status::Working)
        return;
    renewTask();
    if (wasFinished) {
        changeRecord(Status::Finished, Status::Working);
        // The file is downloaded again: its SHA-256 comes with the new download.
        m_digests.sha256.clear();
        m_status = Status::Working;
    }
    Q_EMIT starting();
    maybeStart();
}

void DownloadItem::onTaskCompleted(quint64 generation)
{
    if (m_status == Status::Finished || m_status == Status::Canceled)
        return;
    // A completion that was queued before its task was let go still counts; a task
    // created since (a quick resume) has nothing left to do.
    if (generation == m_taskGeneration && m_task) {
        if (const QByteArray sha256 = m_task->fileSha256(); !sha256.isEmpty())
            m_digests.sha256 = sha256;
        m_finishedValidator = m_task->validator();
        // The server's count, which a decoded content coding does not match on the disk.
        if (m_task->fileSize() > 0)
            m_finishedSize = m_task->fileSize();
    }
    if (generation != m_taskGeneration)
        stopTask();
    changeRecord(m_status, Status::Finished);
    m_status = Status::Finished;
    Q_EMIT completed();
}

void DownloadItem::onTaskThreadFinished(quint64 generation)
{
    if (m_stopping && generation == m_stoppingGeneration) {
        onTaskStopped();
        return;
    }
    if (generation != m_taskGeneration || !m_task)
        return;
    // The current task ended by itself: completed, or failed for good. Its place is free.
    finishQueuePlace();
    Q_EMIT taskEnded();
}

void DownloadItem::onTaskStopped()
{
    m_stopping->wait();
    m_stopping.reset();
    finishQueuePlace();
    if (m_status == Status::Canceled && m_deleteFilesWhenStopped) {
        m_deleteFilesWhenStopped = false;
        deleteFiles();
    }
    Q_EMIT taskStopped();
    // A resume that came while the task was ending: its task, now that the files are free.
    if (m_status == Status::Working && !m_task && !m_halted)
        createTask();
    maybeStart();
}

void DownloadItem::pauseOrResume()
{
    if (m_status == Status::Working)
        pause();
    else if (m_status == Status::Paused)
        resume();
}

void DownloadItem::pause()
{
    if (m_status != Status::Working)
        return;
    stopTask();
    if (hasRecord())
        changeRecord(Status::Working, Status::Paused, [this](const QString &error) {
            SPDLOG_WARN("Task:{}, 暂停时遇到错误: OSError: {}", m_fileName, error);
        });
    m_status = Status::Paused;
    Q_EMIT paused();
}

void DownloadItem::resume()
{
    if (m_status != Status::Paused)
        return;
    renewTask();
    if (hasRecord())
        changeRecord(Status::Paused, Status::Working);
    m_status = Status::Working;
    Q_EMIT starting();
    maybeStart();
}

bool DownloadItem::stopForQuit()
{
    m_halted = true;
    stopTask();
    return m_stopping != nullptr;
}

void DownloadItem::remove(bool withFiles)
{
    if (m_status == Status::Canceled)
        return;
    if (m_status == Status::Working)
        pause();
    // A never-started task of an item built as paused goes too, before any file is touched.
    stopTask();
    if (withFiles && hasFileName()) {
        if (m_stopping)
            m_deleteFilesWhenStopped = true;
        else
            deleteFiles();
    }
    if (hasRecord())
        changeRecord(m_status, std::nullopt);
    m_status = Status::Canceled;
    Q_EMIT removed();
}

void DownloadItem::deleteFiles()
{
    const QString dataPath = filePath();
    int deleted = 0;
    for (const QString &path : QStringList{dataPath, dataPath + u".obl"_s}) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            continue;
        QFile file(path);
        if (!file.remove()) {
            SPDLOG_WARN("Task:{}, 删除时遇到错误: {}", m_fileName, file.errorString());
            return;
        }
        ++deleted;
    }
    if (deleted == 2)
        SPDLOG_INFO("self:{}, delete file successfully!", m_fileName);
}

TaskRecord DownloadItem::record(Status status) const
{
    // A finished line keeps the SHA-256, so that the item rebuilt from it still offers it.
    return TaskRecord{m_url,
                      m_recordName,
                      m_folder,
                      m_connections,
                      statusText(status),
                      m_digests.expected,
                      status == Status::Finished ? m_digests.sha256 : QByteArray()};
}

void DownloadItem::changeRecord(std::optional<Status> from, std::optional<Status> to,
                                const std::function<void(const QString &error)> &onError)
{
    RecordChange change;
    if (from)
        change.from = record(*from);
    if (to)
        change.to = record(*to);
    TaskRecordBatch::submit(m_shared.recordPath, change, onError ? onError : logRecordError);
}
