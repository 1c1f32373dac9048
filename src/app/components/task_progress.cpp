/*
 * Turns a task's byte ranges and totals into the numbers and texts that the card and its bars
 * display.
 */
#include "app/components/task_progress.h"

#include "app/common/methods.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// Counts from each range's start, so ranges 0 to 50 and 100 to 130 give 80. A position before the
// start counts as 0 instead of wrapping around.
quint64 reportTotal(const WorkerInfoList &report)
{
    quint64 total = 0;
    for (const WorkerInfo &range : report)
        total += range.process > range.start ? range.process - range.start : 0;
    return total;
}

int rangePercent(const WorkerInfo &range)
{
    // An empty range has nothing left to load, and this also avoids dividing by zero.
    if (range.end <= range.start)
        return 100;
    const quint64 done = range.process > range.start ? range.process - range.start : 0;
    const quint64 length = range.end - range.start;
    if (done >= length)
        return 100;
    // Exact while done × 100 fits; beyond that a double is precise enough for a bar.
    if (done <= std::numeric_limits<quint64>::max() / 100)
        return int(done * 100 / length);
    return int(std::floor(double(done) / double(length) * 100.0));
}

int rangeStretch(const WorkerInfo &range)
{
    constexpr quint64 mib = 1048576;
    // One stretch unit per MiB, rounded down. The cap of 8388607 keeps the sum of 256 ranges
    // within int.
    constexpr quint64 largest = std::numeric_limits<int>::max() / 256;
    const quint64 length = range.end > range.start ? range.end - range.start : 0;
    return int(std::min(length / mib, largest));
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
    if (delta <= 0 || fileSize == 0)
        return u"Infinity"_s;
    // 150 MiB left at 2 MiB per second is 75 seconds, shown as 01:15. Hours are not split off, so
    // 7200 seconds give 120:00.
    const double remaining = total >= fileSize ? 0.0 : double(fileSize - total);
    const double seconds = remaining / double(delta);
    const auto minutes = qint64(std::floor(seconds / 60.0));
    const auto rest = qint64(std::floor(std::fmod(seconds, 60.0)));
    return u"%1:%2"_s.arg(minutes, 2, 10, QChar(u'0')).arg(rest, 2, 10, QChar(u'0'));
}
