/*
 * Lays items out in a column and makes the owning widget as tall as the column. doLayout does the
 * arithmetic for both measuring and placing, so heightForWidth and setGeometry agree. Size and
 * visibility changes of child widgets come in through the event filter and queue a single later
 * pass. That pass calls setGeometry, which then resizes the owner or prompts its scroll area.
 */
#include "kit/widgets/expand_layout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QWidget>

ExpandLayout::ExpandLayout(QWidget *parent) : QLayout(parent)
{
}

ExpandLayout::~ExpandLayout()
{
    // The layout owns its items; deleting a widget's item leaves the widget itself to its parent.
    while (!m_items.isEmpty())
        delete m_items.takeFirst();
}

void ExpandLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    if (QWidget *w = item->widget())
        w->installEventFilter(this); // a child's size change re-runs the layout
}

void ExpandLayout::addWidget(QWidget *widget)
{
    // The base class reparents the widget and wraps it in an item, then calls addItem, where the
    // event filter is installed.
    QLayout::addWidget(widget);
}

QLayoutItem *ExpandLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// The caller takes over the returned item; an index out of range gives null, which is how Qt
// detects the end of a layout.
QLayoutItem *ExpandLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    if (QWidget *w = item->widget())
        w->removeEventFilter(this);
    return item;
}

namespace {

// Finds the area by the fixed nesting of owner, viewport and scroll area, and returns null if the
// area does not resize its widget.
QScrollArea *resizableScrollArea(QWidget *owner)
{
    QWidget *viewport = owner->parentWidget();
    auto *area = qobject_cast<QScrollArea *>(viewport ? viewport->parentWidget() : nullptr);
    return area && area->widget() == owner && area->widgetResizable() ? area : nullptr;
}

} // namespace

int ExpandLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize ExpandLayout::sizeHint() const
{
    return minimumSize();
}

// The height is that of the tallest single item, not the sum; the full column height is reported
// by heightForWidth.
QSize ExpandLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void ExpandLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const int height = doLayout(rect, true);
    QWidget *owner = parentWidget();
    if (!owner)
        return;
    // A resizable scroll area sizes its widget from heightForWidth and at least to
    // its viewport; resizing here as well would make the two fight without end, so
    // the area is only asked to look again.
    if (QScrollArea *area = resizableScrollArea(owner)) {
        // A 300 px column in a 500 px viewport is expected to be 500 tall, so no request is posted
        // and the exchange comes to rest.
        if (owner->height() != qMax(height, area->viewport()->height()))
            QCoreApplication::postEvent(area, new QEvent(QEvent::LayoutRequest));
        return;
    }
    if (owner->height() != height)
        owner->resize(owner->width(), height);
}

// Returns the full height including margins: two 70 px items with spacing 6 and margins of 10 give
// 166. Hidden widgets take neither height nor spacing.
int ExpandLayout::doLayout(const QRect &rect, bool move) const
{
    const QMargins m = contentsMargins();
    const int x = rect.x() + m.left();
    int y = rect.y() + m.top();
    const int width = rect.width() - m.left() - m.right();
    bool first = true;
    for (QLayoutItem *item : m_items) {
        if (QWidget *w = item->widget(); w && w->isHidden())
            continue;
        if (!first)
            y += spacing();
        first = false;
        const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        if (move)
            item->setGeometry(QRect(x, y, width, h));
        y += h;
    }
    return y + m.bottom() - rect.y();
}

bool ExpandLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide
        || event->type() == QEvent::LayoutRequest)
        scheduleLayout();
    return QLayout::eventFilter(watched, event);
}

void ExpandLayout::scheduleLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the pass, so that child resizes caused by it can queue another; this
            // stops once no size changes.
            m_layoutPending = false;
            if (QWidget *owner = parentWidget())
                setGeometry(QRect(0, 0, owner->width(), owner->height()));
        },
        Qt::QueuedConnection);
}
