/*
 * Downloads one file over several HTTP range requests at once, writing into a single data file and
 * keeping a ".obl" progress file beside it for resuming. A probe thread started by the constructor
 * finds the real link, name and size, and run() waits for that before building a Transfer. The
 * Transfer plans or reloads the ranges in prepare(), then loop() drives a curl multi handle:
 * callbacks write bytes and advance workers, finished jobs split the largest remaining range, and
 * failed ones are retried. Two shared states cross threads: ProbeState for the probe's result and
 * LoopGate for stopping. A range's end is inclusive throughout, so a finished worker stands one
 * byte past it.
 */
#include "app/common/download_task.h"

#include "app/common/config.h"
#include "app/common/curl_profile.h"
#include "app/common/logger.h"
#include "app/common/methods.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

// Both the unit of disk writes and the receive buffer size asked of curl, so a full buffer can go
// to disk without passing through a job's own chunk.
constexpr qsizetype chunkSize = 65536;
// Caps the ranges of the first plan as well as curl's connection pool, so each range can have its
// own connection.
constexpr int maxConnections = 256;

// One positioned write; on POSIX a single pwrite, so the file position is never shared state.
bool writeAt(QFile &file, quint64 offset, const char *data, qint64 length)
{
#ifdef Q_OS_UNIX
    // The descriptor is written to directly, behind QFile's back; that needs the files opened
    // Unbuffered, or QFile could hold data of its own.
    const int fd = file.handle();
    while (length > 0) {
        // pwrite may take fewer bytes than offered, so the loop advances data and offset by what
        // was really written and goes on with the rest.
        const ssize_t written = ::pwrite(fd, data, size_t(length), off_t(offset));
        if (written < 0) {
            // A signal interrupted the call before anything was written; the same piece is tried
            // again.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= written;
        offset += quint64(written);
    }
    return true;
#else
    // Seek and write are two steps on one shared position, which works because the data and
    // progress files are written only from the task's own thread.
    return file.seek(qint64(offset)) && file.write(data, length) == length;
#endif
}

QString workerText(int number, const DownloadWorker &worker)
{
    return u"#%1[%2-%3]"_s.arg(number).arg(worker.startPos).arg(worker.endPos);
}

} // namespace

// What the probe thread finds, shared with it so that it may outlive the task.
struct DownloadTask::ProbeState
{
    // Guards the plain fields below; abandoned is atomic because the probe polls it without the
    // lock.
    std::mutex mutex;
    std::condition_variable changed;
    DownloadTask *task = nullptr; // cleared when the task goes away
    std::atomic_bool abandoned{false}; // nobody waits for the outcome any more
    // Set on success and on failure alike, while ok is set on success only; run() waits for done
    // and then looks at ok.
    bool done = false;
    bool ok = false;
    QString url;
    QString fileName;
    QString filePath;
    qint64 fileSize = 0;
    bool ableToParallelDownload = false;
    TaskError lastFailure;
};

// Lets stop() on the GUI thread reach the running loop.
struct DownloadTask::LoopGate
{
    // Held while the loop is marked active or inactive, so multi can be used from another thread
    // only while it still exists.
    std::mutex mutex;
    std::condition_variable ended;
    bool active = false;
    CURLM *multi = nullptr;
};

// ---- the transfer: everything here runs on the task's own thread ----

class DownloadTask::Transfer
{
public:
    Transfer(DownloadTask &task, QString url, QString fileName, QString folder, quint64 fileSize);
    ~Transfer();

    bool prepare();
    void loop();
    bool completed() const { return m_completed; }

private:
    friend class DownloadTask;

    // One running range request with its curl handle. The handle stores raw pointers to this
    // object and to its error buffer, so a Job must keep its address; m_jobs therefore holds them
    // by unique_ptr.
    struct Job
    {
        Transfer *owner = nullptr;
        DownloadWorker *worker = nullptr;
        int number = 0;
        CurlEasy easy;
        CurlSlist headers;
        std::unique_ptr<char[]> chunk;
        // Bytes waiting in chunk. They are not counted in the worker's process until written, so
        // dropping them loses nothing but the transfer time.
        qsizetype fill = 0;
        long status = 0;
        QByteArray contentRange;
        bool validated = false;
        // The worker's range is fully written. onJobDone() tests this before the curl result,
        // because ending a transfer early on purpose looks like a write error to curl.
        bool reachedEnd = false;
        // Leading bytes of the body to throw away when the server sends the whole file although
        // the start is already on disk.
        quint64 skip = 0;
        // The end that was asked for in the request. A split can lower the worker's endPos
        // meanwhile, and the difference tells onBody() to cut the transfer.
        quint64 requestedEnd = 0;
        // Bytes written by the current attempt; any progress restarts the count of failures in a
        // row.
        quint64 attemptWritten = 0;
        int failures = 0;
        bool inMulti = false;
        // Set only while the job waits for its next attempt; loop() clears it when the time has
        // come.
        std::optional<Clock::time_point> retryAt;
        QString failure;
        int failureStatus = 0; // the HTTP status behind failure, if any
        char errorBuffer[CURL_ERROR_SIZE] = {};
    };

    static size_t onHeader(char *data, size_t size, size_t count, void *user);
    static size_t onBody(char *data, size_t size, size_t count, void *user);

