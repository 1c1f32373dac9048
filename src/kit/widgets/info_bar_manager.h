#pragma once

#include "kit/widgets/info_bar.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

// Places the info bars of each parent widget: bars at the same position stack
// in the order they came, 12 px apart and 24 px from the parent's edges (in the
// top right corner of a frameless window, left of its title bar's buttons, which
// stay free), and close ranks when one leaves or the parent is resized.
class InfoBarManager : public QObject
{
    Q_OBJECT

public:
    static InfoBarManager &instance();

    void add(InfoBar *bar);
    void remove(InfoBar *bar);
    QList<InfoBar *> bars(QWidget *parent, InfoBarPosition position) const;

    // Where the bar with the given size goes after the bars before it (sizes in order);
    // captionWidth is the width at the parent's top right that its buttons take.
    static QPoint stackPosition(InfoBarPosition position, const QSize &parentSize, const QList<QSize> &before,
                                const QSize &size, int captionWidth = 0);
    // The width of a frameless window's title bar buttons, from its right edge; else 0.
    static int captionWidth(const QWidget *parent);
    // Where it slides in from.
    static QPoint slideStart(InfoBarPosition position, const QPoint &end, const QSize &size);

    static constexpr InfoBarPosition defaultPosition = InfoBarPosition::TopRight;
    static constexpr int margin = 24;
    static constexpr int spacing = 12;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InfoBarManager() = default;
    void relayout(QWidget *parent, InfoBarPosition position, InfoBar *entering);

    QHash<QWidget *, QHash<int, QList<QPointer<InfoBar>>>> m_bars;
};
