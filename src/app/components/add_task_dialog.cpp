/*
 * Turns pasted links into download requests. Each debounced edit starts a new pass that rebuilds
 * the table and probes each valid link for its name and size. Probe results are posted back to the
 * dialog with their pass number and row, and are dropped once that pass is over or the dialog has
 * closed. Confirming reads the text again, takes names from rows that still match their line, and
 * emits one addTaskSignal per valid link.
 */
#include "app/components/add_task_dialog.h"

#include "app/common/config.h"
#include "app/common/link_probe.h"
#include "app/common/logger.h"
#include "app/common/methods.h"
#include "app/common/probe_runner.h"
#include "app/common/signal_bus.h"
#include "app/common/system_error_text.h"
#include "app/components/url_pattern.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/message_box.h"
#include "kit/widgets/push_setting_card.h"
#include "kit/widgets/range_setting_card.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <filesystem>
#include <system_error>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Keeps the probed name beside the editable text of column 0. Items without this data are
// placeholders or failure notes, which the change handler skips.
constexpr int nameRole = Qt::UserRole;

// Creates the folder with its parents; what to tell the user when that fails.
QString createFolder(const QString &folder)
{
    // The error_code overload reports failure here instead of throwing. A folder that already
    // exists is not an error.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    if (!error)
        return {};
    SPDLOG_ERROR("Cannot create the download folder {}: {}", folder, error.message());
    return u"无法创建文件夹“%1”：%2"_s.arg(QDir::toNativeSeparators(folder), systemErrorReason(error));
}

} // namespace

AddTaskOptionDialog::AddTaskOptionDialog(QWidget *parent)
    : MaskDialogBase(parent)
{
    setupUi(widget);
    widget->setObjectName(u"addTaskPanel"_s);

    downloadFolderCard = new PushSettingCard(u"选择下载目录"_s, FluentIcon::Download, u"下载目录"_s,
                                             cfg.get(cfg.downloadFolder).toString(), widget);
    blockNumCard = new RangeSettingCard(cfg, cfg.maxBlockNum, FluentIcon::Cloud, u"下载线程数"_s,
                                        u"下载线程越多，下载越快，同时也越吃性能"_s, widget);
    verticalLayout->insertWidget(4, downloadFolderCard);
    verticalLayout->insertWidget(5, blockNumCard);

    setThemedStyleSheet(widget, u"#addTaskPanel { background: @SolidBackgroundFillColorBase;"
                                 " border: 1px solid @SurfaceStrokeColorDefault; border-radius: 8px; }"_s);
    setShadowEffect(60, QPointF(0, 10), QColor(0, 0, 0, 50));
    setMaskColor(QColor(0, 0, 0, 76));

    // Single shot with a restart on each edit: processTextChange runs once, after the text has
    // been still for debounceMs.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connectSignalToSlot();
}

AddTaskOptionDialog::~AddTaskOptionDialog()
{
    cancelProbes();
}

void AddTaskOptionDialog::cancelProbes()
{
    // The list is emptied before the loop, so a second call finds no ids left to cancel.
    for (const ProbeRunner::Id id : std::exchange(m_probes, {}))
        ProbeRunner::instance().cancel(id);
}

void AddTaskOptionDialog::showEvent(QShowEvent *event)
{
    MaskDialogBase::showEvent(event);
    // Typing or pasting right away goes into the links.
    linkTextEdit->setFocus(Qt::OtherFocusReason);
}

