#pragma once

#include "engine/files/prefix_digest.h"
#include "engine/files/progress_file.h"
#include "engine/files/progress_saver.h"
#include "engine/net/certificate_store.h"
#include "engine/net/remote_validator.h"
#include "engine/transfer/byte_range.h"
#include "engine/transfer/download_task.h"
#include "engine/transfer/parked_ranges.h"
#include "engine/transfer/range_job.h"
#include "engine/transfer/rate_share.h"
#include "engine/transfer/task_error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <curl/curl.h>

#include <list>
#include <memory>

class DownloadFiles;

// One run of a download's transfer on its task's thread: a curl multi handle drives one
// range job per unfinished worker, re-splits ranges as jobs end, and a supervisor pass
// reports and saves the progress once a second.
class DownloadTransfer final
{
public:
    enum class Outcome { Completed, Stopped, Failed, Changed };

    // What the probe found out about the file.
    struct Plan
    {
        QString url;  // the final address
        QString link; // the link the task was created with: whose download this is
        quint64 fileSize = 0;
        bool sizeKnown = false;
        RemoteValidator validator;
        QByteArray contentEncoding; // what the probe's answer was coded in: bytes kept as they come
    };

    DownloadTransfer(DownloadTask &task, DownloadFiles &files, Plan plan);
    ~DownloadTransfer();
    Q_DISABLE_COPY_MOVE(DownloadTransfer)

    // Loads the workers from the progress file, or plans them afresh (always when
    // startOver), and opens the data file. False when there is nothing to transfer
    // (stopped, or failed and reported); outcome() tells which.
    bool prepare(bool startOver);
    // The transfer until it completes, fails, is stopped or finds the file changed.
    void loop();
    // Saves the final progress, or completes the files; returns how the run ended.
    Outcome finish();
    Outcome outcome() const { return m_outcome; }
    CURLM *multi() const { return m_multi; }
    QString changeReason() const { return m_changeReason; }

    // curl's body callback; user is the job.
    static size_t onBody(char *data, size_t size, size_t count, void *user);

private:
    QString fileName() const;
    bool isStop() const;
    // Takes the workers from the progress file when it describes this file; else none,
    // and why when that is worth a word.
    QString resume();
    void freshPlan(const QString &reason);
    // A resumed download whose rest no connection started goes on in pieces near its digest.
    void resumeWindow();
    // The next piece from the front of the rest; the rest itself when little is left.
    ByteRange *nextPiece();
    // Finished pieces side by side, no job on them, become one range.
    void mergeFinished();
    bool placeOverlapChecks();
    void startJob(ByteRange *worker);
    void startAttempt(RangeJob &job);
    bool validate(RangeJob &job);
    bool verify(RangeJob &job, const char *data, qsizetype length);
    bool writeChunk(RangeJob &job, const char *data, qsizetype length);
    size_t takeBody(RangeJob &job, const char *data, size_t length);
    // Body bytes of the file (decoded when they came coded): compared, written; false ends the transfer.
    bool consume(RangeJob &job, const char *data, qsizetype length);
    // A response in a coding the probe did not see: decoded when it is the whole file in one
    // stream, else the task moves to one such stream; false when this response is not used.
    bool takeCoding(RangeJob &job, const QByteArray &coding);
    void onJobDone(RangeJob &job, CURLcode result);
    // A request refused while others of the task work waits for a free connection.
    bool parkRefused(RangeJob &job, CURLcode result);
    // The lead's connection while it streams the file.
    RangeJob *streamingLead() const;
    // A range refused for good (4xx) while the lead streams: the lead takes it over once it
    // follows the lead's range; true when it is left to the lead.
    bool yieldToLead(RangeJob &job);
    void absorbRefused(RangeJob &lead);
    // Nothing works any more: parked ranges go back to ordinary retries.
    void releaseParked();
    // A connection that freed up takes a parked range; false when none may go now.
    bool handOverParked(bool connectionOpen);
    void startProbe();
    int jobsUnderWay() const;
    void endJob(RangeJob &job);
    void removeJobs();
    void reassignWorker();
    // The worker at split.index gives the part after split.newEnd to a new worker, started now.
    void splitWorker(const DownloadTask::Split &split);
    // A server that ignores Range or answers another one: nothing is written at a wrong offset.
    void fallBackToOneConnection();
    void fileChanged(const QString &reason);
    void report();
    void save();
    void fail(const TaskError &error);
    bool allComplete() const;
    // End of the bytes written from 0 on without a gap.
    quint64 writtenPrefix() const;
    // Hands the digest's thread the bytes written ahead of it, read back at most budget at a
    // time; false when it failed the task.
    bool hashAhead(quint64 budget);
    // The whole file's digest against the expected one; false when it failed the task or was stopped.
    bool digestMatches();
    progress_file::Snapshot snapshot() const;
    QList<ByteRange> workerValues() const;

    DownloadTask &m_task;
    DownloadFiles &m_files;
    Plan m_plan;
    QByteArray m_urlBytes;
    QByteArray m_ifRange;
    CURLM *m_multi = nullptr;
    std::unique_ptr<CertificateStore> m_certificates; // loaded once for every connection
    CURLSH *m_sessions = nullptr; // TLS sessions and name look-ups, shared by the task's connections
    // Workers live here for the whole run; m_workers holds them in file order.
    std::list<ByteRange> m_storage;
    QList<ByteRange *> m_workers;
    std::list<std::unique_ptr<RangeJob>> m_jobs; // `tasks`: running jobs in start order
    int m_nextNumber = 0;
    bool m_freshPlan = false;
    bool m_oneConnection = false;
    bool m_rangeBroken = false; // the server's ranges cannot be trusted: plain GETs from byte 0
    bool m_fallbackRequested = false;
    bool m_failed = false;
    bool m_changed = false;
    QString m_changeReason;
    Outcome m_outcome = Outcome::Stopped;
    std::unique_ptr<ProgressSaver> m_saver; // while the loop runs
    quint64 m_unsynced = 0;                 // bytes written since the saver was last told
    QList<ByteRange *> m_heldForLead;       // waiting for the first connection's answer (TLS, a lead to the end)
    // The first connection asks for the rest of the file, so that it can take over ranges the
    // server refuses to other connections (a link that serves a set number of requests).
    bool m_leadToEnd = false;
    int m_leadNumber = -1;
    QHash<const ByteRange *, quint64> m_overlaps; // resumed ranges still to compare, until their jobs start
    std::unique_ptr<char[]> m_verifyBuffer;
    std::unique_ptr<PrefixDigest> m_digest; // when the file must have an expected digest
    quint64 m_piece = 0; // with a digest: the connections take the file in pieces of this size from the front
    ByteRange *m_remainder = nullptr; // of a window: the rest of the file no connection started
    RateShare m_share;
    ParkedRanges m_parked;
};
