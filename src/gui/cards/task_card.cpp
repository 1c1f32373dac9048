#include "gui/cards/task_card.h"

#include "gui/application.h"
#include "core/settings/config.h"
#include "core/logging/logger.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "core/settings/proxy_setting.h"
#include "engine/text/readable_size.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/safe_file_name.h"
#include "engine/files/progress_file.h"
#include "core/tasks/task_record_batch.h"
#include "core/tasks/file_md5_thread.h"
#include "gui/dialogs/del_dialog.h"
#include "core/tasks/download_queue.h"
#include "gui/cards/file_icon.h"
#include "core/tasks/live_file_name.h"
#include "gui/cards/open_file.h"
#include "gui/cards/task_notifier.h"
#include "gui/cards/task_progress.h"
#include "gui/cards/task_progress_bar.h"
#include "kit/widgets/check_box.h"
#include "kit/widgets/hyperlink_button.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/transparent_tool_button.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {
DownloadTimings taskTimings;

// A record change that failed, where the step has nothing more to say about it.
void logRecordError(const QString &error)
{
    Application::logUnhandledError(u"OSError"_s, error);
}

const QString working = u"working"_s;
const QString paused = u"paused"_s;
const QString finished = u"finished"_s;
const QString canceled = u"canceled"_s;

bool hasStarted(const DownloadTask &task)
{
    return task.isRunning() || task.isFinished() || task.isStartRequested();
}

// " （限速 2.00 MB/s）" while a limit on the total rate is set.
QString speedLimitNote()
{
    const int limit = cfg.get(cfg.speedLimit).toInt();
    if (limit <= 0)
        return {};
    return u"（限速 "_s + getReadableSize(double(limit) * 1024.0) + u"/s）"_s;
}

// "SHA-256", "MD5": as sites and tools name them.
QString algorithmTitle(ExpectedDigest::Algorithm algorithm)
{
    return ExpectedDigest::name(algorithm).toUpper();
}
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
                   const QString &status, QWidget *parent, bool autoCreated, DownloadQueue *queue,
                   const BrowserSession &session, const TaskDigests &digests)
    : CardWidget(parent), m_url(url), m_filePath(path), m_maxBlockNum(maxBlockNum), m_status(status),
      m_autoCreated(autoCreated), m_queue(queue), m_session(session), m_digests(digests)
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

    if (m_status != finished) {
        createTask();
        if (hasFileName()) {
            showSavedProgress();
            onTaskInited();
            if (m_status == paused)
                showInfoWithProgress(u"任务已经暂停"_s);
        }
    } else {
        m_nameKnown = true;
        TitleLabel->setText(m_fileName);
        setFileIcon();
        onTaskFinished();
    }

    connect(pauseButton, &QAbstractButton::clicked, this, &TaskCard::onPauseButtonClicked);
    connect(cancelButton, &QAbstractButton::clicked, this, [this] { cancelTask(); });
    connect(folderButton, &QAbstractButton::clicked, this, [this] { openFile(m_filePath); });
    connect(this, &CardWidget::clicked, this, &TaskCard::onCardClicked);

    if (m_status == paused) {
        pauseButton->setFluentIcon(FluentIcon::Play);
        progressBar->setState(ProgressState::Paused);
    }
    maybeStart();
}

TaskCard::~TaskCard()
{
    if (m_queue)
        m_queue->finish(this);
}

void TaskCard::createTask()
{
    ++m_taskGeneration;
    // With the browser's session the task asks where the browser ended up, as the browser would;
    // the download stays the link's, so that it resumes from the link after a restart.
    DownloadOptions options;
    options.url = m_url;
    options.source = m_session.url;
    options.folder = m_filePath;
    options.fileName = hasFileName() ? std::optional<QString>(m_fileName) : std::nullopt;
    options.connections = m_maxBlockNum;
    options.proxy = getProxy();
    options.sessionHeaders = m_session.headers;
    options.expectedDigest = m_digests.expected;
    // Every finished file offers its SHA-256, hashed as the bytes arrive rather than read again.
    options.computeSha256 = true;
    // A browser's link may serve only the requests the browser would make.
    options.firstRangeToEnd = !m_session.isEmpty();
    options.reassignThreshold = quint64(cfg.maxReassignSize.value().toInt()) * 1048576;
    m_task = std::make_unique<DownloadTask>(options, nullptr, DownloadContext{taskTimings});
    m_taskFailed = false;
    m_checksumFailed = false;
    connectSignalToSlot();
}