void AddTaskOptionDialog::connectSignalToSlot()
{
    connect(linkTextEdit, &QTextEdit::textChanged, this, &AddTaskOptionDialog::onLinkTextChanged);
    connect(&m_debounce, &QTimer::timeout, this, &AddTaskOptionDialog::processTextChange);
    connect(this, &AddTaskOptionDialog::addTableRowSignal, this, &AddTaskOptionDialog::addTableRow);
    connect(taskTableWidget, &QTableWidget::itemChanged, this, &AddTaskOptionDialog::onTaskTableWidgetItemChanged);
    connect(downloadFolderCard, &PushSettingCard::clicked, this, &AddTaskOptionDialog::onDownloadFolderCardClicked);
    connect(noButton, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(yesButton, &QAbstractButton::clicked, this, &AddTaskOptionDialog::onYesButtonClicked);
    // Accepting and rejecting both end in finished, so results that were already queued find
    // m_closed set and leave the table alone.
    connect(this, &QDialog::finished, this, [this] { m_closed = true; });
}

void AddTaskOptionDialog::onLinkTextChanged()
{
    m_debounce.stop();
    m_debounce.start();
}

QWidget *AddTaskOptionDialog::infoHost()
{
    return parentWidget() ? parentWidget() : this;
}

void AddTaskOptionDialog::processTextChange()
{
    // Results still queued from the previous pass carry the old number, so they cannot land in a
    // new row with the same index.
    ++m_pass;
    // The rows of the last pass are gone: their probes ask nothing more.
    cancelProbes();
    taskTableWidget->setRowCount(0);
    m_passLines.clear();
    m_rowFilled.clear();

    // Messages count text lines, while rows count valid links only. If the second of three lines
    // is invalid, the warning says 2 and the third line goes into row 1.
    const QStringList lines = linkTextEdit->toPlainText().split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString &line = lines.at(index);
        if (!isValidLink(line)) {
            InfoBar::warning(u"警告"_s, u"第%1个链接无效!"_s.arg(index + 1), Qt::Horizontal, true, 1000,
                             InfoBarPosition::Top, infoHost());
            continue;
        }
        yesButton->setEnabled(true);
        const int row = taskTableWidget->rowCount();
        taskTableWidget->insertRow(row);
        // Placeholders cannot be edited and carry no nameRole data, so the row offers no name
        // until its probe answers.
        for (int column = 0; column < 2; ++column) {
            auto *item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            taskTableWidget->setItem(row, column, item);
        }
        // Both lists grow in step with the table: entry n belongs to row n. The confirm handler
        // relies on this.
        m_passLines << line;
        m_rowFilled << false;
        handleUrl(m_pass, row, line);
    }
}

void AddTaskOptionDialog::handleUrl(quint64 pass, int row, const QString &url)
{
    ProbeRunner::Probe probe;
    probe.url = url;
    probe.headers = Headers;
    probe.proxy = getProxy();
    // The dialog outlives the posted call, or the call is dropped with it: its destructor
    // cancels the probes, waiting for one whose done is under way.
    probe.done = [this, pass, row, url](const LinkInfo *info, const LinkProbeError *error) {
        // Exactly one branch posts a result. The message is copied out first, because the posted
        // call runs after this callback has returned.
        if (error) {
            const QString failure = error->message();
            SPDLOG_DEBUG("Probe of {} in the add-task dialog failed: {}", url, failure);
            QMetaObject::invokeMethod(
                this, [this, pass, row, failure] { showProbeFailure(pass, row, failure); }, Qt::QueuedConnection);
            return;
        }
        // Queued, so the table is touched from the dialog's own event loop. Name and size are
        // copied into the call, and the info pointer is not used after done returns.
        QMetaObject::invokeMethod(
            this,
            [this, pass, row, name = info->fileName, size = info->sizeKnown ? info->fileSize : unknownSize] {
                Q_EMIT addTableRowSignal(pass, row, name, size);
            },
            Qt::QueuedConnection);
    };
    m_probes.append(ProbeRunner::instance().start(std::move(probe)));
}

void AddTaskOptionDialog::addTableRow(quint64 pass, int row, const QString &fileName, qint64 fileSize)
{
    // Besides stale passes and a closed dialog, this rejects a row outside the table, which would
    // also be a bad index into m_rowFilled.
    if (pass != m_pass || m_closed || row < 0 || row >= taskTableWidget->rowCount())
        return;
    // Keeps the dialog's own write from reaching onTaskTableWidgetItemChanged, which is meant for
    // the user's edits.
    const QSignalBlocker blocker(taskTableWidget);
    auto *nameItem = new QTableWidgetItem(fileName);
    nameItem->setData(nameRole, fileName);
    nameItem->setToolTip(fileName);
    nameItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    taskTableWidget->setItem(row, 0, nameItem);
    auto *sizeItem = new QTableWidgetItem(fileSize == unknownSize ? u"未知"_s
                                                                 : getReadableSize(static_cast<double>(fileSize)));
    sizeItem->setFlags(Qt::ItemIsEnabled);
    taskTableWidget->setItem(row, 1, sizeItem);
    // From now on the confirm handler may take the name from this row.
    m_rowFilled[row] = true;
}

