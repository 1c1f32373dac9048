#pragma once

#include "engine/transfer/byte_range.h"

#include <QHash>
#include <QList>

// Without a validator the bytes themselves tell whether the file on the server is still the
// one on the disk: a range that goes on fetches a few bytes before its position again, and
// they are compared with the disk.
class OverlapCheck
{
public:
    static constexpr quint64 overlapBytes = 8192;

    struct Placement
    {
        QHash<qsizetype, quint64> overlaps; // by range index: bytes before its position to compare
        bool checkable = true;              // false: bytes on the disk that nothing can be compared with
    };
    // For resumed ranges in file order: the bytes before each unfinished range's position,
    // its own and those of whole ranges right before it.
    static Placement atResume(const QList<ByteRange> &workers);
    // For a range retried in the same run: its own bytes before its position.
    static quint64 atRetry(const ByteRange &worker);
};
