/*
 * Plans a download's starting ranges and measures how much of an earlier plan is usable from byte
 * 0.
 */
#include "app/common/range_plan.h"

#include "app/common/download_task.h"

QList<DownloadWorker> RangePlan::fresh(quint64 fileSize, bool sizeKnown, int blocks)
{
    if (!sizeKnown)
        return {DownloadWorker{0, 0, openEnd}};
    QList<DownloadWorker> workers;
    for (const auto &[start, end] : DownloadTask::clacDivisionalRange(fileSize, blocks))
        workers.append(DownloadWorker{start, start, end});
    return workers;
}

quint64 RangePlan::keptPrefix(const QList<DownloadWorker> &workers)
{
    quint64 prefix = 0;
    for (const DownloadWorker &worker : workers) {
        if (worker.startPos != prefix)
            break;
        // With 0 to 99 complete and 100 to 199 at 150, the result is 150; later ranges do not
        // count.
        if (!worker.isComplete())
            return worker.process;
        prefix = worker.endPos + 1;
    }
    return prefix;
}
