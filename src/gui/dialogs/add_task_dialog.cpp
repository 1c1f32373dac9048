/*
 * Turns pasted links into download requests. An edit of the link text starts a debounce; when it
 * runs out, a pass parses the text, rebuilds the table and starts one probe per link. Probe
 * results come back as queued calls tagged with pass and row, and fill the row only if that pass
 * is still the current one. Confirming parses the text again, takes names from the table where the
 * rows still match, and emits one signal per link. m_passLines and m_rowFilled run parallel to the
 * table rows and must change together with them.
 */
#include "gui/dialogs/add_task_dialog.h"

#include "core/logging/logger.h"
#include "core/platform/system_error_text.h"
#include "core/settings/config.h"
#include "core/settings/proxy_setting.h"
#include "core/tasks/pasted_links.h"
#include "core/tasks/signal_bus.h"
#include "core/tasks/task_record.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/probe_runner.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/readable_size.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/caption_label.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/line_edit.h"
#include "kit/widgets/message_box.h"
#include "kit/widgets/push_setting_card.h"
#include "kit/widgets/range_setting_card.h"
#include "kit/widgets/setting_card.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Holds the probed name on a name item. Its presence also marks the item as filled by a probe;
// placeholders and failure texts lack it.
constexpr int nameRole = Qt::UserRole;

const QString checksumHint = u"可选，用于单个链接"_s;

QString algorithmTitle(ExpectedDigest::Algorithm algorithm)
{
    return ExpectedDigest::name(algorithm).toUpper();
}

// The links of the text, with the digests the paste gives them.
QList<PastedLinks::Line> linksOf(const QString &text)
{
    QList<PastedLinks::Line> links = PastedLinks::parse(text);
    // Only links remain, so the position in this list corresponds to a table row, which is
    // likewise added for links alone.
    links.removeIf([](const PastedLinks::Line &line) { return line.kind != PastedLinks::Line::Kind::Link; });
    return links;
}

// Creates the folder with its parents; what to tell the user when that fails.
QString createFolder(const QString &folder)
{
    // The error_code overload reports failure without throwing. A folder that already exists is no
    // error, and the UTF-16 path keeps names outside ASCII intact.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    if (!error)
        return {};
    SPDLOG_ERROR("Cannot create the download folder {}: {}", folder, error.message());
    return u"无法创建文件夹“%1”：%2"_s.arg(QDir::toNativeSeparators(folder), systemErrorReason(error));
}

} // namespace

AddTaskOptionDialog::AddTaskOptionDialog(QWidget *parent) : MaskDialogBase(parent)
{
    setupUi(widget);
    widget->setObjectName(u"addTaskPanel"_s);

    downloadFolderCard = new PushSettingCard(u"选择下载目录"_s, FluentIcon::Download, u"下载目录"_s,
                                             cfg.get(cfg.downloadFolder).toString(), widget);
    blockNumCard = new RangeSettingCard(cfg, cfg.maxBlockNum, FluentIcon::Cloud, u"下载线程数"_s,
                                        u"下载线程越多，下载越快，同时也越吃性能"_s, widget);
    checksumCard = new SettingCard(FluentIcon::CheckmarkCircle, u"校验值"_s, checksumHint, widget);
    checksumLineEdit = new LineEdit(checksumCard);
    checksumLineEdit->setObjectName(u"checksumLineEdit"_s);
    checksumLineEdit->setPlaceholderText(u"粘贴网站公布的校验值"_s);
    checksumLineEdit->setToolTip(u"网站公布的十六进制校验值，位数决定算法：32 位 MD5、40 位 SHA-1、64 位 SHA-256、"
                                 "128 位 SHA-512；也可写作 sha256:…"_s);
    checksumLineEdit->setClearButtonEnabled(true);
    checksumLineEdit->setFixedWidth(220);
    // One short line that says what the digest does or what is wrong with it; never wrapped
    // into a column too narrow to read.
    checksumCard->contentLabel()->setWordWrap(false);
    checksumCard->addWidget(checksumLineEdit);
    // Each position counts the card inserted just before it, so these three calls depend on their
    // order.
    verticalLayout->insertWidget(4, downloadFolderCard);
    verticalLayout->insertWidget(5, blockNumCard);
    verticalLayout->insertWidget(6, checksumCard);
    // The digest's card takes its room from the two boxes, so that at the panel's full
    // height nothing scrolls and every card is in view.
    linkTextEdit->setMaximumHeight(140);
    taskTableWidget->setMaximumHeight(140);

    setThemedStyleSheet(widget, u"#addTaskPanel { background: @SolidBackgroundFillColorBase;"
                                " border: 1px solid @SurfaceStrokeColorDefault; border-radius: 8px; }"_s);
    setShadowEffect(60, QPointF(0, 10), QColor(0, 0, 0, 50));
    setMaskColor(QColor(0, 0, 0, 76));

    // With a single shot, a burst of edits leads to one pass, debounceMs after the last of them.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connectSignalToSlot();
}