    void loadWorkers();
    void freshPlan(const QString &reason);
    void startJob(DownloadWorker *worker);
    void startAttempt(Job &job);
    bool validate(Job &job);
    bool writeChunk(Job &job, const char *data, qsizetype length);
    void onJobDone(Job &job, CURLcode result);
    void endJob(Job &job);
    void reassignWorker();
    // A server that ignores Range or answers another one: nothing is written at a wrong offset.
    void fallBackToOneConnection();
    void supervisorPass();
    void fail(const TaskError &error);
    bool allComplete() const;
    QList<DownloadWorker> workerValues() const;

    DownloadTask &m_task;
    QString m_url;
    QString m_fileName;
    QString m_folder;
    quint64 m_fileSize;
    // Fixed at construction and left false even when the end of the stream reveals the size, so an
    // open-ended download is never split.
    bool m_sizeKnown;
    QFile m_data;
    QFile m_progress;
    CURLM *m_multi = nullptr;
    QByteArray m_urlBytes;
    // Workers live here for the whole run; m_workers holds them in file order.
    std::list<DownloadWorker> m_storage;
    QList<DownloadWorker *> m_workers;
    std::list<std::unique_ptr<Job>> m_jobs; // `tasks`: running jobs in start order
    int m_nextNumber = 0;
    bool m_oneConnection = false;
    bool m_rangeBroken = false; // the server's ranges cannot be trusted: plain GETs from byte 0
    // Raised from inside curl's callbacks and acted on at the top of loop(), since handles must
    // not be removed from the multi handle while it is running a callback.
    bool m_fallbackRequested = false;
    bool m_completed = false;
    bool m_failed = false;
    QByteArray m_records;
    WorkerInfoList m_report;
    Clock::time_point m_nextPass;
};

DownloadTask::Transfer::Transfer(DownloadTask &task, QString url, QString fileName, QString folder,
                                 quint64 fileSize)
    : m_task(task), m_url(std::move(url)), m_fileName(std::move(fileName)), m_folder(std::move(folder)),
      m_fileSize(fileSize), m_sizeKnown(fileSize > 0), m_urlBytes(m_url.toUtf8())
{
}

DownloadTask::Transfer::~Transfer()
{
    // Curl wants easy handles taken out of the multi handle before they are freed, and the multi
    // handle cleaned up last.
    for (auto &job : m_jobs)
        if (job->inMulti)
            curl_multi_remove_handle(m_multi, job->easy.get());
    m_jobs.clear();
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

bool DownloadTask::Transfer::prepare()
{
    const QString path = QDir(m_folder).filePath(m_fileName);
    m_data.setFileName(path);
    // ReadWrite creates a missing file and keeps an existing one's content.
    if (!m_data.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        // Permanent, because trying the same path again would not help, unlike the failed curl
        // pool below, which is reported as transient.
        fail(TaskError::permanent(u"OSError: cannot open %1: %2"_s.arg(path, m_data.errorString())));
        return false;
    }
    if (m_task.isStop())
        return false;
    ensureCurlInitialised();
    m_multi = curl_multi_init();
    if (!m_multi) {
        fail(TaskError::transient(u"NetworkError: cannot create the connection pool"_s));
        return false;
    }
    curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, long(maxConnections));
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, long(maxConnections));
    // One TCP connection per range: never several ranges multiplexed on one connection.
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_NOTHING));
    // Needs the data file open and the multi handle made: it compares the file's size with the
    // recorded progress and stores the handle in every worker.
    loadWorkers();
    return !m_failed && !m_task.isStop();
}

// Takes over the ranges of an earlier run only if they pass every check: readable, decodable, not
// empty, covering exactly the size reported now, and backed by enough bytes in the data file. Any
// miss ends in freshPlan(), which starts from byte 0.
void DownloadTask::Transfer::loadWorkers()
{
    const QString progressPath = m_data.fileName() + u".obl"_s;
    if (!m_sizeKnown) {
        // Without a size nothing in a progress file can be checked: start over.
        freshPlan(QFile::exists(progressPath) ? u"the server reports no size"_s : QString());
        return;
    }
    QFile file(progressPath);
    if (!file.exists()) {
        freshPlan(QString());
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        SPDLOG_ERROR("Failed to load workers: {}", file.errorString());
        freshPlan(QString());
        return;
    }
    QString error;
    const std::optional<QList<DownloadWorker>> stored = progress_file::decode(file.readAll(), &error);
    if (!stored) {
        SPDLOG_ERROR("Failed to load workers: {}", error);
        freshPlan(QString());
        return;
    }
    if (stored->isEmpty()) {
        freshPlan(QString());
        return;
    }
    if (!progress_file::tilesFile(*stored, m_fileSize)) {
        freshPlan(u"its %1 ranges do not cover the %2 bytes the server reports now"_s.arg(stored->size()).arg(m_fileSize));
        return;
    }
    // Bytes the progress file counts as written must be in the data file.
    quint64 needed = 0;
    // process is the next byte to write, so it equals the file length needed so far. With ranges
    // 0-99 at 60 and 100-199 at 130, the file must hold at least 130 bytes. A worker that has not
    // moved wrote nothing and is left out.
    for (const DownloadWorker &worker : *stored)
        if (worker.process > worker.startPos)
            needed = std::max(needed, worker.process);
    if (quint64(m_data.size()) < needed) {
        freshPlan(u"the data file holds %1 bytes but %2 were recorded"_s.arg(m_data.size()).arg(needed));
        return;
    }
    for (DownloadWorker worker : *stored) {
        worker.client = m_multi;
        // std::list never moves its elements, so the pointer taken here stays valid when later
        // splits add workers.
        m_workers.append(&m_storage.emplace_back(worker));
    }
    SPDLOG_DEBUG("Task {} resumes {} ranges from {}", m_fileName, m_workers.size(), progressPath);
}

