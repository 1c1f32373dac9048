/*
 * Shows one download and drives its DownloadTask through the states working, paused, finished and
 * canceled. Pausing destroys the task and resuming builds a new one, so signal handlers carry a
 * generation number that tells the current task from a released one. A task without a file name is
 * started only after its probe has reported one and onTaskInited has settled on a free name.
 * Status changes also go to the record file, and each rewrite passes the record with the status it
 * had before the change.
 */
#include "app/components/task_card.h"

#include "app/application.h"
#include "app/common/config.h"
#include "app/common/logger.h"
#include "app/common/methods.h"
#include "app/common/task_record_file.h"
#include "app/components/clac_md5_thread.h"
#include "app/components/del_dialog.h"
#include "app/components/file_icon.h"
#include "app/components/live_file_name.h"
#include "app/components/open_file.h"
#include "app/components/task_notifier.h"
#include "app/components/task_progress.h"
#include "app/components/task_progress_bar.h"
#include "kit/widgets/check_box.h"
#include "kit/widgets/progress_bar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {
// Shared by all cards and read in createTask, so new timings affect only tasks created afterwards.
DownloadTimings taskTimings;

// These strings are both the card's state and the status written to the record file, so changing
// one affects records already stored.
const QString working = u"working"_s;
const QString paused = u"paused"_s;
const QString finished = u"finished"_s;
const QString canceled = u"canceled"_s;
} // namespace

void TaskCard::setTaskTimings(const DownloadTimings &timings)
{
    taskTimings = timings;
}

QString TaskCard::recordFilePath()
{
    return cfg.appPath + u"/Orbalin 记录文件"_s;
}

TaskCard::TaskCard(const QString &url, const QString &path, int maxBlockNum, const QString &name,
                   const QString &status, QWidget *parent, bool autoCreated, const BrowserSession &session)
    : CardWidget(parent), m_url(url), m_filePath(path), m_maxBlockNum(maxBlockNum), m_status(status),
      m_autoCreated(autoCreated), m_session(session)
{
    setupUi(this);
    showInfo(u"若任务初始化过久，请检查网络连接后重试."_s);
    TitleLabel->setText(u"正在初始化任务..."_s);
    setLogo();

    progressBar = new TaskProgressBar(maxBlockNum, this);
    verticalLayout->addWidget(progressBar);

    if (!name.isEmpty()) {
        // The file is always written under the reduced name; the record keeps the name it was stored with.
        m_fileName = safeFileName(name);
        m_recordName = autoCreated ? name : m_fileName;
        if (m_fileName != name)
            SPDLOG_WARN("Unsafe file name \"{}\" saved as \"{}\"", name, m_fileName);
    }

    // A finished card gets no task. For the others, a known name lets onTaskInited run at once
    // instead of waiting for the probe.
    if (m_status != finished) {
        createTask();
        if (hasFileName()) {
            onTaskInited();
            if (m_status == paused)
                showInfo(u"任务已经暂停"_s);
        }
    } else {
        m_nameKnown = true;
        TitleLabel->setText(m_fileName);
        setFileIcon();
        // m_status is already finished here, so this only sets up the controls: no notification is
        // shown and no record is rewritten.
        onTaskFinished();
    }

    connect(pauseButton, &QAbstractButton::clicked, this, &TaskCard::onPauseButtonClicked);
    connect(cancelButton, &QAbstractButton::clicked, this, [this] { cancelTask(); });
    connect(folderButton, &QAbstractButton::clicked, this, [this] { openFile(m_filePath); });
    connect(this, &CardWidget::clicked, this, &TaskCard::onCardClicked);

    // With m_startWhenNamed set, onTaskInited starts the task later. A paused card keeps its task
    // unstarted; resume replaces it.
    if (m_status == working && m_task && !m_startWhenNamed)
        m_task->start();
    else if (m_status == paused) {
        pauseButton->setFluentIcon(FluentIcon::Play);
        for (ProgressBar *bar : progressBar->progressBarList)
            bar->setPaused(true);
    }
}

TaskCard::~TaskCard() = default;

void TaskCard::createTask()
{
    // Each task gets its own number, which connectSignalToSlot captures for the handlers.
    ++m_taskGeneration;
    // With the browser's session the task asks where the browser ended up, as the browser would.
    m_task = std::make_unique<DownloadTask>(m_session.url.isEmpty() ? m_url : m_session.url, m_maxBlockNum,
                                            m_filePath,
                                            hasFileName() ? std::optional<QString>(m_fileName) : std::nullopt,
                                            nullptr, taskTimings, m_session.headers);
    // Started only after the page has checked the probed name against the other live tasks.
    m_startWhenNamed = !hasFileName();
    m_taskFailed = false;
    connectSignalToSlot();
}

