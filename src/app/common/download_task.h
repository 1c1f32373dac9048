#pragma once

#include "app/common/download_worker.h"
#include "app/common/progress_file.h"
#include "app/common/methods.h"
#include "app/common/task_error.h"

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

// The engine's periods. The defaults are the product's; tests shorten them.
struct DownloadTimings
{
    std::chrono::milliseconds reportInterval{1000}; // supervisor pass: report and progress file
    std::chrono::milliseconds retryDelay{5000};     // pause before a failed range is fetched again
    std::chrono::milliseconds timeout{30000};       // connect time, and idle time with no byte received
};

// Downloads one link into "{filePath}/{fileName}", in parallel byte ranges over one
// connection pool driven by one event loop on this thread.
class DownloadTask : public QThread
{
    Q_OBJECT

public:
    // Starts probing the link at once, on a background thread of its own. sessionHeaders
    // (a browser's cookie, referer, user-agent…) replace or add to the shared Headers on the
    // probe and every range request of this task; they are kept in memory only.
    explicit DownloadTask(const QString &url, int maxBlockNum = 8, const QString &filePath = QString(),
                          const std::optional<QString> &fileName = std::nullopt, QObject *parent = nullptr,
                          const DownloadTimings &timings = DownloadTimings(),
                          const HeaderList &sessionHeaders = {});
    // A started task is stopped and joined; one that never started is released at once.
    ~DownloadTask() override;

    // Asks the task to end and returns at once; the thread then saves the progress and
    // emits finished(). A task that was never started needs no stop.
    void requestStop();
    // requestStop(), then waits until every range job has ended. Call wait() after it.
    void stop();

    // Give up after this many failed attempts in a row of one range; 0 retries forever.
    // Set before start().
    void setMaxTries(int tries) { m_maxTries = tries; }

    // Valid after taskInited.
    QString url() const;
    QString fileName() const;
    QString filePath() const;
    qint64 fileSize() const;
    bool ableToParallelDownload() const;

    int maxBlockNum() const { return m_maxBlockNum; }
    bool isStop() const { return m_isStop.load(); }
    bool isCompleted() const { return m_completed.load(); }
    std::optional<QString> proxy() const { return m_proxy; }
    // The last failure, also when nobody listened to gotWrong; its text is gotWrong's.
    TaskError lastFailure() const;
    QString lastError() const { return lastFailure().text; }
    const HeaderList &sessionHeaders() const { return m_sessionHeaders; }
    // True when the task ended on a failure of the whole transfer (or the probe).
    bool hasFailed() const { return m_failed.load(); }

    // Fresh plan of n ranges over fileSize bytes: step = size div n, the last range takes the rest.
    // Never more ranges than bytes.
    static QList<std::pair<quint64, quint64>> clacDivisionalRange(quint64 fileSize, int blockNum);

    struct Split
    {
        qsizetype index = -1;   // candidate worker in the list
        quint64 remainder = 0;  // its endPos − process at the scan
        quint64 newEnd = 0;     // the candidate's end after the split
        quint64 newStart = 0;   // the new worker's start; its end is the candidate's old end
    };
    // The re-split choice: the earliest worker with the largest remainder endPos − process,
    // split when that is strictly above thresholdBytes. largestRemainder gets the largest seen.
    static std::optional<Split> planSplit(const QList<DownloadWorker> &workers, quint64 thresholdBytes,
                                          quint64 *largestRemainder = nullptr);

Q_SIGNALS:
    void taskInited();
    void workerInfoChange(const WorkerInfoList &workers);
    void taskFinished();
    void gotWrong(const QString &error);

protected:
    void run() override;

private:
    struct ProbeState;
    struct LoopGate;
    class Transfer;
    friend class Transfer;

    void reportError(const TaskError &error);

    std::shared_ptr<ProbeState> m_probe;
    std::thread m_probeThread;
    int m_maxBlockNum;
    int m_maxTries = 0;
    DownloadTimings m_timings;
    std::optional<QString> m_proxy;
    HeaderList m_sessionHeaders;
    HeaderList m_requestHeaders; // Headers with the session's own
    std::atomic_bool m_isStop{false};
    std::atomic_bool m_completed{false};
    std::atomic_bool m_failed{false};
    std::unique_ptr<LoopGate> m_gate;
};