// Leaves m_rowFilled false and sets no nameRole, so the failure text can neither be edited nor be
// taken for a file name when the user confirms.
void AddTaskOptionDialog::showProbeFailure(quint64 pass, int row, const QString &reason)
{
    if (pass != m_pass || m_closed || row < 0 || row >= taskTableWidget->rowCount())
        return;
    // The row stays without a name (the task probes again), but says why.
    const QString text = u"无法获取文件信息：%1"_s.arg(reason);
    const QSignalBlocker blocker(taskTableWidget);
    auto *reasonItem = new QTableWidgetItem(text);
    reasonItem->setToolTip(text);
    reasonItem->setFlags(Qt::ItemIsEnabled);
    taskTableWidget->setItem(row, 0, reasonItem);
}

void AddTaskOptionDialog::onTaskTableWidgetItemChanged(QTableWidgetItem *item)
{
    if (item->column() != 0 || !item->data(nameRole).isValid())
        return;
    const QString text = item->text();
    // An emptied name falls back to the probed one; a typed one gets the probe's file-name rule.
    const QString wanted = text.isEmpty() ? item->data(nameRole).toString() : safeFileName(text);
    // Without the blocker, setText would emit itemChanged and enter this handler again.
    const QSignalBlocker blocker(taskTableWidget);
    item->setText(wanted);
    item->setToolTip(wanted);
}

void AddTaskOptionDialog::onDownloadFolderCardClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, u"选择文件夹"_s, u"./"_s);
    // A dismissed folder dialog returns an empty string, which keeps the current folder.
    if (!folder.isEmpty() && folder != downloadFolderCard->content())
        downloadFolderCard->setContent(folder);
}

void AddTaskOptionDialog::onYesButtonClicked()
{
    const QString folder = downloadFolderCard->content();
    QString problem;
    // A path that is not a directory is created; an existing one is only checked for write
    // permission. An empty problem means the folder can be used.
    if (!QFileInfo(folder).isDir())
        problem = createFolder(folder);
    else if (!QFileInfo(folder).isWritable())
        problem = u"似乎是没有权限向此目录写入文件"_s;
    if (!problem.isEmpty()) {
        // Nothing is requested: the dialog stays open with the links, for another folder.
        MessageBox box(u"错误"_s, problem, infoHost());
        box.hideCancelButton();
        box.exec();
        return;
    }

    const QString path = QDir::toNativeSeparators(QDir::cleanPath(folder));
    const int blockNum = cfg.get(cfg.maxBlockNum).toInt();
    qsizetype k = 0;
    // The text is read again because an edit may still be waiting for the debounce, so the rows
    // can be older than the links. k counts valid links, as the rows do.
    for (const QString &line : linkTextEdit->toPlainText().split(u'\n')) {
        if (!isValidLink(line))
            continue;
        QString name;
        // A name is used only when the row at the same position was probed for this very line.
        // With rows for A and B and a new X typed above them, X meets A, A meets B, and B has no
        // row, so all three go out without a name.
        if (k < m_passLines.size() && m_passLines.at(k) == line && m_rowFilled.at(k)) {
            // An empty cell stays an empty name and is not passed through safeFileName.
            if (const QTableWidgetItem *item = taskTableWidget->item(int(k), 0))
                name = item->text().isEmpty() ? QString() : safeFileName(item->text());
        }
        Q_EMIT signalBus.addTaskSignal(line, path, blockNum, name, u"working"_s, false);
        ++k;
    }
    accept();
}