void TaskCard::releaseTask()
{
    if (!m_task)
        return;
    // The number changes before the task stops, so reports it still emits while ending are already
    // stale. The object is destroyed only after wait has returned.
    ++m_taskGeneration;
    m_task->stop();
    m_task->wait();
    m_task.reset();
    m_startWhenNamed = false;
}

void TaskCard::connectSignalToSlot()
{
    DownloadTask *task = m_task.get();
    // Captured by value: each handler compares its own task's number with the current one.
    const quint64 generation = m_taskGeneration;
    // Signals already queued by a released task are dropped, except its completion.
    connect(task, &DownloadTask::taskInited, this, [this, generation] {
        if (generation == m_taskGeneration)
            onTaskInited();
    });
    connect(task, &DownloadTask::workerInfoChange, this, [this, generation](const WorkerInfoList &report) {
        if (generation == m_taskGeneration)
            changeStatus(report);
    });
    // Passes its number on instead of comparing it here, because onTaskCompleted also accepts
    // completions from a released task.
    connect(task, &DownloadTask::taskFinished, this, [this, generation] { onTaskCompleted(generation); });
    connect(task, &DownloadTask::gotWrong, this, [this, generation](const QString &error) {
        if (generation == m_taskGeneration)
            onTaskError(error);
    });
    // The probe starts with the task and may have reported before these connections existed.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_taskGeneration || !m_task)
                return;
            // Catches up on a failure or a name reported too early. The m_nameKnown test avoids
            // handling a name that onTaskInited has already processed.
            if (m_task->hasFailed())
                onTaskError(m_task->lastError());
            else if (!m_nameKnown && !m_task->fileName().isEmpty())
                onTaskInited();
        },
        Qt::QueuedConnection);
}

// May run more than once for a card, first for a given name and again when the task reports. The
// flags below keep the record from being appended twice and the task from being started twice.
void TaskCard::onTaskInited()
{
    if (!m_task)
        return;
    // A name given with the request was checked by the page; a probed one is checked here.
    const bool probed = m_fileName.isEmpty();
    QString name = m_task->fileName();
    if (probed && m_nameTaken) {
        const QString freeName = freeLiveFileName(m_filePath, name, [this](const QString &candidate) {
            return m_nameTaken(m_filePath, candidate);
        });
        if (freeName != name) {
            SPDLOG_INFO("{} is being downloaded into {} by another task, saving as {}", name, m_filePath, freeName);
            // The probing task has not started; one for the free name takes its place.
            name = freeName;
            // Set before createTask, which hands m_fileName to the new task.
            m_fileName = freeName;
            releaseTask();
            createTask();
            // createTask clears the flag because a name is now known. Setting it again lets the
            // block at the end start the replacement.
            m_startWhenNamed = true;
        }
    }
    m_fileName = name;
    setFileIcon();
    TitleLabel->setText(m_fileName);

    // The first known name appends the record. Automatically created cards append none and keep
    // the name they were given as m_recordName.
    if (!m_nameKnown) {
        m_nameKnown = true;
        if (!m_autoCreated) {
            m_recordName = m_fileName;
            TaskRecordFile file(recordFilePath());
            if (!file.append(record(m_status)))
                Application::logUnhandledError(u"OSError"_s, file.error());
        }
    }
    // The flag is cleared even when the card is paused; the task then stays unstarted until resume
    // builds another.
    if (m_startWhenNamed) {
        m_startWhenNamed = false;
        if (m_status == working)
            m_task->start();
    }
}

QString TaskCard::sessionNeededText()
{
    return u"该链接需要浏览器的登录会话，请在浏览器中重新点击此链接以继续下载"_s;
}

void TaskCard::onTaskError(const QString &error)
{
    // Asks the task itself, so an error after which it has not failed does not make isLost report
    // the card as lost.
    m_taskFailed = m_task && m_task->hasFailed();
    const int status = m_task ? m_task->lastFailure().httpStatus : 0;
    // Both codes mean the server refused access, so the user is asked to click the link in the
    // browser again instead of seeing the raw error.
    if (status == 401 || status == 403)
        showInfo(sessionNeededText());
    else
        showInfo(u"Error: "_s + error);
}

// For a finished card, lost means the downloaded file is no longer on disk. Otherwise it means the
// task has failed.
bool TaskCard::isLost() const
{
    if (m_status == finished)
        return !QFileInfo::exists(QDir(m_filePath).filePath(m_fileName));
    return m_taskFailed;
}