// The reason is only for the log; an empty one starts over without a warning. Existing data is
// truncated in either case, and if that fails m_failed makes prepare() return false.
void DownloadTask::Transfer::freshPlan(const QString &reason)
{
    if (!reason.isEmpty())
        SPDLOG_WARN("Task {}: progress file not used ({}), starting over", m_fileName, reason);
    // Leftovers of an older, larger file must not survive into the finished one.
    if (m_data.size() > 0) {
        SPDLOG_DEBUG("Task {}: truncating the {} bytes already in {}", m_fileName, m_data.size(), m_data.fileName());
        if (!m_data.resize(0)) {
            fail(TaskError::permanent(u"OSError: cannot truncate %1: %2"_s.arg(m_data.fileName(), m_data.errorString())));
            return;
        }
    }
    if (!m_sizeKnown) {
        // One open-ended request, written until the stream ends; a retry resumes with a range
        // and a server that answers it with the whole file again is read past what we have.
        m_oneConnection = true;
        SPDLOG_INFO("Task {}: the server reports no size, reading one stream until it ends", m_fileName);
        m_workers.append(&m_storage.emplace_back(DownloadWorker{0, 0, openEnd, m_multi}));
        return;
    }
    // Files with fewer bytes than wanted ranges get fewer ranges, each at least one byte long.
    const QList<std::pair<quint64, quint64>> ranges = clacDivisionalRange(m_fileSize, m_task.m_maxBlockNum);
    if (ranges.size() < m_task.m_maxBlockNum)
        SPDLOG_DEBUG("Task {}: {} bytes make only {} ranges", m_fileName, m_fileSize, ranges.size());
    for (const auto &[start, end] : ranges)
        m_workers.append(&m_storage.emplace_back(DownloadWorker{start, start, end, m_multi}));
}

void DownloadTask::Transfer::loop()
{
    // Jobs are only queued here; no bytes move until curl_multi_perform() runs below, after the
    // progress file has been opened.
    for (DownloadWorker *worker : std::as_const(m_workers)) {
        if (m_task.isStop())
            return;
        if (worker->isComplete())
            continue;
        startJob(worker);
    }
    if (m_task.isStop())
        return;
    m_progress.setFileName(m_data.fileName() + u".obl"_s);
    // Not emptied on open: the first pass below rewrites it whole at once, so a stop in
    // between never leaves an empty progress file behind.
    if (!m_progress.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        fail(TaskError::permanent(u"OSError: cannot open %1: %2"_s.arg(m_progress.fileName(), m_progress.errorString())));
        return;
    }
    // Due at once, so the first turn of the loop writes the progress file before any data arrives.
    m_nextPass = Clock::now();
    while (!m_task.isStop() && !m_failed) {
        if (m_fallbackRequested)
            fallBackToOneConnection();
        if (allComplete()) {
            // A last pass reports the final positions and records them before the loop is left.
            supervisorPass();
            m_completed = true;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= m_nextPass) {
            supervisorPass();
            m_nextPass = now + m_task.m_timings.reportInterval;
        }
        // startAttempt() changes a job but never the list itself, so iterating here is sound. Jobs
        // are added or removed only in startJob(), endJob() and the fallback.
        for (auto &job : m_jobs) {
            if (job->retryAt && *job->retryAt <= now && !m_task.isStop()) {
                job->retryAt.reset();
                startAttempt(*job);
            }
        }
        int running = 0;
        curl_multi_perform(m_multi, &running);
        while (true) {
            int queued = 0;
            CURLMsg *message = curl_multi_info_read(m_multi, &queued);
            if (!message)
                break;
            if (message->msg != CURLMSG_DONE)
                continue;
            Job *job = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char **>(&job));
            // The message belongs to curl and is gone once its handle is removed, so the result is
            // copied first.
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(m_multi, job->easy.get());
            // Cleared before onJobDone(), which may destroy the job or set it up for a retry.
            job->inMulti = false;
            onJobDone(*job, result);
        }
        // Skips the wait, so that a stop, a failure, a fallback or completion is handled at the
        // top of the loop without delay.
        if (m_task.isStop() || m_failed || m_fallbackRequested || allComplete())
            continue;
        // Sleeps until the next report or the earliest retry, whichever comes first, and at most
        // one second. A report due in 400 ms and a retry due in 150 ms give a wait of 150 ms.
        Clock::time_point wake = m_nextPass;
        for (const auto &job : m_jobs)
            if (job->retryAt)
                wake = std::min(wake, *job->retryAt);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        // Unlike curl_multi_wait(), this also sleeps when no transfer is running, so a loop whose
        // jobs all wait for a retry does not spin. curl_multi_wakeup() from requestStop() ends the
        // sleep early.
        curl_multi_poll(m_multi, nullptr, 0, int(std::clamp<qint64>(wait, 0, 1000)), nullptr);
    }
}

void DownloadTask::Transfer::startJob(DownloadWorker *worker)
{
    auto job = std::make_unique<Job>();
    job->owner = this;
    job->worker = worker;
    job->number = m_nextNumber++;
    job->easy.reset(curl_easy_init());
    job->chunk = std::make_unique<char[]>(chunkSize);
    CURL *easy = job->easy.get();
    // Applied first, so the options set below win where both touch the same one.
    applyRequestProfile(easy, m_task.m_proxy, true, m_task.m_timings.timeout);
    curl_easy_setopt(easy, CURLOPT_URL, m_urlBytes.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, job.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(chunkSize));
    SPDLOG_DEBUG("Task {}, starting the thread {}...", m_fileName, workerText(job->number, *worker));
    // The job goes into m_jobs before its handle joins the multi handle, so the cleanup paths can
    // find it.
    Job &started = *m_jobs.emplace_back(std::move(job));
    startAttempt(started);
}