AddTaskOptionDialog::~AddTaskOptionDialog()
{
    // Done here, while the members that a running callback captures through this still exist.
    cancelProbes();
}

void AddTaskOptionDialog::cancelProbes()
{
    // The list is emptied before the loop, so no id is cancelled a second time by a later call.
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
    connect(checksumLineEdit, &QLineEdit::textChanged, this, &AddTaskOptionDialog::updateChecksumState);
    connect(noButton, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(yesButton, &QAbstractButton::clicked, this, &AddTaskOptionDialog::onYesButtonClicked);
    // Covers accepting and rejecting alike; results that arrive afterwards are dropped by the
    // m_closed checks.
    connect(this, &QDialog::finished, this, [this] { m_closed = true; });
}

void AddTaskOptionDialog::onLinkTextChanged()
{
    // Each change of the text starts the full wait again.
    m_debounce.stop();
    m_debounce.start();
}

QWidget *AddTaskOptionDialog::infoHost()
{
    return parentWidget() ? parentWidget() : this;
}

void AddTaskOptionDialog::processTextChange()
{
    // Cancelling alone is not enough: a result may already be queued for this dialog. It carries
    // the old number and is dropped when it arrives, instead of landing in a new row with the same
    // index.
    ++m_pass;
    // The rows of the last pass are gone: their probes ask nothing more.
    cancelProbes();
    taskTableWidget->setRowCount(0);
    m_passLines.clear();
    m_rowFilled.clear();

    using Kind = PastedLinks::Line::Kind;
    const QList<PastedLinks::Line> lines = PastedLinks::parse(linkTextEdit->toPlainText());
    // The index counts every parsed entry, not just links, and the warnings use it plus one: a bad
    // entry after two links is reported as number 3.
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const PastedLinks::Line &parsed = lines.at(index);
        QString warning;
        switch (parsed.kind) {
        case Kind::Link:
        case Kind::DigestLine:
            break;
        case Kind::Invalid:
            warning = u"第%1个链接无效!"_s;
            break;
        case Kind::BadDigest:
            warning = u"第%1行的校验值无效!"_s;
            break;
        case Kind::Unmatched:
            warning = u"第%1行的校验值没有对应的链接!"_s;
            break;
        case Kind::Conflicting:
            warning = u"第%1行的校验值与该链接已有的校验值不同!"_s;
            break;
        }
        if (!warning.isEmpty())
            InfoBar::warning(u"警告"_s, warning.arg(index + 1), Qt::Horizontal, true, 1000, InfoBarPosition::Top,
                             infoHost());
        if (parsed.kind != Kind::Link)
            continue;
        const QString &line = parsed.link;
        yesButton->setEnabled(true);
        const int row = taskTableWidget->rowCount();
        taskTableWidget->insertRow(row);
        for (int column = 0; column < 2; ++column) {
            auto *item = new QTableWidgetItem;
            // The placeholder cannot be edited; a name can be typed only after the probe has
            // delivered one.
            item->setFlags(Qt::ItemIsEnabled);
            taskTableWidget->setItem(row, column, item);
        }
        m_passLines << line;
        m_rowFilled << false;
        handleUrl(m_pass, row, line);
    }
    // The number of links and their own digests may have changed, and both decide whether the
    // typed digest is acceptable.
    updateChecksumState();
}

// Derives the hint line and m_checksumError from the typed digest and the current links. A typed
// digest is acceptable with at most one link, and must equal the digest pasted with that link if
// there is one. With no link yet, a well-formed digest raises no error.
void AddTaskOptionDialog::updateChecksumState()
{
    const QString typed = checksumLineEdit->text().trimmed();
    const QList<PastedLinks::Line> links = linksOf(linkTextEdit->toPlainText());
    QString state = checksumHint;
    m_checksumError = false;
    if (!typed.isEmpty()) {
        const std::optional<ExpectedDigest> digest = PastedLinks::parseDigest(typed);
        // Assumed wrong until the last branch clears it, so each rejecting branch only has to set
        // its text.
        m_checksumError = true;
        if (!digest)
            state = u"无效：需 32/40/64/128 位十六进制"_s;
        else if (links.size() > 1)
            state = u"只能用于单个链接"_s;
        else if (links.size() == 1 && links.first().digest && *links.first().digest != *digest)
            state = u"与链接后的校验值不同"_s;
        else {
            m_checksumError = false;
            state = u"下载完成后按 %1 校验"_s.arg(algorithmTitle(digest->algorithm));
        }
    } else {
        // A single link with a digest gets the algorithm named; otherwise the digests are counted,
        // so three links of which two have one show 2.
        const qsizetype given = std::count_if(links.cbegin(), links.cend(),
                                              [](const PastedLinks::Line &line) { return line.digest.has_value(); });
        if (given == 1 && links.size() == 1)
            state = u"已识别粘贴的 %1 值"_s.arg(algorithmTitle(links.first().digest->algorithm));
        else if (given > 0)
            state = u"已识别 %1 个链接的校验值"_s.arg(given);
    }
    checksumCard->setContent(state);
    checksumCard->contentLabel()->setColorToken(m_checksumError ? FluentColor::SystemFillColorCritical
                                                                : FluentColor::TextFillColorSecondary);
}

