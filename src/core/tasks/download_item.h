#pragma once

#include "core/tasks/browser_session.h"
#include "core/tasks/download_queue.h"
#include "core/tasks/task_digests.h"
#include "core/tasks/task_record.h"
#include "engine/transfer/download_options.h"
#include "engine/transfer/download_task.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One download for the whole run: its engine task, its place in the queue, its line in the
// task record file and, when it is deleted for good, its files. Shows nothing: a card shows
// an item and forwards the user's clicks. Nothing here waits for a task: a stopped task ends
// on its own thread and the item finishes the step when it has. GUI thread only.
class DownloadItem : public QObject
{
    Q_OBJECT

public:
    enum class Status { Working, Paused, Finished, Canceled };
    // The record file's words: "working", "paused", "finished", "canceled".
    static QString statusText(Status status);
    static std::optional<Status> statusFromText(const QString &text);

    // What a producer asks for: the add-task dialog, the browser, a line of the record file.
    // Every member has its default, so that a request names only what it sets.
    struct Request
    {
        QString url{};
        QString folder{};
        int connections = 8;
        // Empty: the probe finds the name.
        QString fileName{};
        Status status = Status::Working;
        // Rebuilt from the record file: its line is there already.
        bool fromRecord = false;
        BrowserSession session{};
        TaskDigests digests{};
    };

    // What the items of one list share. recordPath: the task record file.
    struct Shared
    {
        QString recordPath;
        QPointer<DownloadQueue> queue;
        DownloadContext engine;
        // Asked once, when a probe first names the file: true when another live item already
        // holds that name in that folder. The item then takes the first free "name (i).ext".
        std::function<bool(const DownloadItem *self, const QString &folder, const QString &name)> nameTaken;
    };

    DownloadItem(const Request &request, const Shared &shared, QObject *parent = nullptr);
    ~DownloadItem() override;

    // Working pauses, paused resumes, otherwise nothing.
    void pauseOrResume();
    void pause();
    void resume();
    // Deletes the item, with its files when withFiles. Its line leaves the record file.
    void remove(bool withFiles);
    // Quitting: stops the task without touching the record (a working item stays "working")
    // and starts nothing more. True when a task is still ending; taskStopped follows.
    bool stopForQuit();
    // Downloads a lost item again: a failed one goes on from its progress file, a finished one
    // whose file is gone starts over. A paused one resumes.
    void restart();

    // The browser's session for the tasks the item creates from now on; a new click on the
    // link in the browser brings a fresh one. Held in memory only.
    void setBrowserSession(const BrowserSession &session) { m_session = session; }
    // True when the item no longer gets its file by itself: its task ended on a failure, or it
    // finished and the file is gone since.
    bool isLost() const;
    // Finished, its file is there, and the server now tells another size, or validators that
    // contradict those its download saw in this run.
    bool isOutdatedBy(std::optional<qint64> size, const RemoteValidator &validator) const;

    const QString &url() const { return m_url; }
    const QString &folder() const { return m_folder; }
    int connections() const { return m_connections; }
    // Empty while the name is unknown; a known name is never empty.
    const QString &fileName() const { return m_fileName; }
    bool hasFileName() const { return !m_fileName.isEmpty(); }
    // "{folder}/{fileName}".
    QString filePath() const;
    Status status() const { return m_status; }
    bool fromRecord() const { return m_fromRecord; }
    // The file's size as the current task knows it; 0 while unknown.
    quint64 fileSize() const;
    // The current task; none for an item built as finished and from a pause until the next resume.
    DownloadTask *task() const { return m_task.get(); }
    // The item has a line in the record file exactly while this holds.
    bool hasRecord() const { return m_nameKnown && m_status != Status::Canceled; }
    // Working, but waiting for a place in the queue.
    bool isWaiting() const { return m_waiting; }
    // A stopped task has not ended yet.
    bool isStopping() const { return m_stopping != nullptr; }
    // The current task ended on a failure of the whole download.
    bool hasFailed() const { return m_taskFailed; }
    // The digest the file must have, and the SHA-256 its download computed (kept in the record).
    const TaskDigests &digests() const { return m_digests; }
    // The download's file was found to differ from the digest it must have.
    bool checksumFailed() const { return m_checksumFailed; }
    // The digest the download computed over the complete file, when it did.
    std::optional<ExpectedDigest> fileDigest() const;

Q_SIGNALS:
    // The file's name is settled (fileName()); also for an item rebuilt with its name.
    void nameSettled();
    // A progress report of the current task.
    void progressed(const RangeProgressList &report);
    // Working, and waiting for a place in the queue.
    void queued();
    // Resumed, restarted or given its place in the queue: the download is (re)starting.
    void starting();
    // Now paused; isStopping() while the task still writes its last progress.
    void paused();
    // Every byte is written and the file is being checked against its expected digest.
    void verifying();
    // The file on the server changed: the download started over.
    void remoteFileChanged();
    // The current task reported a failure; failed: it has ended for good.
    void wentWrong(const TaskError &error, bool failed);
    // The download completed.
    void completed();
    // The current task's thread ended by itself (completed, or failed for good).
    void taskEnded();
    // A stopped task has ended and closed its files.
    void taskStopped();
    // The current task received the first bytes of its file.
    void bytesArrived();
    // Deleted: the item is canceled and has left the record file.
    void removed();

private:
    void createTask();
    // Replaces the task: at once, or once the one still ending has ended.
    void renewTask();
    // Lets go of the current task: one never started (or already ended) goes at once, a
    // running one is asked to stop and ends later. True when it is still ending.
    bool stopTask();
    // Starts the current task when everything allows it: working, named, nothing of an
    // earlier task still ending, and a place in the queue.
    void maybeStart();
    void beginDownload();
    void leaveQueue();
    void connectTask();
    void onTaskInited();
    void onTaskError(const TaskError &error);
    void onTaskCompleted(quint64 generation);
    void onTaskThreadFinished(quint64 generation);
    void onTaskStopped();
    void finishQueuePlace();
    void deleteFiles();
    TaskRecord record(Status status) const;
    void changeRecord(std::optional<Status> from, std::optional<Status> to,
                      const std::function<void(const QString &error)> &onError = {});

    Shared m_shared;
    QString m_url;
    QString m_folder;
    int m_connections;
    QString m_fileName;
    // The name in the item's record line; a rebuilt item's may differ from the reduced name it uses.
    QString m_recordName;
    // Set once the item has known a name; from then on it has a record (unless canceled).
    bool m_nameKnown = false;
    Status m_status;
    bool m_fromRecord;
    std::unique_ptr<DownloadTask> m_task;
    // Counts tasks created and let go, so signals of a task let go are recognised.
    quint64 m_taskGeneration = 0;
    // A stopped task until its thread has ended, and the generation it had.
    std::unique_ptr<DownloadTask> m_stopping;
    quint64 m_stoppingGeneration = 0;
    bool m_waiting = false;
    // Quitting: nothing starts any more.
    bool m_halted = false;
    // A delete for good of a task still ending: its files go once it has ended.
    bool m_deleteFilesWhenStopped = false;
    bool m_checksumFailed = false;
    BrowserSession m_session;
    TaskDigests m_digests;
    // What the server said of the file when this run's task completed it.
    RemoteValidator m_finishedValidator;
    std::optional<qint64> m_finishedSize;
    // The current task's failure has reached the item. A burst of clicks on the link of a
    // failing task so restarts it once, not once a click.
    bool m_taskFailed = false;
};