// Sends the first request of a job or a retry from the first unwritten byte. The handle must not
// be in the multi handle at this point: the header list it uses is replaced, and curl keeps only a
// pointer to that list.
void DownloadTask::Transfer::startAttempt(Job &job)
{
    if (m_task.isStop())
        return;
    const DownloadWorker &worker = *job.worker;
    QByteArray range;
    if (!m_rangeBroken) {
        // A worker for 100-199 that has written up to byte 149 asks for "bytes=150-199"; an
        // open-ended one at 150 asks for "bytes=150-".
        range = "range: bytes=" + QByteArray::number(worker.process) + '-';
        if (worker.endPos != openEnd)
            range += QByteArray::number(worker.endPos);
    }
    job.headers = buildHeaderList(m_task.m_requestHeaders, range);
    job.requestedEnd = worker.endPos;
    curl_easy_setopt(job.easy.get(), CURLOPT_HTTPHEADER, job.headers.get());
    // Everything that belongs to one attempt is reset; failures is left alone because it counts
    // across attempts.
    job.fill = 0;
    job.status = 0;
    job.contentRange.clear();
    job.validated = false;
    job.reachedEnd = false;
    job.skip = 0;
    job.attemptWritten = 0;
    job.failure.clear();
    job.failureStatus = 0;
    job.errorBuffer[0] = 0;
    curl_multi_add_handle(m_multi, job.easy.get());
    job.inMulti = true;
}

size_t DownloadTask::Transfer::onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *job = static_cast<Job *>(user);
    const size_t length = size * count;
    const QByteArrayView line = QByteArrayView(data, qsizetype(length)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response of a redirect chain: only the last one counts.
        const qsizetype space = line.indexOf(' ');
        // "HTTP/1.1 206 Partial Content" has its first space at 8, and the three characters after
        // it give 206. The min() keeps a short status line from being cut past its end, and text
        // that is no number gives 0.
        job->status = space > 0 ? line.sliced(space + 1).first(std::min<qsizetype>(3, line.size() - space - 1)).toByteArray().toLong() : 0;
        job->contentRange.clear();
    } else if (line.size() > 14 && line.first(14).compare("content-range:", Qt::CaseInsensitive) == 0) {
        job->contentRange = line.sliced(14).trimmed().toByteArray();
    }
    return length;
}

// Decides whether a response's body belongs at the worker's position. It runs before the first
// body byte is written, or from onJobDone() when there was no body. On refusal it fills in
// job.failure, and may also fail the task or request the fallback.
bool DownloadTask::Transfer::validate(Job &job)
{
    const quint64 process = job.worker->process;
    if (job.status == 206) {
        // "bytes A-B/T": the body starts at A.
        const QByteArray text = job.contentRange;
        // For "bytes 500-999/2000" the dash is at 9, so the three characters from 6 on give 500 as
        // the first byte; dash > 6 demands at least one character there.
        const qsizetype dash = text.indexOf('-');
        bool ok = text.startsWith("bytes ") && dash > 6;
        const quint64 first = ok ? text.mid(6, dash - 6).trimmed().toULongLong(&ok) : 0;
        if (!ok) {
            job.failure = u"RangeError: partial response without a usable Content-Range (\"%1\")"_s.arg(QString::fromLatin1(text));
            return false;
        }
        // The total after "/" tells whether the file on the server is still the one planned for.
        bool totalKnown = false;
        // A total of "*" does not parse as a number, which leaves totalKnown false and skips the
        // comparison.
        const quint64 total = text.mid(text.lastIndexOf('/') + 1).trimmed().toULongLong(&totalKnown);
        if (m_sizeKnown && totalKnown && total != m_fileSize) {
            job.failure = u"RangeError: the file on the server now has %1 bytes instead of %2"_s.arg(total).arg(m_fileSize);
            // The bytes on disk come from a file of another size, so retrying or falling back
            // would mix two versions; the whole task ends.
            fail(TaskError::permanent(job.failure));
            return false;
        }
        if (first != process) {
            job.failure = u"RangeError: asked for bytes from %1, the server sent bytes from %2"_s.arg(process).arg(first);
            if (m_sizeKnown && !m_rangeBroken)
                m_fallbackRequested = true;
            return false;
        }
        return true;
    }
    if (job.status == 200) {
        // The whole file from byte 0: usable as it is for a range at 0, or when this is the only connection.
        if (process == 0 || m_oneConnection) {
            // Zero for a range at 0. On the only connection with 150 bytes already written, the
            // first 150 bytes of the body are dropped and byte 150 is the first one stored.
            job.skip = process;
            return true;
        }
        job.failure = u"RangeError: the server ignored the range from byte %1 and sent the whole file"_s.arg(process);
        m_fallbackRequested = true;
        return false;
    }
    job.failure = u"HTTPStatusError: status %1 for url '%2'"_s.arg(job.status).arg(m_url);
    job.failureStatus = int(job.status);
    return false;
}

