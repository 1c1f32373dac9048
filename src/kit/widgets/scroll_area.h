#pragma once

#include <QScrollArea>

class QVariantAnimation;

// A frameless scroll area with thin Fluent scroll bars and smooth wheel
// scrolling: each wheel step eases towards its target instead of jumping.
class ScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit ScrollArea(QWidget *parent = nullptr);

    // Off: wheel steps jump as in QScrollArea.
    void setSmoothScroll(bool on) { m_smooth = on; }
    bool smoothScroll() const { return m_smooth; }

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_smooth = true;
    QVariantAnimation *m_animation;
    int m_target = 0;
};
