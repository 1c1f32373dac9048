#include "engine/transfer/download_task.h"

#include "engine/files/download_files.h"
#include "engine/net/curl_profile.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/probe_runner.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/log_format.h"
#include "engine/transfer/download_transfer.h"
#include "engine/transfer/rate_limiter.h"
#include "engine/transfer/retry_policy.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Starting over more often than this in one run means the server's validators cannot be trusted.
constexpr int maxRestarts = 3;

} // namespace

// What the probe finds, shared with the probe runner.
struct DownloadTask::ProbeState
{
    std::mutex mutex;
    std::condition_variable changed;
    DownloadTask *task = nullptr; // cleared when the task goes away
    bool done = false;
    bool ok = false;
    QString link;   // the url the task was created with: the download's identity
    QString source; // where the requests start: the link, or the address a browser ended at
    QString url;
    QString fileName;
    QString filePath;
    qint64 fileSize = 0;
    bool sizeKnown = false;
    bool ableToParallelDownload = false;
    RemoteValidator validator;
    QByteArray contentEncoding;
    int maxTries = 0; // the task's: failed probes of a busy server are tried again as often
    TaskError lastFailure;
    std::unique_ptr<DownloadFiles> files; // the reserved pair, until run() takes it
};

// Lets stop() on the GUI thread reach the running loop.
struct DownloadTask::LoopGate
{
    std::mutex mutex;
    std::condition_variable ended;
    bool active = false;
    CURLM *multi = nullptr;
};

DownloadTask::DownloadTask(const DownloadOptions &options, QObject *parent, const DownloadContext &context)
    : QThread(parent),
      m_probe(std::make_shared<ProbeState>()),
      m_options(options),
      m_context(context),
      m_maxBlockNum(std::clamp(options.connections, 1, maxConnections)),
      m_requestHeaders(withSessionHeaders(Headers, options.sessionHeaders)),
      m_gate(std::make_unique<LoopGate>())
{
    qRegisterMetaType<RangeProgressList>();
    qRegisterMetaType<TaskError>();
    setObjectName(u"DownloadTask"_s);
    m_probe->task = this;
    const QString &url = options.url;
    const QString &filePath = options.folder;
    const std::optional<QString> &fileName = options.fileName;
    m_probe->link = url;
    m_probe->source = options.source.isEmpty() ? url : options.source;
    m_probe->maxTries = options.maxTries;
    m_probe->url = m_probe->source;
    m_probe->filePath = filePath;
    m_probe->fileName = fileName.value_or(QString());
    ensureCurlInitialised();

    ProbeRunner::Probe probe;
    probe.url = m_probe->source;
    probe.headers = m_requestHeaders;
    probe.fileName = fileName.value_or(QString());
    probe.proxy = options.proxy;
    probe.retry = [state = m_probe, from = m_probe->source,
                   retryDelay = context.timings.retryDelay](const LinkProbeError &error, int failures) {
        return retryWait(*state, from, error, failures, retryDelay);
    };
    probe.done = [state = m_probe, url, folder = filePath,
                  given = fileName](const std::expected<LinkInfo, LinkProbeError> &probed) {
        settle(*state, url, folder, given, probed);
    };
    m_probeId = ProbeRunner::instance().start(std::move(probe));
}

std::optional<std::chrono::milliseconds> DownloadTask::retryWait(ProbeState &state, const QString &url,
                                                                 const LinkProbeError &error, int failures,
                                                                 std::chrono::milliseconds retryDelay)
{
    const std::lock_guard lock(state.mutex);
    DownloadTask *task = state.task;
    if (!task || task->isStop() || (state.maxTries > 0 && failures >= state.maxTries))
        return std::nullopt;
    // A Retry-After of nothing is no reason to ask again at once.
    const std::chrono::milliseconds wait = error.retryAfter() ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                               RetryPolicy::retryAfterWait(*error.retryAfter(), retryDelay))
                                                              : retryDelay;
    SPDLOG_INFO("Probe of {} failed, trying again in {} ms: {}", url, wait.count(), error.message());
    QMetaObject::invokeMethod(
        task,
        [task, failure = error.error()] {
            if (!task->isStop())
                Q_EMIT task->gotWrong(failure);
        },
        Qt::QueuedConnection);
    return wait;
}