// Returning anything but the full length makes curl end the transfer with a write error. That is
// used both for real failures, which leave a text in job.failure, and for ranges that are finished
// early, which set reachedEnd.
size_t DownloadTask::Transfer::onBody(char *data, size_t size, size_t count, void *user)
{
    auto *job = static_cast<Job *>(user);
    const size_t length = size * count;
    Transfer &self = *job->owner;
    if (!job->validated) {
        if (!self.validate(*job))
            return 0;
        job->validated = true;
    }
    if (job->reachedEnd)
        return 0; // more than the range asked for
    qsizetype left = qsizetype(length);
    if (job->skip > 0) {
        // The part to drop may span several callbacks, so only what this one holds is taken off
        // and the rest is kept in skip.
        const qsizetype skipped = qsizetype(std::min<quint64>(job->skip, quint64(left)));
        data += skipped;
        left -= skipped;
        job->skip -= quint64(skipped);
    }
    while (left > 0) {
        if (job->fill == 0 && left >= chunkSize) {
            // A whole chunk straight from curl's buffer, without a copy.
            if (!self.writeChunk(*job, data, chunkSize))
                return 0;
            data += chunkSize;
            left -= chunkSize;
        } else {
            // Fills the job's chunk up to its size. With 60000 bytes already in it and 10000
            // arriving, 5536 complete the chunk, it is written, and the other 4464 start the next
            // one.
            const qsizetype take = std::min(chunkSize - job->fill, left);
            std::memcpy(job->chunk.get() + job->fill, data, size_t(take));
            job->fill += take;
            data += take;
            left -= take;
            if (job->fill == chunkSize) {
                job->fill = 0;
                if (!self.writeChunk(*job, job->chunk.get(), chunkSize))
                    return 0;
            }
        }
        if (job->reachedEnd)
            break;
    }
    // A range cut by a re-split, or a body running past the range: end this transfer.
    // A body that ends exactly at the range's end finishes normally and keeps its connection.
    if (job->reachedEnd && (left > 0 || job->worker->endPos < job->requestedEnd))
        return 0;
    return length;
}

