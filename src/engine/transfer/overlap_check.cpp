/*
 * Works out how many bytes before a range's position can be compared with the disk, at most 8192
 * for each.
 */
#include "engine/transfer/overlap_check.h"

#include <algorithm>

OverlapCheck::Placement OverlapCheck::atResume(const QList<ByteRange> &workers)
{
    Placement placement;
    bool claims = false;
    bool unfinished = false;
    for (qsizetype i = 0; i < workers.size(); ++i) {
        const ByteRange &worker = workers[i];
        claims = claims || worker.process > worker.startPos;
        if (worker.isComplete())
            continue;
        unfinished = true;
        quint64 available = worker.process - worker.startPos;
        // The walk back stops at the first unfinished range: with 1000 bytes of its own and one
        // whole range of 5000 before it, a range gets 6000.
        for (qsizetype j = i - 1; available < overlapBytes && j >= 0 && workers[j].isComplete(); --j)
            available += workers[j].endPos - workers[j].startPos + 1;
        if (const quint64 overlap = std::min(overlapBytes, available); overlap > 0)
            placement.overlaps.insert(i, overlap);
    }
    // A whole file was checked as it was written; bytes that nothing can be compared with are not trusted.
    placement.checkable = !unfinished || !claims || !placement.overlaps.isEmpty();
    return placement;
}

// Looks at no neighbours; a range still at its start gets 0.
quint64 OverlapCheck::atRetry(const ByteRange &worker)
{
    return std::min(overlapBytes, worker.process - worker.startPos);
}