void DownloadTask::settle(ProbeState &state, const QString &url, const QString &folder,
                          const std::optional<QString> &given, const std::expected<LinkInfo, LinkProbeError> &probed)
{
    // The pair is reserved under the probed name; any failure on the way is the task's error.
    std::unique_ptr<DownloadFiles> files;
    std::optional<TaskError> error;
    LinkInfo info;
    if (!probed) {
        error = probed.error().error();
    } else {
        info = *probed;
        // Names given by the user or a record are reduced too: nothing is written outside the folder.
        if (const QString safe = safeFileName(info.fileName); safe != info.fileName) {
            SPDLOG_WARN("Unsafe file name \"{}\" saved as \"{}\"", info.fileName, safe);
            info.fileName = safe;
        }
        if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
            error = TaskError::permanent(u"Cannot create the folder %1"_s.arg(folder));
        } else if (std::expected<std::unique_ptr<DownloadFiles>, TaskError> reserved = DownloadFiles::reserve(
                       {folder, info.fileName, given.has_value(), url, info.url})) {
            // From here on the pair is this task's alone: its name is final.
            files = std::move(*reserved);
            info.fileName = files->fileName();
        } else {
            error = reserved.error();
        }
    }
    const std::lock_guard lock(state.mutex);
    state.done = true;
    if (!error) {
        state.ok = true;
        state.url = info.url;
        state.fileName = info.fileName;
        state.fileSize = info.fileSize;
        state.sizeKnown = info.sizeKnown;
        state.ableToParallelDownload = info.fileSize != 0;
        state.validator = info.validator;
        state.contentEncoding = info.contentEncoding;
        state.files = std::move(files);
    } else {
        state.lastFailure = *error;
        SPDLOG_ERROR("Probe of {} failed: {}", url, error->text);
    }
    // Posted under the lock, so the task cannot go away in between; sent from the task's
    // own thread, so whoever connected to it right after constructing it hears it.
    if (DownloadTask *task = state.task) {
        if (error)
            task->m_failed = true;
        QMetaObject::invokeMethod(
            task,
            [task, error] {
                if (task->isStop())
                    return;
                // A receiver may let go of the task meanwhile (a card that takes another name).
                const QPointer<DownloadTask> alive(task);
                if (error)
                    Q_EMIT task->gotWrong(*error);
                else
                    Q_EMIT task->taskInited();
                // Its run ends at once after a failed probe, and tells its end as always.
                if (alive && task->m_startRequested && !task->isStop() && !task->isRunning() && !task->isFinished())
                    task->start();
            },
            Qt::QueuedConnection);
    }
    state.changed.notify_all();
}

RateLimiter &DownloadTask::rateLimiter() const
{
    return m_context.rateLimiter ? *m_context.rateLimiter : RateLimiter::shared();
}

DownloadTask::~DownloadTask()
{
    if (isRunning()) {
        stop();
        wait();
    }
    // A probe still waiting for its answer is dropped with its outcome.
    ProbeRunner::instance().cancel(m_probeId);
    const std::lock_guard lock(m_probe->mutex);
    m_probe->task = nullptr;
    m_probe->files.reset(); // a task never started gives its reserved pair back
}

QString DownloadTask::url() const
{
    const std::lock_guard lock(m_probe->mutex);
    return m_probe->url;
}

QString DownloadTask::fileName() const
{
    const std::lock_guard lock(m_probe->mutex);
    return m_probe->fileName;
}

QString DownloadTask::filePath() const
{
    const std::lock_guard lock(m_probe->mutex);
    return m_probe->filePath;
}

qint64 DownloadTask::fileSize() const
{
    const std::lock_guard lock(m_probe->mutex);
    return m_probe->fileSize;
}

RemoteValidator DownloadTask::validator() const
{
    const std::lock_guard lock(m_probe->mutex);
    return m_probe->validator;
}

bool DownloadTask::isInited() const
{
    const std::lock_guard lock(m_probe->mutex);
    return m_probe->ok;
}

bool DownloadTask::ableToParallelDownload() const
{
    const std::lock_guard lock(m_probe->mutex);
    return m_probe->ableToParallelDownload;
}

TaskError DownloadTask::lastFailure() const
{
    const std::lock_guard lock(m_probe->mutex);
    return m_probe->lastFailure;
}

void DownloadTask::reportError(const TaskError &error)
{
    {
        const std::lock_guard lock(m_probe->mutex);
        m_probe->lastFailure = error;
    }
    if (!isStop())
        Q_EMIT gotWrong(error);
}

void DownloadTask::failWith(const TaskError &error)
{
    m_failed = true;
    reportError(error);
}

void DownloadTask::announceFileChanged()
{
    if (!isStop())
        Q_EMIT remoteFileChanged();
}

void DownloadTask::startWhenProbed()
{
    if (m_startRequested || isStop())
        return;
    m_startRequested = true;
    bool done;
    {
        const std::lock_guard lock(m_probe->mutex);
        done = m_probe->done;
    }
    if (done)
        start();
}

void DownloadTask::announceFirstBytes()
{
    if (!m_bytesArrived.exchange(true) && !isStop())
        Q_EMIT firstBytesArrived();
}

void DownloadTask::requestStop()
{
    m_isStop = true;
    // A probe of a stopped task asks the server nothing more.
    ProbeRunner::instance().cancel(m_probeId);
    {
        // Wakes run() if it still waits for the probe.
        const std::lock_guard lock(m_probe->mutex);
        m_probe->changed.notify_all();
    }
    const std::lock_guard lock(m_gate->mutex);
    if (m_gate->active)
        curl_multi_wakeup(m_gate->multi);
}

