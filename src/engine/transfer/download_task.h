#pragma once

#include "engine/files/expected_digest.h"
#include "engine/files/progress_file.h"
#include "engine/net/request_profile.h"
#include "engine/transfer/byte_range.h"
#include "engine/transfer/download_options.h"
#include "engine/transfer/task_error.h"

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

struct LinkInfo;
class LinkProbeError;

// Downloads one link into "{filePath}/{fileName}", in parallel byte ranges over one
// connection pool driven by one event loop on this thread.
class DownloadTask : public QThread
{
    Q_OBJECT

public:
    // Starts probing the link at once, on the program's probe runner.
    explicit DownloadTask(const DownloadOptions &options, QObject *parent = nullptr,
                          const DownloadContext &context = DownloadContext());
    // A started task is stopped and joined; one that never started is released at once.
    ~DownloadTask() override;

    // start() once the probe has answered, well or not: a task waiting for a busy server holds
    // no thread. Not after a stop. GUI thread.
    void startWhenProbed();
    bool isStartRequested() const { return m_startRequested; }
    // Asks the task to end and returns at once; the thread then saves the progress and
    // emits finished(). A task that was never started needs no stop.
    void requestStop();
    // requestStop(), then waits until every range job has ended. Call wait() after it.
    void stop();

    int maxTries() const { return m_options.maxTries; }
    bool firstRangeToEnd() const { return m_options.firstRangeToEnd; }
    const std::optional<ExpectedDigest> &expectedDigest() const { return m_options.expectedDigest; }
    bool computesSha256() const { return m_options.computeSha256; }
    quint64 reassignThreshold() const { return m_options.reassignThreshold; }
    // The digest computed over the complete file (the expected one's algorithm, else SHA-256);
    // none unless the task completed with a digest computed.
    std::optional<ExpectedDigest> fileDigest() const;
    // The complete file's SHA-256 when one was computed and the file passed any check; else empty.
    QByteArray fileSha256() const;

    // Valid after taskInited. The name is settled then: the task holds its file pair.
    QString url() const;
    QString fileName() const;
    QString filePath() const;
    qint64 fileSize() const;
    // The server's validators of the file as last probed.
    RemoteValidator validator() const;
    bool ableToParallelDownload() const;

    // The probe succeeded (taskInited was sent, or is on its way).
    bool isInited() const;
    int maxBlockNum() const { return m_maxBlockNum; }
    bool isStop() const { return m_isStop.load(); }
    bool isCompleted() const { return m_completed.load(); }
    std::optional<QString> proxy() const { return m_options.proxy; }
    const DownloadTimings &timings() const { return m_context.timings; }
    RateLimiter &rateLimiter() const;
    // The last failure, also when nobody listened to gotWrong.
    TaskError lastFailure() const;
    QString lastError() const { return lastFailure().text; }
    // True when the task ended on a failure of the whole transfer (or the probe).
    bool hasFailed() const { return m_failed.load(); }
    const HeaderList &sessionHeaders() const { return m_options.sessionHeaders; }
    // Headers with the session's own: what every request of this task sends.
    const HeaderList &requestHeaders() const { return m_requestHeaders; }

    struct Split
    {
        qsizetype index = -1;  // candidate worker in the list
        quint64 remainder = 0; // its endPos − process at the scan
        quint64 newEnd = 0;    // the candidate's end after the split
        quint64 newStart = 0;  // the new worker's start; its end is the candidate's old end
    };
    // The re-split choice: the earliest worker with the largest remainder endPos − process,
    // split when that is strictly above thresholdBytes. largestRemainder gets the largest seen.
    static std::optional<Split> planSplit(const QList<ByteRange> &workers, quint64 thresholdBytes,
                                          quint64 *largestRemainder = nullptr);

Q_SIGNALS:
    void taskInited();
    void rangeProgressChanged(const RangeProgressList &workers);
    void taskFinished();
    void gotWrong(const TaskError &error);
    // The file on the server is no longer the one whose bytes were downloaded: the download
    // starts over from byte 0.
    void remoteFileChanged();
    // Every byte is written; what is not yet in the digest is being hashed, then compared.
    // taskFinished, or gotWrong with the digests' mismatch, follows.
    void verifying();
    // The first bytes of the file came in: the server serves the task's requests. Once per task.
    void firstBytesArrived();

protected:
    void run() override;

private:
    struct ProbeState;
    struct LoopGate;
    friend class DownloadTransfer;

    void reportError(const TaskError &error);
    // The whole task failed: it ends with this error.
    void failWith(const TaskError &error);
    void announceFileChanged();
    void setFileDigest(const ExpectedDigest &digest);
    void setFileSha256(const QByteArray &digest);
    void announceFirstBytes();
    // Probes again after a change on the server; false when that failed or the task stopped.
    bool probeAgain();
    // The wait before the probe asks a busy server again, as long as the task's tries allow;
    // none ends the probe. On the probe runner's thread, as settle.
    static std::optional<std::chrono::milliseconds> retryWait(ProbeState &state, const QString &url,
                                                              const LinkProbeError &error, int failures,
                                                              std::chrono::milliseconds retryDelay);
    // Takes the probe's outcome: the file pair reserved under its name, and the task told.
    static void settle(ProbeState &state, const QString &url, const QString &folder,
                       const std::optional<QString> &given, const std::expected<LinkInfo, LinkProbeError> &probed);

    std::shared_ptr<ProbeState> m_probe;
    quint64 m_probeId = 0;
    DownloadOptions m_options;
    DownloadContext m_context;
    int m_maxBlockNum;
    bool m_startRequested = false;
    std::atomic_bool m_bytesArrived{false};
    // Written by the task's thread before it reports completion.
    mutable std::mutex m_digestMutex;
    std::optional<ExpectedDigest> m_fileDigest;
    QByteArray m_fileSha256;
    HeaderList m_requestHeaders;
    std::atomic_bool m_isStop{false};
    std::atomic_bool m_completed{false};
    std::atomic_bool m_failed{false};
    std::unique_ptr<LoopGate> m_gate;
};
