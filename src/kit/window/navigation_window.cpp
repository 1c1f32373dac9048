#include "kit/window/navigation_window.h"

#include "kit/window/navigation_content_layer.h"
#include "kit/window/title_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

NavigationWindow::NavigationWindow(QWidget *parent)
    : FramelessWindow(parent),
      m_navigationBar(new NavigationBar(this)),
      m_layer(new NavigationContentLayer(this)),
      m_stack(new QStackedWidget(m_layer))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, titleBar()->height(), 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_navigationBar);
    layout->addWidget(m_layer, 1);
    auto *layerLayout = new QVBoxLayout(m_layer);
    // Keep the pages clear of the layer's stroke.
    layerLayout->setContentsMargins(1, 1, 0, 0);
    layerLayout->addWidget(m_stack);
    m_stack->setAutoFillBackground(false);
    titleBar()->raise();
    resize(1008, 720);
    connectSignalToSlot();
}

void NavigationWindow::connectSignalToSlot()
{
    connect(m_navigationBar, &NavigationBar::currentItemChanged, this, &NavigationWindow::onCurrentItemChanged);
}

NavigationItem *NavigationWindow::addSubInterface(QWidget *page, FluentIcon icon, const QString &text,
                                                  NavigationPosition position)
{
    if (page->objectName().isEmpty())
        page->setObjectName(text);
    m_stack->addWidget(page);
    NavigationItem *item = m_navigationBar->addItem(page->objectName(), icon, text, {}, true, position);
    if (m_stack->count() == 1)
        m_navigationBar->setCurrentItem(page->objectName());
    return item;
}

NavigationItem *NavigationWindow::addNavigationItem(const QString &routeKey, FluentIcon icon, const QString &text,
                                                    std::function<void()> onClick, NavigationPosition position)
{
    return m_navigationBar->addItem(routeKey, icon, text, std::move(onClick), false, position);
}

void NavigationWindow::switchTo(QWidget *page)
{
    m_navigationBar->setCurrentItem(page->objectName());
}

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
    if (!m_shownOnce && isWindow()) {
        m_shownOnce = true;
        m_navigationBar->setExpanded(width() >= expandedFromWidth);
    }
    FramelessWindow::showEvent(event);
}