void TaskCard::restart()
{
    if (m_status == paused) {
        resume();
        return;
    }
    const bool wasFinished = m_status == finished;
    // Only finished and working cards get past this point: paused ones went through resume, and a
    // canceled card stays as it is.
    if (!wasFinished && m_status != working)
        return;
    releaseTask();
    createTask();
    if (!m_startWhenNamed)
        m_task->start();
    if (wasFinished) {
        TaskRecordFile file(recordFilePath());
        if (!file.rewriteStatus(record(finished), working))
            Application::logUnhandledError(u"OSError"_s, file.error());
        m_status = working;
        // A repeated download counts from zero again. With the old total kept, a first report of
        // 100 bytes after 1000 would give a delta of -900.
        m_lastProcess = 0;
        pauseButton->setFluentIcon(FluentIcon::Pause);
    }
    showInfo(u"任务正在开始"_s);
}

void TaskCard::onTaskCompleted(quint64 generation)
{
    // Guards against a second completion and against one that arrives after the card was canceled.
    if (m_status == finished || m_status == canceled)
        return;
    // A completion that was queued before its task was released still counts; a task
    // created since (a quick resume) has nothing left to do.
    if (generation != m_taskGeneration)
        releaseTask();
    // Emitted while m_status still has its old value; onTaskFinished changes it afterwards.
    Q_EMIT taskFinished();
    onTaskFinished();
}

void TaskCard::onTaskFinished()
{
    pauseButton->setEnabled(false);
    cancelButton->setEnabled(false);
    showInfo(u"任务已经完成"_s);
    // False when the constructor sets up a card that was already finished.
    const bool justCompleted = m_status != finished;
    if (justCompleted) {
        TaskNotifier::instance().showTaskFinished(m_fileName);
        TaskRecordFile file(recordFilePath());
        // Must run before m_status changes, since the stored record still has the old status. If a
        // completion arrives just after a pause, the record says paused and is rewritten from
        // paused to finished.
        if (!file.rewriteStatus(record(m_status), finished))
            Application::logUnhandledError(u"OSError"_s, file.error());
        setFileIcon();
    }
    m_status = finished;
    // On a finished card this button starts the MD5 check, see onPauseButtonClicked.
    pauseButton->setFluentIcon(FluentIcon::Update);
    for (ProgressBar *bar : progressBar->progressBarList)
        bar->setPaused(false);
    pauseButton->setEnabled(true);
    cancelButton->setEnabled(true);
}

void TaskCard::onPauseButtonClicked()
{
    if (m_status == finished)
        runClacTask();
    else
        pauseTask();
}

void TaskCard::onCardClicked()
{
    if (m_status == finished)
        openFile(QDir(m_filePath).filePath(m_fileName));
}

void TaskCard::pauseTask()
{
    if (m_status == working)
        pause();
    else if (m_status == paused)
        resume();
}

void TaskCard::pause()
{
    pauseButton->setEnabled(false);
    pauseButton->setFluentIcon(FluentIcon::Play);
    // Ends the task in every phase: nothing of it runs and no file of it is open after this.
    releaseTask();
    if (hasRecord()) {
        TaskRecordFile file(recordFilePath());
        // The callers pause only a working card, so the stored status is working.
        if (!file.rewriteStatus(record(working), paused))
            SPDLOG_WARN("Task:{}, 暂停时遇到错误: OSError: {}", m_fileName, file.error());
    }
    showInfo(u"任务已经暂停"_s);
    m_status = paused;
    for (ProgressBar *bar : progressBar->progressBarList)
        bar->setPaused(true);
    pauseButton->setEnabled(true);
}

void TaskCard::resume()
{
    pauseButton->setEnabled(false);
    pauseButton->setFluentIcon(FluentIcon::Pause);
    // A card built as paused still holds an unstarted task, which has to be ended before
    // createTask replaces it.
    releaseTask();
    createTask();
    // Without a name the start is left to onTaskInited, which starts the task only while m_status
    // is working. m_lastProcess is kept, so the next speed is measured from the last total shown.
    if (!m_startWhenNamed)
        m_task->start();
    if (hasRecord()) {
        TaskRecordFile file(recordFilePath());
        if (!file.rewriteStatus(record(paused), working))
            Application::logUnhandledError(u"OSError"_s, file.error());
    }
    showInfo(u"任务正在开始"_s);
    m_status = working;
    for (ProgressBar *bar : progressBar->progressBarList)
        bar->setPaused(false);
    pauseButton->setEnabled(true);
}

