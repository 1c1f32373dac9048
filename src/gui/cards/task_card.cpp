/*
 * Keeps one card in step with its download item: clicks go to the item, and the item's signals
 * come back to change texts, buttons and bar. The info row has two modes. showInfo puts a message
 * in place of the speed, time and size labels, and hideInfo brings them back, which changeStatus
 * does when a report arrives. showInfo also resets what an earlier message left behind, so
 * anything that decorates a message must be applied after it. m_lastProcess carries the byte total
 * from one report to the next, and the speed is the difference.
 */
#include "gui/cards/task_card.h"

#include "core/settings/config.h"
#include "core/tasks/file_md5_thread.h"
#include "engine/files/progress_file.h"
#include "engine/text/readable_size.h"
#include "gui/cards/file_icon.h"
#include "gui/cards/open_file.h"
#include "gui/cards/task_notifier.h"
#include "gui/cards/task_progress.h"
#include "gui/cards/task_progress_bar.h"
#include "gui/dialogs/del_dialog.h"
#include "kit/widgets/check_box.h"
#include "kit/widgets/hyperlink_button.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/transparent_tool_button.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QPixmap>

using namespace Qt::StringLiterals;

using Status = DownloadItem::Status;

namespace {

// " （限速 2.00 MB/s）" while a limit on the total rate is set.
QString speedLimitNote()
{
    const int limit = cfg.get(cfg.speedLimit).toInt();
    if (limit <= 0)
        return {};
    // The setting counts units of 1024 bytes: 2048 gives 2097152 bytes, shown as 2.00 MB.
    return u"（限速 "_s + getReadableSize(double(limit) * 1024.0) + u"/s）"_s;
}

// "SHA-256", "MD5": as sites and tools name them.
QString algorithmTitle(ExpectedDigest::Algorithm algorithm)
{
    return ExpectedDigest::name(algorithm).toUpper();
}

} // namespace

// Reads the item's present state directly, because signals sent before connectItem are not seen
// here. The handlers use progressBar, so it has to exist before they are connected.
TaskCard::TaskCard(DownloadItem *item, QWidget *parent) : CardWidget(parent), m_item(item)
{
    setupUi(this);
    showInfo(u"若任务初始化过久，请检查网络连接后重试."_s);
    TitleLabel->setText(u"正在初始化任务..."_s);
    setLogo();

    progressBar = new TaskProgressBar(item->connections(), this);
    verticalLayout->addWidget(progressBar);

    if (item->status() == Status::Finished) {
        onNameSettled();
        showFinished();
    } else {
        if (item->hasFileName()) {
            // Must come before the queued and paused texts: showInfoWithProgress adds the byte
            // count only once m_progressKnown is set.
            showSavedProgress();
            onNameSettled();
            if (item->isWaiting())
                showInfoWithProgress(u"排队中"_s);
        }
        if (item->status() == Status::Paused) {
            if (item->hasFileName())
                showInfoWithProgress(u"任务已经暂停"_s);
            pauseButton->setFluentIcon(FluentIcon::Play);
            progressBar->setState(ProgressState::Paused);
        }
    }

    connect(pauseButton, &QAbstractButton::clicked, this, &TaskCard::onPauseButtonClicked);
    // The lambda drops the signal's checked argument, which would otherwise be taken as surely.
    connect(cancelButton, &QAbstractButton::clicked, this, [this] { cancelTask(); });
    connect(folderButton, &QAbstractButton::clicked, this, [this] { openFile(m_item->folder()); });
    connect(this, &CardWidget::clicked, this, &TaskCard::onCardClicked);
    connectItem();
}

TaskCard::~TaskCard() = default;

