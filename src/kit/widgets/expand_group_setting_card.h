#pragma once

#include "kit/fluent_icon.h"

#include <QFrame>
#include <QList>

class QVBoxLayout;
class QVariantAnimation;
class SettingCard;
class TransparentToolButton;

// A setting card that expands to show rows of widgets under its header (icon,
// title, content, optional controls, chevron). A click on the header or the
// chevron, or Enter/Space on the chevron, expands or collapses it.
class ExpandGroupSettingCard : public QFrame
{
    Q_OBJECT

public:
    ExpandGroupSettingCard(FluentIcon icon, const QString &title, const QString &content = {},
                           QWidget *parent = nullptr);

    // A row under the header, separated from the previous one by a divider.
    void addGroupWidget(QWidget *widget);
    // A row with a title (and optional content) on the left and widget on the right.
    QWidget *addGroup(const QString &title, const QString &content, QWidget *widget);
    void removeGroupWidget(QWidget *widget);

    SettingCard *card() const { return m_card; }
    // Adds a control to the header, left of the chevron.
    void addHeaderWidget(QWidget *widget);

    bool isExpand() const { return m_expanded; }
    void setExpand(bool expanded);
    void toggleExpand();

    QSize sizeHint() const override;

Q_SIGNALS:
    void expandChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void connectSignalToSlot();
    int viewHeight() const;
    void applyHeight(int viewVisible);
    void layoutView();

    SettingCard *m_card;
    TransparentToolButton *m_expandButton;
    QWidget *m_view;
    QVBoxLayout *m_viewLayout;
    QList<QWidget *> m_rows;
    QVariantAnimation *m_animation;
    bool m_expanded = false;
    int m_shownViewHeight = 0;
};
