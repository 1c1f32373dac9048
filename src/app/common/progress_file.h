#pragma once

#include "app/common/download_worker.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The ".obl" beside a download: what lets it continue where it stopped.
namespace progress_file {

inline constexpr qsizetype recordSize = 24;

// Appends the worker's 24-byte little-endian record.
void appendRecord(QByteArray &out, const DownloadWorker &worker);
// The records of a progress file; none with the reason when the data is not whole records.
std::optional<QList<DownloadWorker>> decode(const QByteArray &data, QString *error);
// True when the ranges tile 0 … fileSize − 1 in order and each position lies within its range.
bool tilesFile(const QList<DownloadWorker> &workers, quint64 fileSize);

} // namespace progress_file