void TaskCard::connectItem()
{
    connect(m_item, &DownloadItem::nameSettled, this, &TaskCard::onNameSettled);
    connect(m_item, &DownloadItem::progressed, this, &TaskCard::changeStatus);
    connect(m_item, &DownloadItem::queued, this, [this] { showInfoWithProgress(u"排队中"_s); });
    connect(m_item, &DownloadItem::starting, this, &TaskCard::onStarting);
    connect(m_item, &DownloadItem::paused, this, &TaskCard::onPaused);
    connect(m_item, &DownloadItem::verifying, this, [this] { showInfo(u"校验中…"_s); });
    connect(m_item, &DownloadItem::remoteFileChanged, this,
            [this] { showInfo(u"服务器上的文件已更改，重新开始下载"_s); });
    connect(m_item, &DownloadItem::wentWrong, this, &TaskCard::onWentWrong);
    connect(m_item, &DownloadItem::completed, this, [this] {
        // The icon is fetched again after this, since a program's own icon cannot be read until
        // the file is there.
        TaskNotifier::instance().showTaskFinished(m_item->fileName());
        setFileIcon();
        showFinished();
    });
    connect(m_item, &DownloadItem::taskEnded, this, [this] {
        // The bar turns to the error state only while the item still counts as Working; a paused
        // or cancelled one keeps its look.
        if (m_item->hasFailed() && m_item->status() == Status::Working)
            progressBar->setState(ProgressState::Error);
    });
    connect(m_item, &DownloadItem::taskStopped, this, &TaskCard::onTaskStopped);
    connect(m_item, &DownloadItem::removed, this, &TaskCard::onRemoved);
}

void TaskCard::onNameSettled()
{
    setFileIcon();
    TitleLabel->setText(m_item->fileName());
}

QString TaskCard::sessionNeededText()
{
    return u"该链接需要浏览器的登录会话，请在浏览器中重新点击此链接以继续下载"_s;
}

void TaskCard::onWentWrong(const TaskError &error, bool failed)
{
    // Tested first, so that a mismatch gets its own text whatever the error carries.
    // checksumFailed is taken to mean that both the expected and the computed digest exist, so
    // neither optional is tested.
    if (m_item->checksumFailed()) {
        // Failed for good: the file stays under its name for the user to look at.
        const ExpectedDigest &expected = *m_item->digests().expected;
        const std::optional<ExpectedDigest> actual = m_item->fileDigest();
        showVerdict(u"校验失败：%1 应为 %2，实际为 %3"_s.arg(algorithmTitle(expected.algorithm), expected.hex(),
                                                             actual->hex()),
                    FluentIcon::ErrorCircle, FluentColor::SystemFillColorCritical);
    } else if (error.httpStatus == 401 || error.httpStatus == 403) {
        showInfo(sessionNeededText());
    } else {
        showInfo(u"Error: "_s + error.text);
    }
    // Set after the text, because showInfo clears the flag.
    m_errorShown = true;
    // An error that did not fail the task changes only the text and leaves the bar as it was.
    if (failed && m_item->status() == Status::Working)
        progressBar->setState(ProgressState::Error);
}

void TaskCard::onStarting()
{
    if (m_finishedShown) {
        // Downloaded again: the bytes and the SHA-256 come with the new download.
        m_finishedShown = false;
        // Otherwise the first report would be compared with the finished file's full size and give
        // a negative difference.
        m_lastProcess = 0;
        showCopySha256();
    }
    pauseButton->setFluentIcon(FluentIcon::Pause);
    pauseButton->setEnabled(true);
    progressBar->setState(ProgressState::Running);
    showInfo(u"任务正在开始"_s);
}

void TaskCard::onPaused()
{
    pauseButton->setFluentIcon(FluentIcon::Play);
    progressBar->setState(ProgressState::Paused);
    // The task writes its last progress and closes its files on its own thread.
    const bool stopping = m_item->isStopping();
    // Stays disabled while the old task is stopping, so a resume cannot be clicked before its
    // files are closed. onTaskStopped enables it again.
    pauseButton->setEnabled(!stopping);
    showInfoWithProgress(stopping ? u"正在暂停..."_s : u"任务已经暂停"_s);
}

