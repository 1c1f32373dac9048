/*
 * Builds the scrolling task page: a tool bar, a label for the empty list, and a card for each item
 * of the task list. Items listed before the page existed and items announced later by itemAdded
 * both go through addCard, which places the card and, for a new item, asks for it to be scrolled
 * into view. The scrolling waits for a later turn of the event loop, with m_cardToShow holding the
 * target. The three buttons hand their work to the list, and a request the list refuses comes back
 * as a notice.
 */
#include "gui/pages/task_interface.h"

#include "core/tasks/task_list.h"
#include "gui/cards/task_card.h"
#include "gui/dialogs/del_dialog.h"
#include "kit/widgets/check_box.h"
#include "kit/widgets/expand_layout.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/primary_push_button.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/title_label.h"

#include <QHBoxLayout>
#include <QSpacerItem>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

TaskInterface::TaskInterface(TaskList *list, QWidget *parent)
    : ScrollArea(parent),
      scrollWidget(new QWidget),
      expandLayout(new ExpandLayout(scrollWidget)),
      toolsBar(new QWidget(this)),
      allStartButton(new PrimaryPushButton(FluentIcon::Play, u"全部开始"_s, toolsBar)),
      allPauseButton(new PushButton(FluentIcon::Pause, u"全部暂停"_s, toolsBar)),
      allDeleteButton(new PushButton(FluentIcon::Delete, u"全部删除"_s, toolsBar)),
      noTaskLabel(new TitleLabel(u"暂无任务"_s, scrollWidget)),
      m_list(list)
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

    // Comes last because it may add cards at once, and addCard needs the layout filled and the
    // label already in it.
    connectSignalToSlot();
}

void TaskInterface::resizeEvent(QResizeEvent *event)
{
    ScrollArea::resizeEvent(event);
    // Only the width follows the viewport. QWidget holds the size to the minimum width, so in a
    // narrower viewport the content stays at m_narrowest.
    scrollWidget->resize(viewport()->width(), scrollWidget->height());
}

// Accepts 0 to nominalWidth and pulls other values to the nearer end. The content must shrink
// along with the page: left at 816 it would be cut off, as there is no horizontal scroll bar.
// Cards added later take their width from m_narrowest in addCard.
void TaskInterface::setNarrowestWidth(int width)
{
    m_narrowest = qBound(0, width, nominalWidth);
    setMinimumWidth(m_narrowest);
    scrollWidget->setMinimumWidth(m_narrowest);
    for (TaskCard *card : std::as_const(m_cards))
        card->setMinimumWidth(cardMinimumWidth());
}

// A card gives up as many pixels as the page does: with the page at 700, 816 - 700 = 116 less than
// the card's nominal width, and not below 0.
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
    connect(m_list, &TaskList::itemAdded, this, &TaskInterface::addCard);
    connect(m_list, &TaskList::refused, this, &TaskInterface::showError);
    // Items already in the list send no itemAdded to this page, so their cards are made here.
    for (DownloadItem *item : m_list->items())
        addCard(item);
}

void TaskInterface::addCard(DownloadItem *item)
{
    auto *card = new TaskCard(item, scrollWidget);
    card->setMinimumWidth(cardMinimumWidth());
    m_cards.append(card);
    expandLayout->addWidget(card);
    // A canceled item still gets a card, so cardOf finds it, but the card stays out of sight.
    if (item->status() == DownloadItem::Status::Canceled)
        card->hide();
    else
        card->show();

    // The first card takes the label out of the layout; for later cards the index is -1 and
    // nothing happens.
    if (expandLayout->indexOf(noTaskLabel) >= 0) {
        expandLayout->removeWidget(noTaskLabel);
        noTaskLabel->hide();
    }
    // Cards rebuilt at start keep the list at its top.
    if (!item->fromRecord())
        showCard(card);
}

TaskCard *TaskInterface::cardOf(const DownloadItem *item) const
{
    for (TaskCard *card : m_cards)
        if (card->item() == item)
            return card;
    return nullptr;
}

void TaskInterface::showCard(TaskCard *card)
{
    // The list lays itself out on a later turn of the event loop; the card's place is known after that.
    const bool queued = !m_cardToShow.isNull();
    // The latest card wins: further calls before the queued one runs only replace the target, so a
    // burst of new items scrolls once.
    m_cardToShow = card;
    if (queued)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The QPointer is null if the card was destroyed while the call waited.
            if (!m_cardToShow)
                return;
            // Places the cards now, so that the scroll below works from the card's settled
            // position.
            expandLayout->setGeometry(QRect(QPoint(), scrollWidget->size()));
            ensureWidgetVisible(m_cardToShow, 0, 0);
            m_cardToShow = nullptr;
        },
        Qt::QueuedConnection);
}

void TaskInterface::showError(const QString &text)
{
    // The same text is not shown again while its notice exists; a different text closes the old
    // notice first.
    if (m_notice && m_notice->content() == text)
        return;
    if (m_notice)
        m_notice->close();
    QWidget *host = parentWidget() ? parentWidget() : this;
    m_notice = InfoBar::error(u"错误"_s, text, Qt::Horizontal, true, 3000, InfoBarPosition::Top, host);
}

void TaskInterface::allStartTasks()
{
    m_list->startAll();
}

void TaskInterface::allPauseTasks()
{
    m_list->pauseAll();
}

void TaskInterface::allCancelTasks()
{
    // Nothing to delete: nothing to ask.
    if (!m_list->hasLiveItems())
        return;
    const std::unique_ptr<DelDialog> dialog = std::make_unique<DelDialog>(window());
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The check box belongs to the dialog, so it is read before the dialog is destroyed on return.
    m_list->removeAll(dialog->checkBox->isChecked());
}