void TaskCard::renewTask()
{
    stopTask();
    // A new task takes the download's files at its probe; the one still ending holds them until
    // it has, so the new one is made then (onTaskStopped).
    if (!m_stopping)
        createTask();
}

bool TaskCard::stopTask()
{
    leaveQueue();
    if (!m_task)
        return false;
    // From here on the task's signals are not applied, except its completion.
    ++m_taskGeneration;
    std::unique_ptr<DownloadTask> task = std::move(m_task);
    // A task whose thread waits for its probe to answer has nothing to end.
    if (!hasStarted(*task) || task->isFinished() || !task->isRunning()) {
        if (hasStarted(*task) && m_queue)
            m_queue->finish(this);
        return false;
    }
    // Only one task of a card runs at a time: a resume waits until the stopped one has ended.
    Q_ASSERT(!m_stopping);
    task->requestStop();
    m_stopping = std::move(task);
    m_stoppingGeneration = m_taskGeneration - 1;
    return true;
}

void TaskCard::leaveQueue()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_queue->finish(this);
}

void TaskCard::maybeStart()
{
    if (m_halted || m_status != working || !m_task || hasStarted(*m_task) || !hasFileName() || m_stopping
        || m_waiting)
        return;
    if (!m_queue) {
        beginDownload();
        return;
    }
    if (m_queue->request(this, [this] { beginDownload(); }))
        return;
    m_waiting = true;
    showInfoWithProgress(u"排队中"_s);
}

void TaskCard::beginDownload()
{
    const bool fromQueue = m_waiting;
    m_waiting = false;
    if (m_halted || !m_task || m_status != working) {
        // The place came to a card that no longer wants it.
        if (m_queue)
            m_queue->finish(this);
        return;
    }
    m_task->startWhenProbed();
    if (fromQueue)
        showInfo(u"任务正在开始"_s);
}

void TaskCard::connectSignalToSlot()
{
    DownloadTask *task = m_task.get();
    const quint64 generation = m_taskGeneration;
    // Signals already queued by a task let go are dropped, except its completion and its end.
    connect(task, &DownloadTask::taskInited, this, [this, generation] {
        if (generation == m_taskGeneration)
            onTaskInited();
    });
    connect(task, &DownloadTask::rangeProgressChanged, this, [this, generation](const RangeProgressList &report) {
        if (generation == m_taskGeneration)
            changeStatus(report);
    });
    connect(task, &DownloadTask::taskFinished, this, [this, generation] { onTaskCompleted(generation); });
    connect(task, &DownloadTask::gotWrong, this, [this, generation](const TaskError &error) {
        if (generation == m_taskGeneration)
            onTaskError(error.text);
    });
    connect(task, &DownloadTask::verifying, this, [this, generation] {
        if (generation == m_taskGeneration)
            onTaskVerifying();
    });
    connect(task, &DownloadTask::firstBytesArrived, this, [this, generation] {
        if (generation == m_taskGeneration)
            Q_EMIT bytesArrived();
    });
    connect(task, &DownloadTask::remoteFileChanged, this, [this, generation] {
        if (generation == m_taskGeneration)
            showInfo(u"服务器上的文件已更改，重新开始下载"_s);
    });
    connect(task, &QThread::finished, this, [this, generation] { onTaskThreadFinished(generation); });
    // The probe starts with the task and may have reported before these connections existed.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_taskGeneration || !m_task)
                return;
            if (m_task->hasFailed())
                onTaskError(m_task->lastError());
            else if (!m_nameKnown && !m_task->fileName().isEmpty())
                onTaskInited();
        },
        Qt::QueuedConnection);
}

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
            m_fileName = freeName;
            stopTask();
            createTask();
        }
    }
    m_fileName = name;
    setFileIcon();
    TitleLabel->setText(m_fileName);

    if (!m_nameKnown) {
        m_nameKnown = true;
        if (!m_autoCreated) {
            m_recordName = m_fileName;
            changeRecord(std::nullopt, m_status, logRecordError);
        }
    }
    maybeStart();
}

