/*
 * Converts worker positions to and from fixed-size records, and checks that decoded ranges fit a
 * file. decode() judges only the length, so values from it need tilesFile() before use.
 */
#include "app/common/progress_file.h"

#include <QtEndian>

using namespace Qt::StringLiterals;

namespace progress_file {

void appendRecord(QByteArray &out, const DownloadWorker &worker)
{
    char record[recordSize];
    qToLittleEndian<quint64>(worker.startPos, record);
    qToLittleEndian<quint64>(worker.process, record + 8);
    qToLittleEndian<quint64>(worker.endPos, record + 16);
    out.append(record, recordSize);
}

std::optional<QList<DownloadWorker>> decode(const QByteArray &data, QString *error)
{
    // Empty data passes and gives an empty list, which tilesFile() then refuses.
    if (data.size() % recordSize != 0) {
        if (error)
            *error = u"the file ends inside a record (%1 bytes)"_s.arg(data.size());
        return std::nullopt;
    }
    QList<DownloadWorker> workers;
    workers.reserve(data.size() / recordSize);
    for (qsizetype at = 0; at < data.size(); at += recordSize) {
        const char *record = data.constData() + at;
        workers.append({qFromLittleEndian<quint64>(record), qFromLittleEndian<quint64>(record + 8),
                        qFromLittleEndian<quint64>(record + 16)});
    }
    return workers;
}

bool tilesFile(const QList<DownloadWorker> &workers, quint64 fileSize)
{
    if (workers.isEmpty() || fileSize == 0)
        return false;
    quint64 next = 0;
    for (const DownloadWorker &worker : workers) {
        if (worker.startPos != next || worker.endPos < worker.startPos || worker.endPos >= fileSize)
            return false;
        // A finished range stands one past its end: 0 to 99 is complete at 100. The + 1 cannot
        // wrap, as endPos is already known to be below fileSize.
        if (worker.process < worker.startPos || worker.process > worker.endPos + 1)
            return false;
        next = worker.endPos + 1;
    }
    return next == fileSize;
}

} // namespace progress_file
