/*
 * Keeps the navigation bar outside the layout and holds its room with an empty placeholder, so the
 * bar can either push the content aside or lie over it. Each expandedChanged from the bar chooses
 * between the two from the window's width and the content's minimum. Page changes run through the
 * bar as well: switchTo and the first added page set its current item, and its signal then picks
 * the page in the stack by object name.
 */
#include "kit/window/navigation_window.h"

#include "kit/window/navigation_content_layer.h"
#include "kit/window/title_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

NavigationWindow::NavigationWindow(QWidget *parent)
    : FramelessWindow(parent),
      m_navigationBar(new NavigationBar(this)),
      m_barRoom(new QWidget(this)),
      m_layer(new NavigationContentLayer(this)),
      m_stack(new QStackedWidget(m_layer))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, titleBar()->height(), 0, 0);
    layout->setSpacing(0);
    m_barRoom->setFixedWidth(NavigationBar::compactWidth);
    layout->addWidget(m_barRoom);
    layout->addWidget(m_layer, 1);
    auto *layerLayout = new QVBoxLayout(m_layer);
    // Keep the pages clear of the layer's stroke.
    layerLayout->setContentsMargins(1, 1, 0, 0);
    layerLayout->addWidget(m_stack);
    m_stack->setAutoFillBackground(false);
    m_navigationBar->setExpanded(false);
    // Outside the layout, above the pages it may lie over.
    m_navigationBar->raise();
    titleBar()->raise();
    resize(1008, 720);
    // Connected last, so folding the bar above does not reach onExpandedChanged; the placeholder
    // already has the compact width.
    connectSignalToSlot();
}

void NavigationWindow::connectSignalToSlot()
{
    connect(m_navigationBar, &NavigationBar::currentItemChanged, this, &NavigationWindow::onCurrentItemChanged);
    connect(m_navigationBar, &NavigationBar::expandedChanged, this, &NavigationWindow::onExpandedChanged);
}

// Both tests must pass, and equality is enough. With a 300 px bar and content that needs 700 px, a
// window of 1008 leaves 708 and fits; at 1000 the content would still get its 700, but the first
// test fails.
bool NavigationWindow::expandsBeside(int windowWidth, int barWidth, int contentMinimum)
{
    return windowWidth >= expandedFromWidth && windowWidth - barWidth >= contentMinimum;
}

// When the bar folds, both flags are false, which returns the placeholder to the compact width and
// ends the overlay. An overlaid bar keeps the compact room too, so the pages do not move beneath
// it.
void NavigationWindow::onExpandedChanged(bool expanded)
{
    const bool beside = expanded
                        && expandsBeside(width(), m_navigationBar->expandedWidth(), m_layer->minimumSizeHint().width());
    const bool overlay = expanded && !beside;
    m_barRoom->setFixedWidth(beside ? m_navigationBar->expandedWidth() : NavigationBar::compactWidth);
    m_navigationBar->setOverlay(overlay);
    if (overlay)
        m_navigationBar->raise();
    placeNavigationBar();
}

// No layout moves the bar, so this has to follow every change of the window's size. The bar's own
// width is passed back unchanged.
void NavigationWindow::placeNavigationBar()
{
    const int top = titleBar()->height();
    m_navigationBar->setGeometry(0, top, m_navigationBar->width(), height() - top);
}

bool NavigationWindow::eventFilter(QObject *watched, QEvent *event)
{
    // These are the native window's events, seen before Qt hands them to the child widgets, so a
    // swallowed press reaches none of them. Their positions count from the window's corner, as the
    // bar's geometry does.
    if (watched == windowHandle()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A press anywhere else in the window only folds a bar that lies over the
            // content, as a light dismiss: what lies under it gets neither the press nor
            // its release.
            if (m_navigationBar->isOverlay()
                && !m_navigationBar->geometry().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
                m_navigationBar->setExpanded(false);
                m_dismissing = true;
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dismissing) {
                // On a release, buttons() holds what is still pressed: with left and right down,
                // releasing left leaves right, and the swallowing goes on until that is released
                // too.
                m_dismissing = static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_dismissing)
                return true;
            break;
        default:
            break;
        }
    }
    return FramelessWindow::eventFilter(watched, event);
}

void NavigationWindow::resizeEvent(QResizeEvent *event)
{
    FramelessWindow::resizeEvent(event);
    // Too narrow now for the bar beside the content: fold it rather than squeeze the pages.
    if (m_navigationBar->isExpanded() && !m_navigationBar->isOverlay()
        && !expandsBeside(width(), m_navigationBar->expandedWidth(), m_layer->minimumSizeHint().width()))
        m_navigationBar->setExpanded(false);
    placeNavigationBar();
}

NavigationItem *NavigationWindow::addSubInterface(QWidget *page, FluentIcon icon, const QString &text,
                                                  NavigationPosition position)
{
    if (page->objectName().isEmpty())
        page->setObjectName(text);
    // The page must be in the stack before its item becomes current, because onCurrentItemChanged
    // looks it up there by name. The stack becomes the page's parent.
    m_stack->addWidget(page);
    NavigationItem *item = m_navigationBar->addItem(page->objectName(), icon, text, {}, true, position);
    if (m_stack->count() == 1)
        m_navigationBar->setCurrentItem(page->objectName());
    keepRoomForItems();
    return item;
}

NavigationItem *NavigationWindow::addNavigationItem(const QString &routeKey, FluentIcon icon, const QString &text,
                                                    std::function<void()> onClick, NavigationPosition position)
{
    NavigationItem *item = m_navigationBar->addItem(routeKey, icon, text, std::move(onClick), false, position);
    keepRoomForItems();
    return item;
}

void NavigationWindow::keepRoomForItems()
{
    // The bar is outside the layout, so its room keeps the window tall enough for every item.
    m_barRoom->setMinimumHeight(m_navigationBar->minimumSizeHint().height());
}

// Goes through the bar rather than the stack, so the selected item and the shown page stay in
// step. The page must have been added with addSubInterface.
void NavigationWindow::switchTo(QWidget *page)
{
    m_navigationBar->setCurrentItem(page->objectName());
}

// The first page with a matching name wins, so object names have to be unique. A key without a
// page leaves the current page as it is.
void NavigationWindow::onCurrentItemChanged(const QString &routeKey)
{
    for (int i = 0; i < m_stack->count(); ++i) {
        if (m_stack->widget(i)->objectName() == routeKey) {
            m_stack->setCurrentIndex(i);
            return;
        }
    }
}

void NavigationWindow::showEvent(QShowEvent *event)
{
    // Only the first show as a top-level window sets the bar; hiding and showing again keeps the
    // state the user left.
    if (!m_shownOnce && isWindow()) {
        m_shownOnce = true;
        m_navigationBar->setExpanded(
            expandsBeside(width(), m_navigationBar->expandedWidth(), m_layer->minimumSizeHint().width()));
    }
    FramelessWindow::showEvent(event);
}