// Writes at the worker's position and advances it only once the write has succeeded, so process
// never counts bytes that were not written. True means the caller may go on, also when nothing was
// left to write; reachedEnd tells that the range is full.
bool DownloadTask::Transfer::writeChunk(Job &job, const char *data, qsizetype length)
{
    DownloadWorker &worker = *job.worker;
    if (worker.isComplete()) {
        job.reachedEnd = true;
        return true;
    }
    // Never past the range's end: a re-split may have handed the rest to another worker.
    const qint64 take = qint64(std::min<quint64>(quint64(length), worker.endPos - worker.process + 1));
    if (!writeAt(m_data, worker.process, data, take)) {
        job.failure = u"OSError: cannot write %1: %2"_s.arg(m_data.fileName(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    worker.process += quint64(take);
    job.attemptWritten += quint64(take);
    if (worker.isComplete())
        job.reachedEnd = true;
    return true;
}

// Sorts a finished transfer into done, to be retried, or fatal for the task. The job's handle is
// already out of the multi handle. endJob() destroys the job, so each call to it is followed by a
// return.
void DownloadTask::Transfer::onJobDone(Job &job, CURLcode result)
{
    DownloadWorker &worker = *job.worker;
    if (job.reachedEnd) {
        endJob(job);
        return;
    }
    // A clean end at curl's level is not enough: the response must be valid, the buffered tail
    // written and the range filled before the job counts as done.
    if (result == CURLE_OK && job.failure.isEmpty()) {
        if (!job.validated && !validate(job)) {
            // An empty body with a wrong status; the failure text is set.
        } else if (job.fill > 0) {
            // The last chunk of a body may be shorter.
            const qsizetype fill = job.fill;
            job.fill = 0;
            writeChunk(job, job.chunk.get(), fill);
        }
        if (job.failure.isEmpty()) {
            if (worker.endPos == openEnd) {
                // A body of unknown length is whole when the stream ended cleanly.
                worker.endPos = worker.process > 0 ? worker.process - 1 : 0;
                m_fileSize = worker.process;
                if (worker.process == 0)
                    worker.process = 1; // an empty file is complete as it is
                endJob(job);
                return;
            }
            if (worker.isComplete()) {
                endJob(job);
                return;
            }
            job.failure = u"IncompleteRead: the body ended before byte %1 of %2"_s.arg(worker.process).arg(worker.endPos);
        }
    } else if (job.failure.isEmpty()) {
        const QString detail = job.errorBuffer[0] ? QString::fromUtf8(job.errorBuffer)
                                                  : QString::fromUtf8(curl_easy_strerror(result));
        job.failure = u"NetworkError: %1"_s.arg(detail);
    }
    // The part of a chunk still in the buffer is dropped: the next attempt starts at the first
    // byte not yet written.
    job.fill = 0;
    if (m_task.isStop() || m_failed)
        return;
    // No retry is planned here, because the fallback drops every job at the next turn of the loop.
    if (m_fallbackRequested) {
        SPDLOG_WARN("Task {}: {}", m_fileName, job.failure);
        return;
    }
    // Counts failures in a row without progress. Two empty attempts give 2; if the third writes
    // something before it breaks off, the count is 1 again.
    job.failures = job.attemptWritten > 0 ? 1 : job.failures + 1;
    SPDLOG_INFO("Task: {}, Thread {} is reconnecting to the server, Error: {}", m_fileName,
                workerText(job.number, worker), job.failure);
    const TaskError attemptError = TaskError::fromHttpStatus(job.failureStatus, job.failure);
    // Every failed attempt is reported, so gotWrong alone does not mean that the task has ended.
    // When the tries run out, fail() reports a second time with the summary.
    m_task.reportError(attemptError);
    // A limit of 0 or less means that the job is retried without end.
    if (m_task.m_maxTries > 0 && job.failures >= m_task.m_maxTries) {
        fail({attemptError.kind, attemptError.httpStatus,
              u"TriesExhausted: range %1 failed %2 times in a row, last error: %3"_s
                  .arg(workerText(job.number, worker))
                  .arg(job.failures)
                  .arg(job.failure)});
        return;
    }
    // loop() picks this up; the other jobs go on in the meantime.
    job.retryAt = Clock::now() + m_task.m_timings.retryDelay;
}

// Destroys the job, so the reference passed in is dead afterwards. The freed connection is offered
// to the largest remaining range at once, which also keeps the number of jobs from growing beyond
// what loop() started.
void DownloadTask::Transfer::endJob(Job &job)
{
    auto found = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const auto &item) { return item.get() == &job; });
    if (found != m_jobs.end())
        m_jobs.erase(found);
    reassignWorker();
}

void DownloadTask::Transfer::reassignWorker()
{
    if (m_task.isStop() || m_oneConnection || !m_sizeKnown)
        return;
    // The setting is in units of 1048576 bytes: a value of 2 means that a range is split only when
    // more than 2097152 bytes are left.
    const quint64 threshold = quint64(cfg.maxReassignSize.value().toInt()) * 1048576;
    quint64 largest = 0;
    const std::optional<Split> split = planSplit(workerValues(), threshold, &largest);
    if (!split) {
        SPDLOG_INFO("Task{} 欲分配新线程失败, 剩余量小于最小分块大小, 剩余量：{}", m_fileName,
                    getReadableSize(double(largest)));
        return;
    }
    DownloadWorker *candidate = m_workers[split->index];
    const quint64 oldEnd = candidate->endPos;
    // The running transfer is not touched. writeChunk() stops at the new end, and onBody() then
    // cuts the transfer because the end lies before the one requested.
    candidate->endPos = split->newEnd;
    DownloadWorker *added = &m_storage.emplace_back(DownloadWorker{split->newStart, split->newStart, oldEnd, m_multi});
    // Placed right behind the range it was cut from, so m_workers stays in file order; the prefix
    // search in fallBackToOneConnection() depends on that.
    m_workers.insert(split->index + 1, added);
    startJob(added);
    SPDLOG_INFO("Task{} 分配新线程成功, 剩余量：{}，修改后的EndPos：{}，新线程：{}，新线程的StartPos：{}", m_fileName,
                getReadableSize(double(split->remainder)), split->newEnd,
                workerText(m_jobs.back()->number, *added), split->newStart);
}

// Replaces all ranges with a single worker that reads the whole file by a plain GET. It runs from
// the top of loop(), never from a callback, and only once, since m_oneConnection stays set.
void DownloadTask::Transfer::fallBackToOneConnection()
{
    m_fallbackRequested = false;
    if (m_oneConnection)
        return;
    m_oneConnection = true;
    m_rangeBroken = true;
    for (auto &job : m_jobs)
        if (job->inMulti)
            curl_multi_remove_handle(m_multi, job->easy.get());
    m_jobs.clear();
    // Keep the written bytes from 0 up to the first gap; the rest comes again in one stream.
    quint64 prefix = 0;
    // With 0-99 complete, 100-199 at 150 and 200-299 complete, prefix ends at 150: the third range
    // is dropped and fetched again, because one stream can only continue from a single position.
    for (const DownloadWorker *worker : std::as_const(m_workers)) {
        if (worker->startPos != prefix)
            break;
        if (!worker->isComplete()) {
            prefix = worker->process;
            break;
        }
        prefix = worker->endPos + 1;
    }
    SPDLOG_WARN("Task {}: the server of {} does not answer ranges as asked, continuing on one connection "
                "that reads the whole file and keeps bytes from {}",
                m_fileName, m_url, prefix);
    m_workers.clear();
    // startPos is 0 while process is the prefix, so the progress shown keeps the bytes already
    // there and validate() skips them in the new response.
    m_workers.append(&m_storage.emplace_back(DownloadWorker{0, prefix, m_fileSize - 1, m_multi}));
    if (!m_workers.first()->isComplete())
        startJob(m_workers.first());
}

// Publishes the workers' positions to the progress file and to listeners. Since process moves only
// after a write, the records never run ahead of the data; bytes written after the last pass before
// a stop are simply fetched again on resume.
void DownloadTask::Transfer::supervisorPass()
{
    m_records.clear();
    m_report.clear();
    for (const DownloadWorker *worker : std::as_const(m_workers)) {
        // An open-ended worker has no end to show, so its current position stands in for it.
        const quint64 end = worker->endPos == openEnd ? worker->process : worker->endPos;
        // A complete worker stands one past its end; the min() keeps the reported position inside
        // the range.
        m_report.append({worker->startPos, std::min(worker->process, end), end});
        progress_file::appendRecord(m_records, *worker);
    }
    // The records are written over the old ones and the file is then cut to the new length, which
    // matters when the fallback has reduced the list to one worker.
    if (!writeAt(m_progress, 0, m_records.constData(), m_records.size())
        || (m_progress.size() != m_records.size() && !m_progress.resize(m_records.size())))
        SPDLOG_ERROR("Task {}: cannot write the progress file {}: {}", m_fileName, m_progress.fileName(),
                     m_progress.errorString());
    if (!m_task.isStop())
        Q_EMIT m_task.workerInfoChange(m_report);
}

// Ends the whole task, not just one job: loop() stops at its next check of m_failed. The progress
// file is left in place, because run() deletes it only after completion.
void DownloadTask::Transfer::fail(const TaskError &error)
{
    m_failed = true;
    m_task.m_failed = true;
    SPDLOG_ERROR("Task {} failed: {}", m_fileName, error.text);
    m_task.reportError(error);
}

bool DownloadTask::Transfer::allComplete() const
{
    return std::all_of(m_workers.begin(), m_workers.end(), [](const DownloadWorker *worker) { return worker->isComplete(); });
}

QList<DownloadWorker> DownloadTask::Transfer::workerValues() const
{
    QList<DownloadWorker> values;
    values.reserve(m_workers.size());
    for (const DownloadWorker *worker : m_workers)
        values.append(*worker);
    return values;
}

// ---- the task ----

DownloadTask::DownloadTask(const QString &url, int maxBlockNum, const QString &filePath,
                           const std::optional<QString> &fileName, QObject *parent, const DownloadTimings &timings,
                           const HeaderList &sessionHeaders)
    : QThread(parent), m_probe(std::make_shared<ProbeState>()), m_maxBlockNum(std::clamp(maxBlockNum, 1, maxConnections)),
      m_timings(timings), m_proxy(getProxy()), m_sessionHeaders(sessionHeaders),
      m_requestHeaders(withSessionHeaders(Headers, sessionHeaders)), m_gate(std::make_unique<LoopGate>())
{
    qRegisterMetaType<WorkerInfoList>();
    qRegisterMetaType<TaskError>();
    setObjectName(u"DownloadTask"_s);
    // Set without the lock, as the probe thread does not exist yet.
    m_probe->task = this;
    m_probe->url = url;
    m_probe->filePath = filePath;
    m_probe->fileName = fileName.value_or(QString());
    ensureCurlInitialised();

    // Captures the shared state and copies, never this, since the thread may outlive the task. The
    // task is reached only through state->task, under the lock.
    m_probeThread = std::thread([state = m_probe, url, folder = filePath, given = fileName, headers = m_requestHeaders] {
        LinkInfo info;
        std::optional<TaskError> error;
        try {
            info = getLinkInfo(url, headers, given.value_or(QString()), true, defaultProxy(), true,
                               &state->abandoned);
            // Names given by the user or a record are reduced too: nothing is written outside the folder.
            if (const QString safe = safeFileName(info.fileName); safe != info.fileName) {
                SPDLOG_WARN("Unsafe file name \"{}\" saved as \"{}\"", info.fileName, safe);
                info.fileName = safe;
            }
            if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
                throw LinkProbeError(u"Cannot create the folder %1"_s.arg(folder));
            if (!given) {
                // Never overwrite a file of the user's that is not a download of ours in progress.
                if (const QString unique = uniqueFileName(folder, info.fileName); unique != info.fileName) {
                    SPDLOG_INFO("{} already exists in {}, saving as {}", info.fileName, folder, unique);
                    info.fileName = unique;
                }
            }
        } catch (const LinkProbeError &probeError) {
            error = probeError.error();
        } catch (const std::exception &otherError) {
            error = TaskError::transient(QString::fromLocal8Bit(otherError.what()));
        }
        // Held to the end of the thread function, signals included. A slot connected directly to
        // taskInited or gotWrong must therefore not call url(), fileName() or the other getters
        // here, which lock the same mutex.
        const std::lock_guard lock(state->mutex);
        state->done = true;
        if (!error) {
            state->ok = true;
            state->url = info.url;
            state->fileName = info.fileName;
            state->fileSize = info.fileSize;
            state->ableToParallelDownload = info.fileSize != 0;
        } else {
            state->lastFailure = *error;
            SPDLOG_ERROR("Probe of {} failed: {}", url, error->text);
        }
        // Emitted under the lock, so the task cannot go away in between.
        if (state->task && !state->task->isStop()) {
            if (!error) {
                Q_EMIT state->task->taskInited();
            } else {
                state->task->m_failed = true;
                Q_EMIT state->task->gotWrong(error->text);
            }
        }
        state->changed.notify_all();
    });
}

// Stops the loop and waits for the thread first, as run() uses members of this object. Clearing
// task under the lock then waits out a probe that is just emitting.
DownloadTask::~DownloadTask()
{
    if (isRunning()) {
        stop();
        wait();
    }
    {
        const std::lock_guard lock(m_probe->mutex);
        m_probe->task = nullptr;
    }
    // A probe still in flight keeps only its shared state alive and gives up soon, so that
    // no request outlives the program by long; its outcome is dropped.
    m_probe->abandoned = true;
    if (m_probeThread.joinable()) {
        bool done;
        {
            const std::lock_guard lock(m_probe->mutex);
            done = m_probe->done;
        }
        // After done is set the thread has only its last few steps left, so joining is quick.
        // Otherwise it may be in the middle of a request, and it is left to finish on its own
        // shared state.
        if (done)
            m_probeThread.join();
        else
            m_probeThread.detach();
    }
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

// Keeps the error for lastFailure() even after a stop, but emits only while the task is not
// stopped. The lock is released before the signal, so slots may call the getters.
void DownloadTask::reportError(const TaskError &error)
{
    {
        const std::lock_guard lock(m_probe->mutex);
        m_probe->lastFailure = error;
    }
    if (!isStop())
        Q_EMIT gotWrong(error.text);
}

// Only asks for the stop and does not wait for it. The flag is set before the probe's lock is
// taken, so run() either sees it when checking its condition or is already waiting and gets the
// notification.
void DownloadTask::requestStop()
{
    m_isStop = true;
    {
        // Wakes run() if it still waits for the probe.
        const std::lock_guard lock(m_probe->mutex);
        m_probe->changed.notify_all();
    }
    const std::lock_guard lock(m_gate->mutex);
    if (m_gate->active)
        curl_multi_wakeup(m_gate->multi);
}

// Returns once the loop has let go of its connections, which takes a moment at most after a
// wakeup. The thread itself may still be closing files, so code that destroys the task also needs
// wait().
void DownloadTask::stop()
{
    requestStop();
    std::unique_lock lock(m_gate->mutex);
    while (m_gate->active) {
        curl_multi_wakeup(m_gate->multi);
        m_gate->ended.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void DownloadTask::run()
{
    QString url, fileName, folder;
    quint64 size = 0;
    {
        std::unique_lock lock(m_probe->mutex);
        // The predicate covers both a finished probe and a stop; the check of ok below then sorts
        // out a probe that failed.
        m_probe->changed.wait(lock, [this] { return m_probe->done || isStop(); });
        if (!m_probe->ok || isStop())
            return;
        url = m_probe->url;
        fileName = m_probe->fileName;
        folder = m_probe->filePath;
        size = quint64(m_probe->fileSize);
    }
    // Without a size there is nothing to divide, so the download uses a single range.
    if (size == 0)
        m_maxBlockNum = 1;

    Transfer transfer(*this, url, fileName, folder, size);
    if (!transfer.prepare())
        return;
    {
        // Ordered with stop(): either stop() sees the loop active and waits for it,
        // or the loop sees isStop and starts nothing.
        const std::lock_guard lock(m_gate->mutex);
        if (isStop())
            return;
        m_gate->multi = transfer.m_multi;
        m_gate->active = true;
    }
    transfer.loop();
    {
        const std::lock_guard lock(m_gate->mutex);
        // Handles are removed and jobs destroyed before active goes false, so when stop() returns
        // no transfer is left open.
        for (auto &job : transfer.m_jobs)
            if (job->inMulti) {
                curl_multi_remove_handle(transfer.m_multi, job->easy.get());
                job->inMulti = false;
            }
        transfer.m_jobs.clear();
        m_gate->active = false;
        m_gate->multi = nullptr;
        m_gate->ended.notify_all();
    }
    // Closed before the progress file is removed, as an open file cannot be deleted on every
    // platform.
    transfer.m_data.close();
    transfer.m_progress.close();
    // A stop or failure leaves the progress file in place, and a later run can resume from it.
    if (!transfer.completed())
        return;
    m_completed = true;
    if (QFile progress(transfer.m_progress.fileName()); progress.exists() && !progress.remove())
        SPDLOG_ERROR("Failed to delete the history file, please delete it manually. Err: {}", progress.errorString());
    SPDLOG_INFO("Task {} finished!", fileName);
    if (!isStop())
        Q_EMIT taskFinished();
}

// Cuts the file into equal ranges with inclusive ends; the last one takes the remainder. 10 bytes
// in 3 blocks give a step of 3 and the ranges 0-2, 3-5 and 6-9, while 2 bytes in 8 blocks give
// only 0-0 and 1-1.
QList<std::pair<quint64, quint64>> DownloadTask::clacDivisionalRange(quint64 fileSize, int blockNum)
{
    QList<std::pair<quint64, quint64>> ranges;
    if (fileSize == 0)
        return ranges;
    const quint64 count = std::min<quint64>(quint64(std::max(blockNum, 1)), fileSize);
    const quint64 step = fileSize / count;
    ranges.reserve(qsizetype(count));
    for (quint64 i = 0; i + 1 < count; ++i)
        ranges.append({i * step, (i + 1) * step - 1});
    ranges.append({(count - 1) * step, fileSize - 1});
    return ranges;
}

// Picks the worker with the most left and halves its rest; the first one wins a tie. Returns
// nothing when no worker has more than the threshold left, and reports the largest rest through
// the pointer in both cases, if one is given.
std::optional<DownloadTask::Split> DownloadTask::planSplit(const QList<DownloadWorker> &workers,
                                                           quint64 thresholdBytes, quint64 *largestRemainder)
{
    qsizetype index = -1;
    quint64 largest = 0;
    quint64 p = 0;
    quint64 e = 0;
    for (qsizetype i = 0; i < workers.size(); ++i) {
        const DownloadWorker &worker = workers[i];
        // The comparison also keeps the unsigned subtraction from wrapping for a complete worker,
        // whose process lies past its end.
        const quint64 remainder = worker.process < worker.endPos ? worker.endPos - worker.process : 0;
        if (remainder > largest) {
            largest = remainder;
            index = i;
            p = worker.process;
            e = worker.endPos;
        }
    }
    if (largestRemainder)
        *largestRemainder = largest;
    if (index < 0 || largest <= thresholdBytes)
        return std::nullopt;
    // A worker at 100 with end 201 has 101 left: base is 50 and rest 1, so it keeps 100-151 and
    // the new worker gets 152-201. The odd byte stays with the worker that is already running.
    const quint64 base = largest / 2;
    const quint64 rest = largest % 2;
    Q_UNUSED(e);
    return Split{index, largest, p + base + rest, p + base + rest + 1};
}