void DownloadTask::stop()
{
    requestStop();
    std::unique_lock lock(m_gate->mutex);
    while (m_gate->active) {
        curl_multi_wakeup(m_gate->multi);
        m_gate->ended.wait_for(lock, std::chrono::milliseconds(50));
    }
}

std::optional<ExpectedDigest> DownloadTask::fileDigest() const
{
    const std::lock_guard lock(m_digestMutex);
    return m_fileDigest;
}

void DownloadTask::setFileDigest(const ExpectedDigest &digest)
{
    const std::lock_guard lock(m_digestMutex);
    m_fileDigest = digest;
}

QByteArray DownloadTask::fileSha256() const
{
    const std::lock_guard lock(m_digestMutex);
    return m_fileSha256;
}

void DownloadTask::setFileSha256(const QByteArray &digest)
{
    const std::lock_guard lock(m_digestMutex);
    m_fileSha256 = digest;
}

bool DownloadTask::probeAgain()
{
    QString source, name;
    {
        const std::lock_guard lock(m_probe->mutex);
        source = m_probe->source;
        name = m_probe->fileName;
    }
    const std::expected<LinkInfo, LinkProbeError> info = getLinkInfo(source, m_requestHeaders, name, m_options.proxy,
                                                                     &m_isStop);
    if (!info) {
        if (!isStop())
            failWith(info.error().error());
        return false;
    }
    const std::lock_guard lock(m_probe->mutex);
    m_probe->url = info->url;
    m_probe->fileSize = info->fileSize;
    m_probe->sizeKnown = info->sizeKnown;
    m_probe->ableToParallelDownload = info->fileSize != 0;
    m_probe->validator = info->validator;
    m_probe->contentEncoding = info->contentEncoding;
    return true;
}

void DownloadTask::run()
{
    std::unique_ptr<DownloadFiles> files;
    {
        std::unique_lock lock(m_probe->mutex);
        m_probe->changed.wait(lock, [this] { return m_probe->done || isStop(); });
        if (!m_probe->ok || isStop())
            return;
        files = std::move(m_probe->files);
        if (!m_probe->sizeKnown)
            m_maxBlockNum = 1;
    }
    if (!files)
        return;
    for (int restarts = 0;; ++restarts) {
        DownloadTransfer::Plan plan;
        {
            const std::lock_guard lock(m_probe->mutex);
            plan = {m_probe->url,       m_probe->link,      quint64(m_probe->fileSize),
                    m_probe->sizeKnown, m_probe->validator, m_probe->contentEncoding};
            // The probe may have ended on another site: the session's credentials stay with theirs.
            m_requestHeaders = withSessionHeaders(Headers, sessionHeadersFor(m_options.sessionHeaders, m_probe->source,
                                                                             m_probe->url));
        }
        DownloadTransfer transfer(*this, *files, plan);
        if (transfer.prepare(restarts > 0)) {
            {
                // Ordered with stop(): either stop() sees the loop active and waits for it,
                // or the loop sees isStop and starts nothing.
                const std::lock_guard lock(m_gate->mutex);
                m_gate->active = !isStop();
                m_gate->multi = transfer.multi();
            }
            if (m_gate->active)
                transfer.loop();
            const std::lock_guard lock(m_gate->mutex);
            m_gate->active = false;
            m_gate->multi = nullptr;
            m_gate->ended.notify_all();
        }
        switch (transfer.finish()) {
        case DownloadTransfer::Outcome::Completed:
            m_completed = true;
            SPDLOG_INFO("Task {} finished!", files->fileName());
            if (!isStop())
                Q_EMIT taskFinished();
            return;
        case DownloadTransfer::Outcome::Changed:
            break;
        case DownloadTransfer::Outcome::Stopped:
        case DownloadTransfer::Outcome::Failed:
            return;
        }
        if (isStop())
            return;
        if (restarts + 1 > maxRestarts) {
            failWith(TaskError::permanent(
                u"FileChanged: the file on the server changed %1 times during the download (%2)"_s.arg(restarts + 1)
                    .arg(transfer.changeReason())));
            return;
        }
        announceFileChanged();
        if (!probeAgain())
            return;
    }
}

std::optional<DownloadTask::Split> DownloadTask::planSplit(const QList<ByteRange> &workers, quint64 thresholdBytes,
                                                           quint64 *largestRemainder)
{
    qsizetype index = -1;
    quint64 largest = 0;
    quint64 p = 0;
    for (qsizetype i = 0; i < workers.size(); ++i) {
        const ByteRange &worker = workers[i];
        const quint64 remainder = worker.process < worker.endPos ? worker.endPos - worker.process : 0;
        if (remainder > largest) {
            largest = remainder;
            index = i;
            p = worker.process;
        }
    }
    if (largestRemainder)
        *largestRemainder = largest;
    if (index < 0 || largest <= thresholdBytes)
        return std::nullopt;
    const quint64 base = largest / 2;
    const quint64 rest = largest % 2;
    return Split{index, largest, p + base + rest, p + base + rest + 1};
}
