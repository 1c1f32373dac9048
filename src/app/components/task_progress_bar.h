#pragma once

#include "app/common/download_worker.h"

#include <QList>
#include <QWidget>

class ProgressBar;
class QHBoxLayout;

// One thin bar per byte range of a task, left to right in file order.
class TaskProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit TaskProgressBar(int blockNum, QWidget *parent = nullptr);

    // Appends quantity bars and sets every bar's share of the width from the ranges in content.
    void addProgressBar(const WorkerInfoList &content, int quantity);

    // Sets the bars of a report by index: adds bars when there are more ranges, and
    // hides the surplus when there are fewer (an older progress file held fewer ranges).
    void setReport(const WorkerInfoList &report);

    // The row's shares, for each bar in order.
    QList<int> stretchFactors() const;

    int blockNum = 0;
    QList<ProgressBar *> progressBarList;

private:
    QHBoxLayout *HBoxLayout;
};
