#include "gui/pages/task_interface.h"

#include "core/settings/config.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/net/proxy_resolution.h"
#include "engine/text/readable_size.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/safe_file_name.h"
#include "core/tasks/signal_bus.h"
#include "core/tasks/task_record_batch.h"
#include "gui/dialogs/del_dialog.h"
#include "core/tasks/download_queue.h"
#include "core/tasks/live_file_name.h"
#include "gui/cards/task_card.h"
#include "kit/widgets/check_box.h"
#include "kit/widgets/expand_layout.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/primary_push_button.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/title_label.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSpacerItem>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

TaskInterface::TaskInterface(QWidget *parent)
    : ScrollArea(parent), scrollWidget(new QWidget), expandLayout(new ExpandLayout(scrollWidget)),
      toolsBar(new QWidget(this)),
      allStartButton(new PrimaryPushButton(FluentIcon::Play, u"全部开始"_s, toolsBar)),
      allPauseButton(new PushButton(FluentIcon::Pause, u"全部暂停"_s, toolsBar)),
      allDeleteButton(new PushButton(FluentIcon::Delete, u"全部删除"_s, toolsBar)),
      noTaskLabel(new TitleLabel(u"暂无任务"_s, scrollWidget)), m_queue(new DownloadQueue(this))
{
    setObjectName(u"TaskInterface"_s);
    scrollWidget->setObjectName(u"scrollWidget"_s);
    toolsBar->setObjectName(u"toolsBar"_s);
    setMinimumWidth(nominalWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list layout sets the content's height itself; the page gives it its width (resizeEvent).
    setWidgetResizable(false);
    scrollWidget->setMinimumWidth(nominalWidth);

    toolsBar->resize(447, 60);
    auto *toolsLayout = new QHBoxLayout(toolsBar);
    toolsLayout->addWidget(allStartButton);
    toolsLayout->addWidget(allPauseButton);
    toolsLayout->addWidget(allDeleteButton);
    toolsLayout->addItem(new QSpacerItem(447, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    noTaskLabel->setAlignment(Qt::AlignCenter);

    expandLayout->setContentsMargins(11, 11, 11, 0);
    expandLayout->addWidget(toolsBar);
    expandLayout->addWidget(noTaskLabel);
    setWidget(scrollWidget);
    // The list shows the window behind it. A style sheet here would hand every card's
    // widgets to the (slow) style-sheet style: seconds for a long list.
    scrollWidget->setAutoFillBackground(false);

    connectSignalToSlot();
}

void TaskInterface::resizeEvent(QResizeEvent *event)
{
    ScrollArea::resizeEvent(event);
    scrollWidget->resize(viewport()->width(), scrollWidget->height());
}

void TaskInterface::setNarrowestWidth(int width)
{
    m_narrowest = qBound(0, width, nominalWidth);
    setMinimumWidth(m_narrowest);
    scrollWidget->setMinimumWidth(m_narrowest);
    for (TaskCard *card : std::as_const(m_cards))
        card->setMinimumWidth(cardMinimumWidth());
}

int TaskInterface::cardMinimumWidth() const
{
    // The list's margins and the card's own nominal width give the page's nominal width.
    const int nominalCard = TaskCard::nominalWidth;
    return qMax(0, nominalCard - (nominalWidth - m_narrowest));
}

void TaskInterface::connectSignalToSlot()
{
    connect(allStartButton, &QAbstractButton::clicked, this, &TaskInterface::allStartTasks);
    connect(allPauseButton, &QAbstractButton::clicked, this, &TaskInterface::allPauseTasks);
    connect(allDeleteButton, &QAbstractButton::clicked, this, &TaskInterface::allCancelTasks);
    connect(&signalBus, &SignalBus::addTaskSignal, this, &TaskInterface::addDownloadTask);
    m_queue->setLimit(cfg.get(cfg.maxConcurrentTasks).toInt());
    connect(&cfg.maxConcurrentTasks, &ConfigItem::valueChanged, m_queue,
            [this](const QVariant &value) { m_queue->setLimit(value.toInt()); });
}

void TaskInterface::addDownloadTask(const QString &url, const QString &path, int block_num, const QString &name,
                                    const QString &status, bool autoCreated, const QString &checksum,
                                    const QString &sha256)
{
    for (const TaskCard *card : std::as_const(m_cards)) {
        if (card->status() == u"canceled"_s)
            continue;
        if (card->url() == url) {
            showError(u"已创建相同下载链接的任务!"_s);
            return;
        }
        if (card->hasFileName() && card->fileName() == name && card->filePath() == path) {
            showError(u"已创建相同文件名和路径的任务!"_s);
            return;
        }
    }
    // The same file written as another folder text ("/a/b/" for "/a/b") or an unsafe name
    // reduced to a live card's is still the same file.
    if (!name.isEmpty() && isFileTaken(nullptr, path, safeFileName(name))) {
        showError(u"已创建相同文件名和路径的任务!"_s);
        return;
    }

    TaskCard *card = createCard(url, path, block_num, name, status, autoCreated, {},
                                TaskDigests::fromTexts(checksum, sha256));
    // Cards rebuilt at start keep the list at its top.
    if (!autoCreated)
        showCard(card);
}

TaskCard *TaskInterface::addBrowserTask(const QString &url, const QString &path, int blockNum,
                                        const QString &suggestedName, const BrowserSession &session)
{
    QString name;
    if (!suggestedName.isEmpty()) {
        // The browser's name never replaces a file of the user's or another task's file.
        const QDir folder(path);
        // Named by a web page, as a server names a file: never a hidden file such as ".bash_login".
        name = freeLiveFileName(path, safeDerivedFileName(suggestedName), [&](const QString &candidate) {
            return isFileTaken(nullptr, path, candidate)
                || (QFileInfo::exists(folder.filePath(candidate))
                    && !QFileInfo::exists(folder.filePath(candidate + u".obl"_s)));
        });
    }
    TaskCard *card = createCard(url, path, blockNum, name, u"working"_s, false, session);
    showCard(card);
    return card;
}

TaskCard *TaskInterface::createCard(const QString &url, const QString &path, int blockNum, const QString &name,
                                    const QString &status, bool autoCreated, const BrowserSession &session,
                                    const TaskDigests &digests)
{
    auto *card = new TaskCard(url, path, blockNum, name, status, scrollWidget, autoCreated, m_queue, session, digests);
    card->setNameTakenCheck([this, card](const QString &folder, const QString &fileName) {
        return isFileTaken(card, folder, fileName);
    });
    card->setMinimumWidth(cardMinimumWidth());
    m_cards.append(card);
    expandLayout->addWidget(card);
    card->show();

    if (expandLayout->indexOf(noTaskLabel) >= 0) {
        expandLayout->removeWidget(noTaskLabel);
        noTaskLabel->hide();
    }
    return card;
}

TaskCard *TaskInterface::cardOf(const QString &url) const
{
    // The newest: a link downloaded anew after its file changed has a card per version.
    for (auto card = m_cards.crbegin(); card != m_cards.crend(); ++card) {
        if ((*card)->status() != u"canceled"_s && (*card)->url() == url)
            return *card;
    }
    return nullptr;
}

void TaskInterface::showCard(TaskCard *card)
{
    // The list lays itself out on a later turn of the event loop; the card's place is known after that.
    const bool queued = !m_cardToShow.isNull();
    m_cardToShow = card;
    if (queued)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_cardToShow)
                return;
            expandLayout->setGeometry(QRect(QPoint(), scrollWidget->size()));
            ensureWidgetVisible(m_cardToShow, 0, 0);
            m_cardToShow = nullptr;
        },
        Qt::QueuedConnection);
}

