#pragma once

#include "engine/transfer/byte_range.h"

#include <QString>

// What a task card shows of one progress report, as plain arithmetic.

// Bytes held by the ranges of a report, each complete range counted whole.
quint64 reportTotal(const RangeProgressList &report);

// A range's bar value, whole percent with the fraction dropped; a one-byte range
// (end equal to start) is 100. Never above 100, even for a position counted past the end.
int rangePercent(const RangeProgress &range);

// A bar's share of the row: whole MiB in end − start, bounded so that 256 of them
// still add up within an int.
int rangeStretch(const RangeProgress &range);

// Where the bars of a row end, left to right: count + 1 edges from 0 to width. Without a
// positive share every bar is equally wide; otherwise a bar of share 0 gets only
// minimumWidth and the others split the rest in proportion to their shares.
QList<int> barEdges(const QList<int> &shares, int width, int minimumWidth);

// The report the engine would give for ranges saved in a progress file.
RangeProgressList savedReport(const QList<ByteRange> &workers);
// The file size the saved ranges describe; 0 when they do not tile a file of known size.
quint64 savedFileSize(const QList<ByteRange> &workers);

// "1.50 MB/s"; a negative delta (a position clamped back) shows as no progress.
QString speedText(qint64 delta);

// "12.00 MB/1.00 GB"; without a known size only the bytes so far.
QString progressText(quint64 total, quint64 fileSize);

// "Infinity" when nothing arrived; else minutes and seconds of remaining / delta,
// each at least two digits, minutes unbounded ("62:05", "100:00").
QString leftTimeText(quint64 total, quint64 fileSize, qint64 delta);
