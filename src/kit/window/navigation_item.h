#pragma once

#include "kit/fluent_icon.h"

#include <QAbstractButton>

enum class NavigationPosition { Top, Bottom };

// One entry of the navigation bar: a 16 px icon and a text, 40 px high. A
// selectable entry shows the accent indicator while selected; an action entry
// only reports clicks.
class NavigationItem : public QAbstractButton
{
    Q_OBJECT

public:
    NavigationItem(const QString &routeKey, FluentIcon icon, const QString &text, bool selectable,
                   QWidget *parent = nullptr);

    QString routeKey() const { return m_routeKey; }
    FluentIcon fluentIcon() const { return m_icon; }
    bool isSelectable() const { return m_selectable; }
    bool isSelected() const { return m_selected; }
    // Only a selectable item can become selected.
    void setSelected(bool selected);
    // Icon only, for the compact bar.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_routeKey;
    FluentIcon m_icon;
    bool m_selectable;
    bool m_selected = false;
    bool m_compact = false;
    bool m_hovered = false;
};