// Starts the probe for one row. Its callback touches no widget: it copies what is needed and posts
// it to the dialog's own thread. The pass and row travel along so that the receiver can tell
// whether the row still belongs to this link.
void AddTaskOptionDialog::handleUrl(quint64 pass, int row, const QString &url)
{
    ProbeRunner::Probe probe;
    probe.url = url;
    probe.headers = Headers;
    probe.proxy = getProxy();
    // The dialog outlives the posted call, or the call is dropped with it: its destructor
    // cancels the probes, waiting for one whose done is under way.
    probe.done = [this, pass, row, url](const std::expected<LinkInfo, LinkProbeError> &info) {
        if (!info) {
            const QString failure = info.error().message();
            SPDLOG_DEBUG("Probe of {} in the add-task dialog failed: {}", url, failure);
            QMetaObject::invokeMethod(
                this, [this, pass, row, failure] { showProbeFailure(pass, row, failure); }, Qt::QueuedConnection);
            return;
        }
        // Name and size are copied into the call, because info is only a reference to the probe's
        // result. An unknown size becomes the marker unknownSize, which keeps it apart from a
        // known size of 0.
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
    // A result is used only for the pass that asked for it, in an open dialog and for a row that
    // exists. m_rowFilled has one entry per row, so the same check covers the index below.
    if (pass != m_pass || m_closed || row < 0 || row >= taskTableWidget->rowCount())
        return;
    // Signals are held back so that filling the row is not taken for an edit by the user.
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
    m_rowFilled[row] = true;
}

// m_rowFilled stays false for this row, so the failure text shown in the name column is never sent
// as a file name.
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
    // Only names that a probe delivered are corrected; the size column and placeholder items are
    // left as they are.
    if (item->column() != 0 || !item->data(nameRole).isValid())
        return;
    const QString text = item->text();
    // An emptied name falls back to the probed one; a typed one gets the probe's file-name rule.
    const QString wanted = text.isEmpty() ? item->data(nameRole).toString() : safeFileName(text);
    // Without the blocker, setText would emit itemChanged and enter this method again.
    const QSignalBlocker blocker(taskTableWidget);
    item->setText(wanted);
    item->setToolTip(wanted);
}

void AddTaskOptionDialog::onDownloadFolderCardClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, u"选择文件夹"_s, u"./"_s);
    // A cancelled dialog returns an empty string and keeps the old folder. The choice is stored on
    // the card, where confirming reads it; this method does not write it to cfg.
    if (!folder.isEmpty() && folder != downloadFolderCard->content())
        downloadFolderCard->setContent(folder);
}

void AddTaskOptionDialog::onYesButtonClicked()
{
    // The links may have been edited within the debounce time, so the error flag is brought up to
    // date before it is trusted.
    updateChecksumState();
    if (m_checksumError) {
        // The digest would check nothing as typed: the user fixes it first.
        checksumLineEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString folder = downloadFolderCard->content();
    QString problem;
    // A missing folder is created now, before any request goes out; an existing one only has to be
    // writable.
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

    // Cleaned first, then given native separators: on Windows C:/a//b/../c becomes C:\a\c.
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(folder));
    const int blockNum = cfg.get(cfg.maxBlockNum).toInt();
    const std::optional<ExpectedDigest> typed = PastedLinks::parseDigest(checksumLineEdit->text());
    qsizetype k = 0;
    for (const PastedLinks::Line &parsed : linksOf(linkTextEdit->toPlainText())) {
        const QString &line = parsed.link;
        // A typed digest takes precedence over the pasted one. The check above has already made
        // sure that there is at most one link then and that the two do not differ.
        const std::optional<ExpectedDigest> digest = typed ? typed : parsed.digest;
        QString name;
        // The text may be newer than the table, so a name counts only if row k was filled for this
        // very link. If the table holds A and B and C was just put in front, C meets A, A meets B
        // and B has no row: all three go out without a name.
        if (k < m_passLines.size() && m_passLines.at(k) == line && m_rowFilled.at(k)) {
            if (const QTableWidgetItem *item = taskTableWidget->item(int(k), 0))
                name = item->text().isEmpty() ? QString() : safeFileName(item->text());
        }
        // An empty name or digest text means that none is known; a link whose probe is still
        // running is requested all the same.
        Q_EMIT signalBus.addTaskSignal(line, path, blockNum, name, u"working"_s, false,
                                       digest ? TaskRecord::checksumText(*digest) : QString());
        ++k;
    }
    accept();
}