QString TaskCard::sessionNeededText()
{
    return u"该链接需要浏览器的登录会话，请在浏览器中重新点击此链接以继续下载"_s;
}

void TaskCard::onTaskVerifying()
{
    // Only a check against a given digest is news to the user; the SHA-256 alone goes unsaid.
    if (m_digests.expected && m_status == working)
        showInfo(u"校验中…"_s);
}

void TaskCard::onTaskError(const QString &error)
{
    m_taskFailed = m_task && m_task->hasFailed();
    const int status = m_task ? m_task->lastFailure().httpStatus : 0;
    const std::optional<ExpectedDigest> actual = m_task ? m_task->fileDigest() : std::nullopt;
    m_checksumFailed = m_taskFailed && m_digests.expected && actual && *actual != *m_digests.expected;
    if (m_checksumFailed) {
        // Failed for good: the file stays under its name for the user to look at.
        const ExpectedDigest &expected = *m_digests.expected;
        showVerdict(u"校验失败：%1 应为 %2，实际为 %3"_s.arg(algorithmTitle(expected.algorithm), expected.hex(), actual->hex()),
                    FluentIcon::ErrorCircle, FluentColor::SystemFillColorCritical);
    } else if (status == 401 || status == 403) {
        showInfo(sessionNeededText());
    } else {
        showInfo(u"Error: "_s + error);
    }
    m_errorShown = true;
    if (m_taskFailed && m_status == working)
        progressBar->setState(ProgressState::Error);
    Q_EMIT taskWentWrong(error, m_taskFailed);
}

bool TaskCard::isLost() const
{
    if (m_status == finished)
        return !QFileInfo::exists(QDir(m_filePath).filePath(m_fileName));
    return m_taskFailed;
}

bool TaskCard::isOutdatedBy(std::optional<qint64> size, const RemoteValidator &validator) const
{
    if (m_status != finished)
        return false;
    const QFileInfo file(QDir(m_filePath).filePath(m_fileName));
    if (!file.exists())
        return false;
    return (size && *size != m_finishedSize.value_or(file.size())) || (!m_finishedValidator.isEmpty() && m_finishedValidator.contradicts(validator));
}

void TaskCard::restart()
{
    if (m_status == paused) {
        resume();
        return;
    }
    const bool wasFinished = m_status == finished;
    if (!wasFinished && m_status != working)
        return;
    renewTask();
    if (wasFinished) {
        changeRecord(finished, working, logRecordError);
        // The file is downloaded again: its SHA-256 comes with the new download.
        m_digests.sha256.clear();
        showCopySha256();
        m_status = working;
        m_lastProcess = 0;
        pauseButton->setFluentIcon(FluentIcon::Pause);
    }
    progressBar->setState(ProgressState::Running);
    showInfo(u"任务正在开始"_s);
    maybeStart();
}

void TaskCard::onTaskCompleted(quint64 generation)
{
    if (m_status == finished || m_status == canceled)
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
    Q_EMIT taskFinished();
    onTaskFinished();
}

void TaskCard::onTaskThreadFinished(quint64 generation)
{
    if (m_stopping && generation == m_stoppingGeneration) {
        onTaskStopped();
        return;
    }
    if (generation != m_taskGeneration || !m_task)
        return;
    // The current task ended by itself: completed, or failed for good. Its place is free.
    if (m_queue)
        m_queue->finish(this);
    if (m_task->hasFailed() && m_status == working)
        progressBar->setState(ProgressState::Error);
}

