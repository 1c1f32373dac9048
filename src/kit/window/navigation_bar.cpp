/*
 * Holds navigation items in a top and a bottom group, tracks which one is current and switches
 * between a wide and a compact form. m_items finds items by route key, and m_current holds the key
 * of the selected one, or is empty. A click goes through onItemClicked(), which selects first and
 * runs the callback second. Expanding or collapsing passes the new form to the items.
 */
#include "kit/window/navigation_bar.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent),
      m_topLayout(new QVBoxLayout),
      m_bottomLayout(new QVBoxLayout),
      m_toggleButton(new NavigationItem(u"__navigationToggle"_s, FluentIcon::Menu, u"导航"_s, false, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    m_toggleButton->setToolTip(u"展开或收起导航"_s);
    layout->addWidget(m_toggleButton);
    m_topLayout->setSpacing(0);
    m_bottomLayout->setSpacing(0);
    layout->addLayout(m_topLayout);
    // Takes up the spare height, which pushes the bottom group down.
    layout->addStretch(1);
    layout->addLayout(m_bottomLayout);
    connect(m_toggleButton, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    StyleSheetManager::repaintOnStyleChange(this);
    // m_expanded is already true, so this emits nothing; it applies the fixed width and the
    // toggle's compact form.
    setExpanded(true);
}

NavigationItem *NavigationBar::addItem(const QString &routeKey, FluentIcon icon, const QString &text,
                                       std::function<void()> onClick, bool selectable, NavigationPosition position)
{
    // Route keys are unique: a duplicate adds nothing and returns null, so callers must check the
    // result.
    if (m_items.contains(routeKey))
        return nullptr;
    auto *item = new NavigationItem(routeKey, icon, text, selectable, this);
    // An item added while the bar is collapsed has to start compact, as setExpanded() reaches only
    // the items present when it runs.
    item->setCompact(!m_expanded);
    m_items.insert(routeKey, item);
    (position == NavigationPosition::Top ? m_topLayout : m_bottomLayout)->addWidget(item);
    connect(item, &QAbstractButton::clicked, this, [this, item, onClick] { onItemClicked(item, onClick); });
    return item;
}

void NavigationBar::removeItem(const QString &routeKey)
{
    NavigationItem *item = m_items.take(routeKey);
    if (!item)
        return;
    // Removing the current item leaves none selected; no other item takes over and
    // currentItemChanged is not emitted.
    if (m_current == routeKey)
        m_current.clear();
    // Deferred, so an item can be removed from within its own click handler.
    item->deleteLater();
}

void NavigationBar::onItemClicked(NavigationItem *item, const std::function<void()> &onClick)
{
    if (item->isSelectable())
        setCurrentItem(item->routeKey());
    if (onClick)
        onClick();
}

void NavigationBar::setCurrentItem(const QString &routeKey)
{
    NavigationItem *next = m_items.value(routeKey);
    // Unknown keys, items that cannot be selected and the key already current are ignored without
    // a signal.
    if (!next || !next->isSelectable() || routeKey == m_current)
        return;
    if (NavigationItem *previous = m_items.value(m_current))
        previous->setSelected(false);
    next->setSelected(true);
    // Set before the signal, so a slot reading currentRouteKey() gets the new key.
    m_current = routeKey;
    Q_EMIT currentItemChanged(routeKey);
}

void NavigationBar::setExpandedWidth(int width)
{
    // While collapsed, the width is just remembered for the next expansion.
    m_expandedWidth = width;
    if (m_expanded)
        setFixedWidth(width);
}

void NavigationBar::setExpanded(bool expanded)
{
    const bool changed = expanded != m_expanded;
    m_expanded = expanded;
    setFixedWidth(expanded ? m_expandedWidth : compactWidth);
    // The toggle is not in m_items and stays icon-only in both forms.
    m_toggleButton->setCompact(true);
    for (NavigationItem *item : std::as_const(m_items))
        item->setCompact(!expanded);
    if (changed)
        Q_EMIT expandedChanged(expanded);
}

void NavigationBar::setOverlay(bool overlay)
{
    m_overlay = overlay;
    update();
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    if (!m_overlay)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), FluentColors::color(FluentColor::SolidBackgroundFillColorBase));
    // The edge is the last pixel column: x = 319 at a width of 320.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), FluentColors::color(FluentColor::SurfaceStrokeColorFlyout));
}