// surely skips the question and uses the caller's completely; otherwise the dialog's check box
// decides whether files are deleted.
void TaskCard::cancelTask(bool surely, bool completely)
{
    if (m_status == canceled)
        return;
    if (!surely) {
        const std::unique_ptr<DelDialog> dialog = std::make_unique<DelDialog>(window());
        if (dialog->exec() != QDialog::Accepted)
            return;
        completely = dialog->checkBox->isChecked();
        // The dialog's event loop may have let the card change meanwhile.
        if (m_status == canceled)
            return;
    }
    pauseButton->setEnabled(false);
    cancelButton->setEnabled(false);
    // pause also rewrites the record to paused and sets m_status to match, so the removal below
    // looks for the status that is stored.
    if (m_status == working)
        pause();
    // A never-started task of a card built as paused goes too, before any file is touched.
    releaseTask();
    // Disabled again because pause enables the button when it ends.
    pauseButton->setEnabled(false);

    if (completely && hasFileName())
        deleteFiles();
    if (hasRecord()) {
        TaskRecordFile file(recordFilePath());
        if (!file.remove(record(m_status)))
            Application::logUnhandledError(u"OSError"_s, file.error());
    }
    // Makes later cancels and queued completions return early. The card is taken out of the layout
    // and hidden here, but not destroyed.
    m_status = canceled;
    if (QWidget *list = parentWidget(); list && list->layout())
        list->layout()->removeWidget(this);
    hide();
}

void TaskCard::deleteFiles()
{
    const QString dataPath = QDir(m_filePath).filePath(m_fileName);
    int deleted = 0;
    // The data file goes first, then its .obl companion. If the first cannot be removed, the
    // return leaves the second in place.
    for (const QString &path : QStringList{dataPath, dataPath + u".obl"_s}) {
        const QFileInfo info(path);
        // exists follows links, so a link whose target is gone reports false. The isSymLink test
        // still lets it be removed.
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

void TaskCard::runClacTask()
{
    if (m_status != finished || !hasFileName())
        return;
    // A running check is left to end; the click is ignored.
    if (m_clacTask && m_clacTask->isRunning())
        return;
    showInfo(u"正在校验MD5..."_s);
    // Replacing the pointer destroys the previous thread object, which the check above has shown
    // is not running.
    m_clacTask = std::make_unique<ClacMD5Thread>(QDir(m_filePath).filePath(m_fileName));
    connect(m_clacTask.get(), &ClacMD5Thread::returnMD5, this,
            [this](const QString &md5) { showInfo(u"校验完成！文件的MD5值是："_s + md5); });
    connect(m_clacTask.get(), &ClacMD5Thread::gotWrong, this,
            [this](const QString &error) { showInfo(u"Error: "_s + error); });
    m_clacTask->start();
}

void TaskCard::showInfo(const QString &text)
{
    speedLabel->hide();
    leftTimeLabel->hide();
    processLabel->hide();
    infoLabel->show();
    infoLabel->setText(text);
    // A long error is cut to the card's width; the whole of it is a hover away.
    infoLabel->setToolTip(text);
}

void TaskCard::hideInfo()
{
    infoLabel->hide();
    speedLabel->show();
    leftTimeLabel->show();
    processLabel->show();
}

bool TaskCard::isInfoShown() const
{
    // isHidden tells whether the label itself was hidden; isVisible would also be false while the
    // window is not shown.
    return !infoLabel->isHidden();
}

void TaskCard::changeStatus(const WorkerInfoList &report)
{
    // A late report of a released task is never applied; the card never reads a released task.
    if (!m_task)
        return;
    progressBar->setReport(report);
    const quint64 total = reportTotal(report);
    // Signed, because a total can be lower than the last one. The difference is shown as bytes per
    // second, so the speed is right when reports come one second apart.
    const qint64 delta = qint64(total) - qint64(m_lastProcess);
    if (isInfoShown())
        hideInfo();
    // A negative size becomes 0, which the text helpers treat as unknown.
    const auto fileSize = quint64(std::max<qint64>(m_task->fileSize(), 0));
    speedLabel->setText(speedText(delta));
    processLabel->setText(progressText(total, fileSize));
    leftTimeLabel->setText(leftTimeText(total, fileSize, delta));
    m_lastProcess = total;
}

void TaskCard::setFileIcon()
{
    if (!hasFileName())
        return;
    const QPixmap pixmap = fileIconPixmap(QDir(m_filePath).filePath(m_fileName));
    // Without an icon for the file, the application logo is shown.
    if (pixmap.isNull())
        setLogo();
    else
        LogoPixmapLabel->setPixmap(pixmap);
}

void TaskCard::setLogo()
{
    LogoPixmapLabel->setPixmap(QPixmap(u":/image/logo.png"_s));
}

// Uses m_recordName, not m_fileName: for an automatically created card the stored name may differ
// from the name on disk.
TaskRecord TaskCard::record(const QString &status) const
{
    return TaskRecord{m_url, m_recordName, m_filePath, m_maxBlockNum, status};
}
