#pragma once

#include <QLayout>
#include <QList>

// A vertical list layout for a widget inside a scroll area: it places its
// items one under another at their preferred heights, stretches them to the
// full width, and grows or shrinks its widget's height to fit them all, so
// the scroll area scrolls over the whole list.
class ExpandLayout : public QLayout
{
    Q_OBJECT

public:
    explicit ExpandLayout(QWidget *parent = nullptr);
    ~ExpandLayout() override;

    void addItem(QLayoutItem *item) override;
    void addWidget(QWidget *widget);
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Vertical; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int doLayout(const QRect &rect, bool move) const;
    // One pass for a burst of child changes (a thousand cards added at start would
    // otherwise cost a pass each), run before the next paint.
    void scheduleLayout();

    QList<QLayoutItem *> m_items;
    bool m_layoutPending = false;
};
