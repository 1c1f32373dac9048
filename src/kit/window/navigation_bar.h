#pragma once

#include "kit/window/navigation_item.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The side navigation bar: a toggle for the compact (48 px, icons only) and
// expanded form, a top group and a bottom group of items. Laid over a window's
// content it paints a solid pane with an edge of its own.
class NavigationBar : public QWidget
{
    Q_OBJECT

public:
    explicit NavigationBar(QWidget *parent = nullptr);

    // selectable: a click selects the item (and onClick runs); otherwise the click
    // only runs onClick and the current item stays selected.
    NavigationItem *addItem(const QString &routeKey, FluentIcon icon, const QString &text,
                            std::function<void()> onClick = {}, bool selectable = true,
                            NavigationPosition position = NavigationPosition::Top);
    void removeItem(const QString &routeKey);
    NavigationItem *item(const QString &routeKey) const { return m_items.value(routeKey); }

    void setCurrentItem(const QString &routeKey);
    QString currentRouteKey() const { return m_current; }

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    void setExpandedWidth(int width);
    int expandedWidth() const { return m_expandedWidth; }
    // Drawn over the content (a solid pane) or beside it (transparent).
    void setOverlay(bool overlay);
    bool isOverlay() const { return m_overlay; }

    static constexpr int compactWidth = 48;

Q_SIGNALS:
    void currentItemChanged(const QString &routeKey);
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onItemClicked(NavigationItem *item, const std::function<void()> &onClick);

    QVBoxLayout *m_topLayout;
    QVBoxLayout *m_bottomLayout;
    NavigationItem *m_toggleButton;
    QHash<QString, NavigationItem *> m_items;
    QString m_current;
    bool m_expanded = true;
    bool m_overlay = false;
    int m_expandedWidth = 320;
};