bool TaskInterface::isFileTaken(const TaskCard *self, const QString &folder, const QString &name) const
{
    for (const TaskCard *card : m_cards) {
        if (card == self || card->status() == u"canceled"_s || !card->hasFileName())
            continue;
        if (isSameFile(card->filePath(), card->fileName(), folder, name))
            return true;
    }
    return false;
}

void TaskInterface::showError(const QString &text)
{
    if (m_notice && m_notice->content() == text)
        return;
    if (m_notice)
        m_notice->close();
    QWidget *host = parentWidget() ? parentWidget() : this;
    m_notice = InfoBar::error(u"错误"_s, text, Qt::Horizontal, true, 3000, InfoBarPosition::Top, host);
}

void TaskInterface::allStartTasks()
{
    // Resumed in list order, so they queue in that order.
    const TaskRecordBatch batch;
    for (TaskCard *card : std::as_const(m_cards))
        if (card->status() == u"paused"_s)
            card->pauseTask();
}

void TaskInterface::allPauseTasks()
{
    const TaskRecordBatch batch;
    // Waiting cards first: a place freed by an earlier card must not start one about to be paused.
    for (TaskCard *card : std::as_const(m_cards))
        if (card->status() == u"working"_s && card->isWaiting())
            card->pauseTask();
    for (TaskCard *card : std::as_const(m_cards))
        if (card->status() == u"working"_s)
            card->pauseTask();
}

void TaskInterface::allCancelTasks()
{
    // Nothing to delete: nothing to ask.
    if (std::none_of(m_cards.cbegin(), m_cards.cend(),
                     [](const TaskCard *card) { return card->status() != u"canceled"_s; }))
        return;
    const std::unique_ptr<DelDialog> dialog = std::make_unique<DelDialog>(window());
    if (dialog->exec() != QDialog::Accepted)
        return;
    const bool completely = dialog->checkBox->isChecked();
    const TaskRecordBatch batch;
    for (TaskCard *card : std::as_const(m_cards))
        if (card->status() == u"working"_s && card->isWaiting())
            card->cancelTask(true, completely);
    for (TaskCard *card : std::as_const(m_cards))
        if (card->status() != u"canceled"_s)
            card->cancelTask(true, completely);
}

void TaskInterface::stopAllTasks()
{
    m_queue->close();
    for (TaskCard *card : std::as_const(m_cards)) {
        if (!card->stopForQuit())
            continue;
        ++m_stopping;
        connect(card, &TaskCard::taskStopped, this, [this] {
            if (--m_stopping == 0)
                Q_EMIT allTasksStopped();
        }, Qt::SingleShotConnection);
    }
    if (m_stopping == 0)
        QMetaObject::invokeMethod(this, &TaskInterface::allTasksStopped, Qt::QueuedConnection);
}
