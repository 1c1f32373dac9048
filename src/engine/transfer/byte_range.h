#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <limits>
#include <optional>

// One byte range of a download. `process` is the next byte to fetch: the range is
// complete only when it has passed `endPos`, so a range missing just its last byte
// never looks finished.
struct ByteRange
{
    quint64 startPos = 0;
    quint64 process = 0;
    quint64 endPos = 0;
    void *client = nullptr; // the task's connection pool, not owned

    bool isComplete() const { return process > endPos; }
    quint64 remaining() const { return isComplete() ? 0 : endPos - process + 1; }
    quint64 written() const { return process - startPos; }
    friend bool operator==(const ByteRange &a, const ByteRange &b)
    {
        return a.startPos == b.startPos && a.process == b.process && a.endPos == b.endPos;
    }
};

// The end of a range whose size the server did not tell.
inline constexpr quint64 openEnd = std::numeric_limits<quint64>::max() - 1;

// One entry of a progress report: the shown position never passes the range's end, so
// a complete range and one missing only its last byte draw alike; `done` tells them apart.
struct RangeProgress
{
    quint64 start = 0;
    quint64 process = 0;
    quint64 end = 0;
    bool waiting = false; // refused by a server that caps connections, waiting for a free one
    bool done = false;    // every byte of the range, its last one included, is held

    // Bytes of the range held so far.
    quint64 received() const
    {
        if (done)
            return end - start + 1;
        return process > start ? process - start : 0;
    }
    friend bool operator==(const RangeProgress &, const RangeProgress &) = default;
};
using RangeProgressList = QList<RangeProgress>;
Q_DECLARE_METATYPE(RangeProgress)
