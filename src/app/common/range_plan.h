#pragma once

#include "app/common/download_worker.h"

#include <QList>

// Where a download's ranges lie when a run plans them anew, and what of them is kept when
// the server's ranges cannot be trusted.
class RangePlan
{
public:
    // Without a size, one open-ended range from byte 0; else the file divided into at most
    // blocks ranges, none started.
    static QList<DownloadWorker> fresh(quint64 fileSize, bool sizeKnown, int blocks);
    // The end of the bytes written from byte 0 without a gap, as the ranges in file order tell.
    static quint64 keptPrefix(const QList<DownloadWorker> &workers);
};
