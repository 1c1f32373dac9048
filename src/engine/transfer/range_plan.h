#pragma once

#include "engine/transfer/byte_range.h"

#include <QList>

#include <optional>
#include <utility>

// Where a download's ranges lie when a run plans them anew, and what of them is kept when
// the server's ranges cannot be trusted.
class RangePlan
{
public:
    // Fresh plan of n ranges over fileSize bytes: step = size div n, the last range takes the rest.
    // Never more ranges than bytes.
    static QList<std::pair<quint64, quint64>> evenRanges(quint64 fileSize, int blockNum);
    // Without a size, one open-ended range from byte 0; else the file divided into at most
    // blocks ranges, none started.
    static QList<ByteRange> fresh(quint64 fileSize, bool sizeKnown, int blocks);
    // The piece a window of blocks connections works in when a digest follows the written
    // prefix: the connections then stay close to it, and little is left to hash once the
    // last byte arrives; 0 when the file is too small for a window to matter.
    static quint64 windowPiece(quint64 fileSize, int blocks);
    // The front of the file in blocks pieces of piece bytes, then the rest in one range not
    // yet started, from whose front freed connections take their next pieces.
    static QList<ByteRange> windowed(quint64 fileSize, int blocks, quint64 piece);
    // In a window whose rest starts at restStart: the range that holds the written prefix
    // back when the rest has run more than reach bytes ahead of it; none otherwise.
    static std::optional<qsizetype> holdingBack(const QList<ByteRange> &workers, quint64 restStart, quint64 reach);
    // The end of the bytes written from byte 0 without a gap, as the ranges in file order tell.
    static quint64 keptPrefix(const QList<ByteRange> &workers);
};
