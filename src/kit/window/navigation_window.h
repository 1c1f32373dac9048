#pragma once

#include "kit/window/frameless_window.h"
#include "kit/window/navigation_bar.h"

#include <QStackedWidget>

class QHBoxLayout;

// A frameless window with the navigation bar on its left and a stack of pages
// on a content layer beside it, one page shown at a time.
class NavigationWindow : public FramelessWindow
{
    Q_OBJECT

public:
    explicit NavigationWindow(QWidget *parent = nullptr);

    // Adds a page and a selectable item that shows it. The route key is the page's
    // object name (set from text when empty). The first page becomes current.
    NavigationItem *addSubInterface(QWidget *page, FluentIcon icon, const QString &text,
                                    NavigationPosition position = NavigationPosition::Top);
    // Adds an action item: a click runs onClick and never changes the current page.
    NavigationItem *addNavigationItem(const QString &routeKey, FluentIcon icon, const QString &text,
                                      std::function<void()> onClick,
                                      NavigationPosition position = NavigationPosition::Top);

    void switchTo(QWidget *page);
    QWidget *currentPage() const { return m_stack->currentWidget(); }
    QStackedWidget *stackedWidget() const { return m_stack; }
    NavigationBar *navigationBar() const { return m_navigationBar; }
    // The widget the pages sit on (info bars of a page's parent appear here).
    QWidget *contentLayer() const { return m_layer; }

    // The window width from which the bar starts expanded.
    static constexpr int expandedFromWidth = 1008;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void connectSignalToSlot();
    void onCurrentItemChanged(const QString &routeKey);

    NavigationBar *m_navigationBar;
    QWidget *m_layer;
    QStackedWidget *m_stack;
    bool m_shownOnce = false;
};
