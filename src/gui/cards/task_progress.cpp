/*
 * Turns range progress into the numbers and texts a card shows. The functions keep no state, so
 * the caller supplies the difference between two reports. Ranges read from a saved file are first
 * brought into the form of a live report, and both then go through the same sums.
 */
#include "gui/cards/task_progress.h"

#include "engine/files/progress_file.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/readable_size.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

quint64 reportTotal(const RangeProgressList &report)
{
    quint64 total = 0;
    for (const RangeProgress &range : report)
        total += range.received();
    return total;
}

int rangePercent(const RangeProgress &range)
{
    // Also keeps a zero length out of the division below.
    if (range.end <= range.start)
        return 100;
    // process is a position, not a count: start 100, end 300 and process 150 give 50 of 200, or 25
    // percent.
    const quint64 done = range.process > range.start ? range.process - range.start : 0;
    const quint64 length = range.end - range.start;
    if (done >= length)
        return 100;
    // Exact while done × 100 fits; beyond that a double is precise enough for a bar.
    if (done <= std::numeric_limits<quint64>::max() / 100)
        return int(done * 100 / length);
    return int(std::floor(double(done) / double(length) * 100.0));
}

// The length in whole MiB: 1.5 MiB gives 1, and less than 1 MiB gives 0, a share to which barEdges
// assigns the minimum width.
int rangeStretch(const RangeProgress &range)
{
    constexpr quint64 mib = 1048576;
    // At this cap, 256 shares still add up within an int.
    constexpr quint64 largest = std::numeric_limits<int>::max() / 256;
    const quint64 length = range.end > range.start ? range.end - range.start : 0;
    return int(std::min(length / mib, largest));
}

// Bar i runs from edge i to edge i + 1. Bars without a share get minimumWidth and the others
// divide the rest: shares 3, 0, 1 in 100 px with a minimum of 4 give the edges 0, 72, 76, 100.
QList<int> barEdges(const QList<int> &shares, int width, int minimumWidth)
{
    const auto count = int(shares.size());
    QList<int> edges(count + 1, 0);
    if (count == 0)
        return edges;
    qint64 total = 0;
    int unshared = 0;
    for (const int share : shares) {
        total += std::max(share, 0);
        unshared += share > 0 ? 0 : 1;
    }
    const qint64 rest = qint64(width) - qint64(unshared) * minimumWidth;
    // With no shares, or less than a pixel for each bar that has one, the row is split evenly.
    // This also keeps total from being 0 in the division below.
    if (total == 0 || rest < count - unshared) {
        for (int i = 0; i <= count; ++i)
            edges[i] = int(qint64(width) * i / count);
        return edges;
    }
    // Edges from running sums, so the bars tile the row without gaps whatever the rounding.
    qint64 sharesBefore = 0;
    qint64 fixedBefore = 0;
    for (int i = 0; i < count; ++i) {
        if (shares[i] > 0)
            sharesBefore += shares[i];
        else
            fixedBefore += minimumWidth;
        edges[i + 1] = int(fixedBefore + rest * sharesBefore / total);
    }
    return edges;
}

RangeProgressList savedReport(const QList<ByteRange> &workers)
{
    RangeProgressList report;
    report.reserve(workers.size());
    for (const ByteRange &worker : workers) {
        // An open range has no known end, so the position reached stands in for it.
        const quint64 end = worker.endPos == openEnd ? worker.process : worker.endPos;
        report.append({worker.startPos, std::min(worker.process, end), end, false, worker.isComplete()});
    }
    return report;
}

// endPos is a range's last byte, so 0 to 99 and 100 to 199 give 200. Ranges that do not tile that
// size give 0, for unknown.
quint64 savedFileSize(const QList<ByteRange> &workers)
{
    if (workers.isEmpty() || workers.last().endPos == openEnd)
        return 0;
    const quint64 size = workers.last().endPos + 1;
    return progress_file::tilesFile(workers, size) ? size : 0;
}

QString speedText(qint64 delta)
{
    return getReadableSize(double(std::max<qint64>(delta, 0))) + u"/s"_s;
}

QString progressText(quint64 total, quint64 fileSize)
{
    if (fileSize == 0)
        return getReadableSize(double(total));
    return getReadableSize(double(std::min(total, fileSize))) + u'/' + getReadableSize(double(fileSize));
}

QString leftTimeText(quint64 total, quint64 fileSize, qint64 delta)
{
    // Also guards the division by delta.
    if (delta <= 0 || fileSize == 0)
        return u"Infinity"_s;
    const double remaining = total >= fileSize ? 0.0 : double(fileSize - total);
    const double seconds = remaining / double(delta);
    // Minutes are not carried into hours: 7380 seconds read 123:00.
    const auto minutes = qint64(std::floor(seconds / 60.0));
    const auto rest = qint64(std::floor(std::fmod(seconds, 60.0)));
    return u"%1:%2"_s.arg(minutes, 2, 10, QChar(u'0')).arg(rest, 2, 10, QChar(u'0'));
}
