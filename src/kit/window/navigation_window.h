#pragma once

#include "kit/window/frameless_window.h"
#include "kit/window/navigation_bar.h"

#include <QStackedWidget>

class QHBoxLayout;

// A frameless window with the navigation bar on its left and a stack of pages
// on a content layer beside it, one page shown at a time. The bar keeps its
// compact width in the layout; expanded, it sits beside the content only where
// the window is wide enough for both, and otherwise lies over the content until
// a click elsewhere (which does nothing else) or the toggle folds it again. The
// window never changes size for the bar.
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

    // Whether an expanded bar of barWidth fits beside content that needs contentMinimum
    // in a window of windowWidth; otherwise it lies over the content.
    static bool expandsBeside(int windowWidth, int barWidth, int contentMinimum);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void connectSignalToSlot();
    void onCurrentItemChanged(const QString &routeKey);
    void onExpandedChanged(bool expanded);
    void placeNavigationBar();
    void keepRoomForItems();

    NavigationBar *m_navigationBar;
    // Holds the bar's room in the layout: compact, or expanded beside the content.
    QWidget *m_barRoom;
    QWidget *m_layer;
    QStackedWidget *m_stack;
    bool m_shownOnce = false;
    // A press folded the overlaid bar: the rest of that click goes nowhere.
    bool m_dismissing = false;
};
