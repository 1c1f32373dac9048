#pragma once

#include "engine/transfer/byte_range.h"
#include "kit/style/fluent_painting.h"

#include <QElapsedTimer>
#include <QList>
#include <QRect>
#include <QWidget>

class QTimer;

// One thin bar per byte range of a task, left to right in file order. The row paints
// all its bars itself: a long task list holds one widget per card here, not one per range.
class TaskProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit TaskProgressBar(int blockNum, QWidget *parent = nullptr);

    // Appends quantity bars and sets every bar's share of the width from the ranges in content.
    void addProgressBar(const RangeProgressList &content, int quantity);

    // Sets the bars of a report by index: adds bars when there are more ranges, and
    // hides the surplus when there are fewer (an older progress file held fewer ranges).
    void setReport(const RangeProgressList &report);

    // Every bar full: the download is complete, whether or not a report said so.
    void setComplete();

    int blockNum() const { return int(m_values.size()); }
    // Bars drawn: all of them unless the last report had fewer ranges.
    int shownCount() const { return m_shown; }
    // Whole percent, 0 to 100.
    int value(int index) const { return m_values.value(index); }
    const QList<int> &values() const { return m_values; }
    // A range the server refused for now, drawn in the paused colour until a connection takes it.
    bool isWaiting(int index) const { return m_waiting.value(index); }
    // The row's shares, for each bar in order (0 until a report has set them).
    const QList<int> &stretchFactors() const { return m_shares; }
    // Where bar index lies in the row; empty for a hidden bar.
    QRect barRect(int index) const;

    void setState(ProgressState state);
    ProgressState state() const { return m_state; }
    // Busy: the size is unknown, so the row shows motion instead of values.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateEdges();
    void updateAnimation();
    void notifyValueChanged(int index);

    QList<int> m_values;
    QList<bool> m_waiting;
    QList<int> m_shares;
    QList<int> m_edges;
    int m_shown = 0;
    ProgressState m_state = ProgressState::Running;
    bool m_busy = false;
    // Made on the first busy phase: most rows never need it.
    QTimer *m_frames = nullptr;
    QElapsedTimer m_busyClock;
};