void TaskCard::onTaskStopped()
{
    m_stopping->wait();
    m_stopping.reset();
    if (m_queue)
        m_queue->finish(this);
    if (m_status == paused) {
        showInfoWithProgress(u"任务已经暂停"_s);
        pauseButton->setEnabled(true);
    } else if (m_status == canceled && m_deleteFilesWhenStopped) {
        m_deleteFilesWhenStopped = false;
        deleteFiles();
    }
    Q_EMIT taskStopped();
    // A resume that came while the task was ending: its task, now that the files are free.
    if (m_status == working && !m_task && !m_halted)
        createTask();
    maybeStart();
}

void TaskCard::onTaskFinished()
{
    pauseButton->setEnabled(false);
    cancelButton->setEnabled(false);
    showInfo(u"任务已经完成"_s);
    const bool justCompleted = m_status != finished;
    if (justCompleted) {
        TaskNotifier::instance().showTaskFinished(m_fileName);
        changeRecord(m_status, finished, logRecordError);
        setFileIcon();
    }
    m_status = finished;
    if (m_digests.expected)
        showVerdict(u"校验通过"_s, FluentIcon::CheckmarkCircle, FluentColor::SystemFillColorSuccess);
    showCopySha256();
    pauseButton->setFluentIcon(FluentIcon::Update);
    progressBar->setBusy(false);
    progressBar->setState(ProgressState::Running);
    // Also for a card restored as finished, which never had a report.
    progressBar->setComplete();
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
    stopTask();
    if (hasRecord())
        changeRecord(working, paused, [this](const QString &error) {
            SPDLOG_WARN("Task:{}, 暂停时遇到错误: OSError: {}", m_fileName, error);
        });
    m_status = paused;
    progressBar->setState(ProgressState::Paused);
    if (m_stopping) {
        // The task writes its last progress and closes its files on its own thread.
        showInfoWithProgress(u"正在暂停..."_s);
        return;
    }
    showInfoWithProgress(u"任务已经暂停"_s);
    pauseButton->setEnabled(true);
}

void TaskCard::resume()
{
    pauseButton->setEnabled(false);
    pauseButton->setFluentIcon(FluentIcon::Pause);
    renewTask();
    if (hasRecord())
        changeRecord(paused, working, logRecordError);
    showInfo(u"任务正在开始"_s);
    m_status = working;
    progressBar->setState(ProgressState::Running);
    maybeStart();
    pauseButton->setEnabled(true);
}

bool TaskCard::stopForQuit()
{
    m_halted = true;
    stopTask();
    return m_stopping != nullptr;
}

void TaskCard::cancelTask(bool surely, bool completely)
{
    if (m_status == canceled)
        return;
    if (!surely) {
        // The question names the task: its file, or its link while the name is unknown.
        const std::unique_ptr<DelDialog> dialog =
            std::make_unique<DelDialog>(window(), hasFileName() ? m_fileName : m_url);
        if (dialog->exec() != QDialog::Accepted)
            return;
        completely = dialog->checkBox->isChecked();
        // The dialog's event loop may have let the card change meanwhile.
        if (m_status == canceled)
            return;
    }
    pauseButton->setEnabled(false);
    cancelButton->setEnabled(false);
    if (m_status == working)
        pause();
    // A never-started task of a card built as paused goes too, before any file is touched.
    stopTask();
    pauseButton->setEnabled(false);

    if (completely && hasFileName()) {
        if (m_stopping)
            m_deleteFilesWhenStopped = true;
        else
            deleteFiles();
    }
    if (hasRecord())
        changeRecord(m_status, std::nullopt, logRecordError);
    m_status = canceled;
    if (QWidget *list = parentWidget(); list && list->layout())
        list->layout()->removeWidget(this);
    hide();
}

