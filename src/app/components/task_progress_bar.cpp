/*
 * Shows a row of percentage bars, one per range, whose widths follow the range lengths. Reports
 * are applied by index, and the row grows when a report has more ranges than there are bars.
 */
#include "app/components/task_progress_bar.h"

#include "app/components/task_progress.h"
#include "kit/widgets/progress_bar.h"

#include <QHBoxLayout>

TaskProgressBar::TaskProgressBar(int blockNum, QWidget *parent) : QWidget(parent), HBoxLayout(new QHBoxLayout(this))
{
    HBoxLayout->setContentsMargins(0, 0, 0, 0);
    HBoxLayout->setSpacing(0);
    for (int i = 0; i < blockNum; ++i) {
        auto *bar = new ProgressBar(this);
        bar->setRange(0, 100);
        HBoxLayout->addWidget(bar);
        progressBarList.append(bar);
    }
    // Must stay equal to the number of bars, because setReport works out from it how many are
    // missing.
    this->blockNum = blockNum;
}

void TaskProgressBar::addProgressBar(const WorkerInfoList &content, int quantity)
{
    for (int i = 0; i < quantity; ++i) {
        auto *bar = new ProgressBar(this);
        bar->setRange(0, 100);
        HBoxLayout->addWidget(bar);
        progressBarList.append(bar);
    }
    blockNum += quantity;
    // Widths are set only here, so a report that needs no new bars changes values but not shares.
    for (qsizetype i = 0; i < content.size() && i < progressBarList.size(); ++i)
        HBoxLayout->setStretch(int(i), rangeStretch(content[i]));
}

void TaskProgressBar::setReport(const WorkerInfoList &report)
{
    // With 8 bars and 11 ranges, 3 bars are added.
    if (report.size() > blockNum)
        addProgressBar(report, int(report.size()) - blockNum);
    for (qsizetype i = 0; i < progressBarList.size(); ++i) {
        ProgressBar *bar = progressBarList[i];
        if (i < report.size()) {
            bar->setValue(rangePercent(report[i]));
            if (bar->isHidden())
                bar->show();
        } else if (!bar->isHidden()) {
            // Surplus bars are kept for a later report that has more ranges again.
            bar->hide();
        }
    }
}

QList<int> TaskProgressBar::stretchFactors() const
{
    QList<int> factors;
    for (int i = 0; i < HBoxLayout->count(); ++i)
        factors.append(HBoxLayout->stretch(i));
    return factors;
}