void TaskCard::onTaskStopped()
{
    // Only a pause waits for this signal; in any other status the text and button belong to the
    // other handlers.
    if (m_item->status() != Status::Paused)
        return;
    showInfoWithProgress(u"任务已经暂停"_s);
    pauseButton->setEnabled(true);
}

// Hides the card and takes it out of the list's layout without deleting it: removeWidget leaves
// the parent as it was.
void TaskCard::onRemoved()
{
    pauseButton->setEnabled(false);
    cancelButton->setEnabled(false);
    if (QWidget *list = parentWidget(); list && list->layout())
        list->layout()->removeWidget(this);
    hide();
}

void TaskCard::showFinished()
{
    m_finishedShown = true;
    showInfo(u"任务已经完成"_s);
    // Reaching this point with an expected digest counts as a passed check, since a mismatch is
    // reported through onWentWrong. The verdict replaces the line just set.
    if (m_item->digests().expected)
        showVerdict(u"校验通过"_s, FluentIcon::CheckmarkCircle, FluentColor::SystemFillColorSuccess);
    showCopySha256();
    pauseButton->setFluentIcon(FluentIcon::Update);
    // A download whose size was never known has left the bar busy.
    progressBar->setBusy(false);
    progressBar->setState(ProgressState::Running);
    // Also for a card restored as finished, which never had a report.
    progressBar->setComplete();
    pauseButton->setEnabled(true);
    cancelButton->setEnabled(true);
}

// One button with two jobs: it pauses or resumes until the download is finished, then asks for the
// file's digest.
void TaskCard::onPauseButtonClicked()
{
    if (m_item->status() == Status::Finished)
        runClacTask();
    else
        pauseTask();
}

void TaskCard::onCardClicked()
{
    if (m_item->status() == Status::Finished)
        openFile(m_item->filePath());
}

void TaskCard::pauseTask()
{
    m_item->pauseOrResume();
}

void TaskCard::cancelTask(bool surely, bool completely)
{
    // An item already deleted raises no second question.
    if (m_item->status() == Status::Canceled)
        return;
    if (!surely) {
        // The question names the task: its file, or its link while the name is unknown.
        const std::unique_ptr<DelDialog> dialog = std::make_unique<DelDialog>(window(), m_item->hasFileName()
                                                                                            ? m_item->fileName()
                                                                                            : m_item->url());
        if (dialog->exec() != QDialog::Accepted)
            return;
        // The caller's value counts only together with surely; once the user is asked, the check
        // box decides.
        completely = dialog->checkBox->isChecked();
    }
    // The dialog's event loop may have let the item change meanwhile; a deleted one stays so.
    m_item->remove(completely);
}

