#pragma once

#include "core/tasks/browser_session.h"
#include "engine/transfer/download_task.h"
#include "core/tasks/task_digests.h"
#include "core/tasks/task_record.h"
#include "gui/cards/ui_task_card.h"
#include "kit/fluent_color.h"
#include "kit/widgets/card_widget.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FileMd5Thread;
class DownloadQueue;
class HyperlinkButton;
class TaskProgressBar;
class TransparentToolButton;

// One task on the task list page: its file, its state and its progress, with buttons to
// pause or resume, open the folder and delete. Keeps the task's line in the task record
// file in step with its state. Nothing here waits for a task: a stopped task ends on its
// own thread and the card finishes the step when it has.
class TaskCard : public CardWidget, public Ui_TaskCard
{
    Q_OBJECT

public:
    // With a queue, a working task downloads only when the queue gives it a place.
    TaskCard(const QString &url, const QString &path, int maxBlockNum, const QString &name = QString(),
             const QString &status = QStringLiteral("working"), QWidget *parent = nullptr, bool autoCreated = false,
             DownloadQueue *queue = nullptr, const BrowserSession &session = {}, const TaskDigests &digests = {});
    ~TaskCard() override;

    // In "working" pauses, in "paused" resumes, otherwise does nothing.
    void pauseTask();
    // Deletes the task; asks first unless surely (then completely says whether its files go too).
    void cancelTask(bool surely = false, bool completely = false);
    void runClacTask();
    // Quitting: stops the task without touching the record (a working task stays "working")
    // and starts nothing more. True when a task is still ending; taskStopped follows.
    bool stopForQuit();

    // The browser's session for the tasks the card creates from now on; a new click on the link
    // in the browser brings a fresh one. Held in memory only.
    void setBrowserSession(const BrowserSession &session) { m_session = session; }
    // True when the card no longer gets its file by itself: its task ended on a failure, or it
    // finished and the file is gone since.
    bool isLost() const;
    // Finished, its file is there, and the server now tells another size, or validators that
    // contradict those its download saw in this run.
    bool isOutdatedBy(std::optional<qint64> size, const RemoteValidator &validator) const;
    // Downloads a lost task again: a failed one goes on from its progress file, a finished one
    // whose file is gone starts over.
    void restart();
    // Shown for a link the server refused (401, 403) without the browser's session.
    static QString sessionNeededText();

    void showInfo(const QString &text);
    void hideInfo();
    bool isInfoShown() const;

    // A progress report of the current task.
    void changeStatus(const RangeProgressList &report);

    const QString &url() const { return m_url; }
    const QString &filePath() const { return m_filePath; }
    int maxBlockNum() const { return m_maxBlockNum; }
    // Empty while the name is unknown; a known name is never empty.
    const QString &fileName() const { return m_fileName; }
    bool hasFileName() const { return !m_fileName.isEmpty(); }
    const QString &status() const { return m_status; }
    bool autoCreated() const { return m_autoCreated; }
    quint64 lastProcess() const { return m_lastProcess; }
    // The current task; none for a card built as finished and from a pause until the next resume.
    DownloadTask *task() const { return m_task.get(); }
    FileMd5Thread *clacTask() const { return m_clacTask.get(); }
    // The card has a line in the record file exactly while this holds.
    bool hasRecord() const { return m_nameKnown && m_status != QLatin1StringView("canceled"); }
    // Working, but waiting for a place in the queue ("排队中").
    bool isWaiting() const { return m_waiting; }
    // A stopped task has not ended yet ("正在暂停..." while paused).
    bool isStopping() const { return m_stopping != nullptr; }
    // The line beside the info text with the bytes so far ("12.00 MB/64.00 MB"); none until needed.
    IconBodyLabel *infoProcessLabel() const { return m_infoProcessLabel; }
    // Copies the MD5 value (or a verified download's digest); shown beside it once there is one.
    TransparentToolButton *copyButton() const { return m_copyButton; }
    // The digest the file must have, and the SHA-256 its download computed (kept in the record).
    const TaskDigests &digests() const { return m_digests; }
    // The download's file was found to differ from the digest it must have.
    bool checksumFailed() const { return m_checksumFailed; }
    // "复制 SHA-256": on a finished card whose SHA-256 its download computed.
    HyperlinkButton *copySha256Button() const { return m_copySha256Button; }

