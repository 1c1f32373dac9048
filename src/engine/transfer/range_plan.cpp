/*
 * Splits a file into byte ranges with inclusive ends and reads progress back from a list of them.
 * windowPiece decides whether a window is worth having and gives the piece that windowed needs.
 * holdingBack and keptPrefix walk the list from the front, so they need it in file order.
 */
#include "engine/transfer/range_plan.h"

#include <algorithm>

QList<std::pair<quint64, quint64>> RangePlan::evenRanges(quint64 fileSize, int blockNum)
{
    QList<std::pair<quint64, quint64>> ranges;
    if (fileSize == 0)
        return ranges;
    // At most one range per byte keeps step above 0: 3 bytes over 8 blocks become 3 ranges of one
    // byte.
    const quint64 count = std::min<quint64>(quint64(std::max(blockNum, 1)), fileSize);
    const quint64 step = fileSize / count;
    ranges.reserve(qsizetype(count));
    for (quint64 i = 0; i + 1 < count; ++i)
        ranges.append({i * step, (i + 1) * step - 1});
    // With 10 bytes and 3 blocks, step is 3: the ranges are 0-2, 3-5 and 6-9.
    ranges.append({(count - 1) * step, fileSize - 1});
    return ranges;
}

QList<ByteRange> RangePlan::fresh(quint64 fileSize, bool sizeKnown, int blocks)
{
    if (!sizeKnown)
        return {ByteRange{0, 0, openEnd}};
    QList<ByteRange> workers;
    for (const auto &[start, end] : evenRanges(fileSize, blocks))
        workers.append(ByteRange{start, start, end});
    return workers;
}

quint64 RangePlan::windowPiece(quint64 fileSize, int blocks)
{
    constexpr quint64 smallest = 1048576;
    constexpr quint64 largest = 8 * 1048576;
    if (blocks < 2)
        return 0;
    const quint64 piece = std::clamp(fileSize / (8 * quint64(blocks)), smallest, largest);
    // A 1 GiB file over 8 blocks gives 16 MiB, clamped to 8 MiB, and is larger than 128 MiB, so it
    // gets a window. A 16 MiB file gets pieces of 1 MiB, but is not larger than 16 MiB, so the
    // result is 0.
    return fileSize > 2 * quint64(blocks) * piece ? piece : 0;
}

QList<ByteRange> RangePlan::windowed(quint64 fileSize, int blocks, quint64 piece)
{
    QList<ByteRange> workers;
    for (quint64 i = 0; i < quint64(blocks); ++i)
        workers.append(ByteRange{i * piece, i * piece, (i + 1) * piece - 1});
    const quint64 rest = quint64(blocks) * piece;
    // Needs a file longer than blocks * piece, or this range would end before it starts.
    workers.append(ByteRange{rest, rest, fileSize - 1});
    return workers;
}

std::optional<qsizetype> RangePlan::holdingBack(const QList<ByteRange> &workers, quint64 restStart, quint64 reach)
{
    for (qsizetype i = 0; i < workers.size(); ++i) {
        if (workers[i].isComplete())
            continue;
        if (workers[i].startPos >= restStart || restStart - workers[i].process <= reach)
            return std::nullopt;
        // Only the first unfinished range is judged, because the written prefix ends inside it.
        return i;
    }
    return std::nullopt;
}

quint64 RangePlan::keptPrefix(const QList<ByteRange> &workers)
{
    quint64 prefix = 0;
    for (const ByteRange &worker : workers) {
        if (worker.startPos != prefix)
            break;
        if (!worker.isComplete())
            return worker.process;
        prefix = worker.endPos + 1;
    }
    return prefix;
}