// Shows the finished file's digest, taken from the item if one was expected and otherwise computed
// by a thread that reads the file. The thread answers through onMD5Returned or with an error text.
void TaskCard::runClacTask()
{
    if (m_item->status() != Status::Finished || !m_item->hasFileName())
        return;
    // A running check is left to end; the click is ignored.
    if (m_clacTask && m_clacTask->isRunning())
        return;
    // A verified download's digest is known: reading the file again would only repeat it.
    if (const std::optional<ExpectedDigest> &expected = m_item->digests().expected) {
        showDigest(algorithmTitle(expected->algorithm), expected->hex());
        return;
    }
    showInfo(u"正在校验MD5..."_s);
    // The assignment destroys the object of the previous check, which is why a running one returns
    // above.
    m_clacTask = std::make_unique<FileMd5Thread>(m_item->filePath());
    // Connected before start, so that a quick result or error is not missed.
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
    // Comes first because it turns text selection off and hides the copy button; both are set
    // again below.
    showInfo(u"校验完成！文件的%1值是："_s.arg(algorithm) + hex);
    // Holds whichever digest was shown last, not just an MD5. The copy button's handler reads it
    // at the click, so one connection serves later digests as well.
    m_md5 = hex;
    // The value can be selected and copied; the copy button needs no selection.
    infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The label's own menu would be in English; the copy button says it in Chinese.
    infoLabel->setContextMenuPolicy(Qt::NoContextMenu);
    // Made on first use and then kept: showInfo hides it, and the next digest shows it again with
    // a new tooltip.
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

// The text goes first, since showInfo may put the plain icon and colour back. The next showInfo
// recognises a verdict by its icon alone, so passing FluentIcon::Info here would leave the
// verdict's colour on later messages.
void TaskCard::showVerdict(const QString &text, FluentIcon icon, FluentColor token)
{
    showInfo(text);
    infoLabel->setIcon(icon);
    infoLabel->setColorToken(token);
}

// Brings the button in line with the item's present state, so it can be called after any change:
// shown for a finished item that has a SHA-256, hidden otherwise.
void TaskCard::showCopySha256()
{
    const QByteArray &sha256 = m_item->digests().sha256;
    const bool offered = m_item->status() == Status::Finished && !sha256.isEmpty();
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
            // Read from the item at the click, because the button is made once and may outlive the
            // download it was made for.
            const QString hex = QString::fromLatin1(m_item->digests().sha256.toHex());
            QGuiApplication::clipboard()->setText(hex);
            InfoBar::success(u"已复制 SHA-256"_s, hex, Qt::Horizontal, true, 1500, InfoBarPosition::Top, window());
        });
    }
    m_copySha256Button->setToolTip(QString::fromLatin1(sha256.toHex()));
    m_copySha256Button->show();
}

// Puts a plain message in the info row and undoes what earlier ones set: selectable text, a
// verdict's icon and colour, the copy button and the byte count. The SHA-256 button is left alone,
// as it belongs to the finished state and not to a message.
void TaskCard::showInfo(const QString &text)
{
    speedLabel->hide();
    leftTimeLabel->hide();
    processLabel->hide();
    infoLabel->show();
    infoLabel->setText(text);
    // A long error is cut to the card's width; the whole of it is a hover away.
    infoLabel->setToolTip(text);
    // A new message counts as no error until onWentWrong sets the flag after this call.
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
    // processLabel is hidden by now but still holds the latest figures, so its text is simply
    // copied.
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

// Switches the row back to the live figures. Unlike showInfo, it hides the SHA-256 button as well.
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
    // isHidden reflects only the label's own show and hide calls. isVisible would also be false
    // while the card's page is not on screen, and changeStatus would then leave a stale message
    // up.
    return !infoLabel->isHidden();
}

// Passes one report on to the bar and the labels. The bytes gained since the previous report are
// shown as the rate per second, which counts on reports arriving about a second apart.
void TaskCard::changeStatus(const RangeProgressList &report)
{
    const quint64 fileSize = m_item->fileSize();
    // A size of 0 stands for unknown.
    progressBar->setBusy(fileSize == 0);
    progressBar->setReport(report);
    const quint64 total = reportTotal(report);
    // Signed, because the total can fall when a download starts over: 5000 after 8000 gives -3000,
    // which the speed and time texts treat as no progress.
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

// Fills the bar and the size text from the .obl file beside the download, so that a restored card
// has figures before its first report. If that file is missing, undecodable or without ranges, the
// card stays as it was.
void TaskCard::showSavedProgress()
{
    QFile file(m_item->filePath() + u".obl"_s);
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
    // The size is worked out from the saved ranges; when it comes out as 0, the text shows only
    // the bytes so far.
    processLabel->setText(progressText(m_lastProcess, savedFileSize(*workers)));
    m_progressKnown = true;
}

void TaskCard::setFileIcon()
{
    if (!m_item->hasFileName())
        return;
    const QPixmap pixmap = fileIconPixmap(m_item->filePath());
    // Without a system icon the logo from the constructor is put back.
    if (pixmap.isNull())
        setLogo();
    else
        LogoPixmapLabel->setPixmap(pixmap);
}

void TaskCard::setLogo()
{
    LogoPixmapLabel->setPixmap(QPixmap(u":/image/logo.png"_s));
}