void TaskCard::deleteFiles()
{
    const QString dataPath = QDir(m_filePath).filePath(m_fileName);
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

void TaskCard::runClacTask()
{
    if (m_status != finished || !hasFileName())
        return;
    // A running check is left to end; the click is ignored.
    if (m_clacTask && m_clacTask->isRunning())
        return;
    // A verified download's digest is known: reading the file again would only repeat it.
    if (m_digests.expected) {
        showDigest(algorithmTitle(m_digests.expected->algorithm), m_digests.expected->hex());
        return;
    }
    showInfo(u"正在校验MD5..."_s);
    m_clacTask = std::make_unique<FileMd5Thread>(QDir(m_filePath).filePath(m_fileName));
    connect(m_clacTask.get(), &FileMd5Thread::returnMD5, this, &TaskCard::onMD5Returned);
    connect(m_clacTask.get(), &FileMd5Thread::gotWrong, this,
            [this](const QString &error) { showInfo(u"Error: "_s + error); });
    m_clacTask->start();
}

void TaskCard::onMD5Returned(const QString &md5)
{
    showDigest(u"MD5"_s, md5);
}

void TaskCard::showDigest(const QString &algorithm, const QString &hex)
{
    showInfo(u"校验完成！文件的%1值是："_s.arg(algorithm) + hex);
    m_md5 = hex;
    // The value can be selected and copied; the copy button needs no selection.
    infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The label's own menu would be in English; the copy button says it in Chinese.
    infoLabel->setContextMenuPolicy(Qt::NoContextMenu);
    if (!m_copyButton) {
        m_copyButton = new TransparentToolButton(FluentIcon::Copy, this);
        m_copyButton->setFixedSize(24, 19);
        m_copyButton->setIconSize(QSize(14, 14));
        addToInfoRow(m_copyButton);
        connect(m_copyButton, &QAbstractButton::clicked, this, [this] {
            QGuiApplication::clipboard()->setText(m_md5);
            InfoBar::success(u"已复制"_s, m_md5, Qt::Horizontal, true, 1500, InfoBarPosition::Top, window());
        });
    }
    m_copyButton->setToolTip(u"复制%1值"_s.arg(algorithm));
    m_copyButton->show();
}

void TaskCard::showVerdict(const QString &text, FluentIcon icon, FluentColor token)
{
    showInfo(text);
    infoLabel->setIcon(icon);
    infoLabel->setColorToken(token);
}

void TaskCard::showCopySha256()
{
    const bool offered = m_status == finished && !m_digests.sha256.isEmpty();
    if (!offered) {
        if (m_copySha256Button)
            m_copySha256Button->hide();
        return;
    }
    if (!m_copySha256Button) {
        m_copySha256Button = new HyperlinkButton(QUrl(), u"复制 SHA-256"_s, this);
        m_copySha256Button->setFixedHeight(19);
        // At the row's far end, apart from what follows the info text.
        if (infoHorizonLayout->count() == 1)
            infoHorizonLayout->addStretch(1);
        infoHorizonLayout->addWidget(m_copySha256Button);
        connect(m_copySha256Button, &QAbstractButton::clicked, this, [this] {
            const QString hex = QString::fromLatin1(m_digests.sha256.toHex());
            QGuiApplication::clipboard()->setText(hex);
            InfoBar::success(u"已复制 SHA-256"_s, hex, Qt::Horizontal, true, 1500, InfoBarPosition::Top, window());
        });
    }
    m_copySha256Button->setToolTip(QString::fromLatin1(m_digests.sha256.toHex()));
    m_copySha256Button->show();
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
    m_errorShown = false;
    if (infoLabel->textInteractionFlags() != Qt::NoTextInteraction)
        infoLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    if (infoLabel->icon() != FluentIcon::Info) {
        infoLabel->setIcon(FluentIcon::Info);
        infoLabel->setColorToken(FluentColor::TextFillColorPrimary);
    }
    if (m_copyButton)
        m_copyButton->hide();
    if (m_infoProcessLabel)
        m_infoProcessLabel->hide();
}

void TaskCard::showInfoWithProgress(const QString &text)
{
    showInfo(text);
    if (!m_progressKnown)
        return;
    if (!m_infoProcessLabel) {
        m_infoProcessLabel = new IconBodyLabel(QString(), FluentIcon::Library, this);
        m_infoProcessLabel->setFixedHeight(19);
        m_infoProcessLabel->setMinimumWidth(1);
        addToInfoRow(m_infoProcessLabel);
    }
    m_infoProcessLabel->setText(processLabel->text());
    m_infoProcessLabel->show();
}

void TaskCard::addToInfoRow(QWidget *widget)
{
    // What follows the info text sits right after it, not at the row's far end.
    if (infoHorizonLayout->count() == 1)
        infoHorizonLayout->addStretch(1);
    infoHorizonLayout->insertWidget(infoHorizonLayout->count() - 1, widget);
}

void TaskCard::hideInfo()
{
    infoLabel->hide();
    if (m_copySha256Button)
        m_copySha256Button->hide();
    if (m_copyButton)
        m_copyButton->hide();
    if (m_infoProcessLabel)
        m_infoProcessLabel->hide();
    speedLabel->show();
    leftTimeLabel->show();
    processLabel->show();
}

bool TaskCard::isInfoShown() const
{
    return !infoLabel->isHidden();
}

void TaskCard::changeStatus(const RangeProgressList &report)
{
    // A late report of a task let go is never applied; the card never reads a task let go.
    if (!m_task)
        return;
    const auto fileSize = quint64(std::max<qint64>(m_task->fileSize(), 0));
    progressBar->setBusy(fileSize == 0);
    progressBar->setReport(report);
    const quint64 total = reportTotal(report);
    const qint64 delta = qint64(total) - qint64(m_lastProcess);
    // A failed attempt's error stays while nothing moves; bytes arriving replace it.
    if (isInfoShown() && (!m_errorShown || delta > 0))
        hideInfo();
    speedLabel->setText(speedText(delta) + speedLimitNote());
    processLabel->setText(progressText(total, fileSize));
    leftTimeLabel->setText(leftTimeText(total, fileSize, delta));
    m_lastProcess = total;
    m_progressKnown = true;
}

void TaskCard::showSavedProgress()
{
    QFile file(QDir(m_filePath).filePath(m_fileName + u".obl"_s));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString error;
    const std::optional<QList<ByteRange>> workers = progress_file::decode(file.readAll(), &error);
    if (!workers || workers->isEmpty())
        return;
    const RangeProgressList report = savedReport(*workers);
    progressBar->setReport(report);
    // The next report's speed counts only what arrives from now on.
    m_lastProcess = reportTotal(report);
    processLabel->setText(progressText(m_lastProcess, savedFileSize(*workers)));
    m_progressKnown = true;
}

void TaskCard::setFileIcon()
{
    if (!hasFileName())
        return;
    const QPixmap pixmap = fileIconPixmap(QDir(m_filePath).filePath(m_fileName));
    if (pixmap.isNull())
        setLogo();
    else
        LogoPixmapLabel->setPixmap(pixmap);
}

void TaskCard::setLogo()
{
    LogoPixmapLabel->setPixmap(QPixmap(u":/image/logo.png"_s));
}

TaskRecord TaskCard::record(const QString &status) const
{
    // A finished line keeps the SHA-256, so that the card rebuilt from it still offers it.
    return TaskRecord{m_url, m_recordName, m_filePath, m_maxBlockNum, status, m_digests.expected,
                      status == finished ? m_digests.sha256 : QByteArray()};
}

void TaskCard::changeRecord(const std::optional<QString> &from, const std::optional<QString> &to,
                            const std::function<void(const QString &error)> &onError)
{
    RecordChange change;
    if (from)
        change.from = record(*from);
    if (to)
        change.to = record(*to);
    TaskRecordBatch::submit(recordFilePath(), change, onError);
}