    // Asked once, when a probe first names the file: true when another live task already
    // holds that name in that folder. The card then takes the first free "name (i).ext".
    using NameTakenCheck = std::function<bool(const QString &folder, const QString &name)>;
    void setNameTakenCheck(NameTakenCheck check) { m_nameTaken = std::move(check); }

    // The engine's periods for the tasks cards create from now on; the product's by default.
    static void setTaskTimings(const DownloadTimings &timings);
    // "{appPath}/Orbalin 记录文件".
    static QString recordFilePath();

    TaskProgressBar *progressBar;

Q_SIGNALS:
    // The current task completed its download.
    void taskFinished();
    // A stopped task has ended and closed its files.
    void taskStopped();
    // The current task received the first bytes of its file.
    void bytesArrived();
    // The current task reported a failure; failed: it has ended for good.
    void taskWentWrong(const QString &error, bool failed);

private:
    void connectSignalToSlot();
    void onTaskInited();
    void onTaskError(const QString &error);
    void onTaskFinished();
    void onTaskCompleted(quint64 generation);
    void onTaskThreadFinished(quint64 generation);
    void onTaskStopped();
    void onPauseButtonClicked();
    void onCardClicked();
    void onMD5Returned(const QString &md5);
    void onTaskVerifying();
    // The info line with a digest of the file, selectable, and a button that copies it.
    void showDigest(const QString &algorithm, const QString &hex);
    // The info line in a colour of its own: the outcome of a check against the expected digest.
    void showVerdict(const QString &text, FluentIcon icon, FluentColor token);
    void showCopySha256();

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
    void pause();
    void resume();
    void deleteFiles();
    void showSavedProgress();
    // showInfo with the bytes so far beside it, once they are known.
    void showInfoWithProgress(const QString &text);
    void addToInfoRow(QWidget *widget);
    void setFileIcon();
    void setLogo();
    TaskRecord record(const QString &status) const;
    void changeRecord(const std::optional<QString> &from, const std::optional<QString> &to,
                      const std::function<void(const QString &error)> &onError);

    QString m_url;
    QString m_filePath;
    int m_maxBlockNum;
    QString m_fileName;
    // The name in the card's record line; a rebuilt card's may differ from the reduced name it uses.
    QString m_recordName;
    // Set once the card has known a name; from then on it has a record (unless canceled).
    bool m_nameKnown = false;
    QString m_status;
    bool m_autoCreated;
    quint64 m_lastProcess = 0;
    // The status labels hold real figures (a report or the saved progress has set them).
    bool m_progressKnown = false;
    // The info line shows a failed attempt's error: a report that gained nothing leaves it.
    bool m_errorShown = false;
    std::unique_ptr<DownloadTask> m_task;
    // Counts tasks created and let go, so signals of a task let go are recognised.
    quint64 m_taskGeneration = 0;
    // A stopped task until its thread has ended, and the generation it had.
    std::unique_ptr<DownloadTask> m_stopping;
    quint64 m_stoppingGeneration = 0;
    QPointer<DownloadQueue> m_queue;
    bool m_waiting = false;
    // Quitting: nothing starts any more.
    bool m_halted = false;
    // A delete for good of a task still ending: its files go once it has ended.
    bool m_deleteFilesWhenStopped = false;
    std::unique_ptr<FileMd5Thread> m_clacTask;
    QString m_md5;
    bool m_checksumFailed = false;
    HyperlinkButton *m_copySha256Button = nullptr;
    IconBodyLabel *m_infoProcessLabel = nullptr;
    TransparentToolButton *m_copyButton = nullptr;
    NameTakenCheck m_nameTaken;
    BrowserSession m_session;
    TaskDigests m_digests;
    // What the server said of the file when this run's task completed it.
    RemoteValidator m_finishedValidator;
    std::optional<qint64> m_finishedSize;
    // The current task's failure has reached the card. A burst of clicks on the link of a failing
    // task so restarts it once, not once a click.
    bool m_taskFailed = false;
};
