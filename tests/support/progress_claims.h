#pragma once

#include "engine/files/progress_file.h"
#include "test_helpers.h"

#include <QByteArray>
#include <QString>

// True when the ".obl" beside dataPath claims only bytes that the data file holds, as
// content has them; why tells the first claim that does not hold.
inline bool claimsHold(const QString &dataPath, const QByteArray &content, QString *why)
{
    const QByteArray progress = fileContent(dataPath + QStringLiteral(".obl"));
    if (progress.isEmpty())
        return true; // none written yet: it claims nothing
    QString error;
    const std::optional<QList<ByteRange>> workers = progress_file::decode(progress, &error);
    if (!workers) {
        *why = QStringLiteral("unreadable progress file: ") + error;
        return false;
    }
    const QByteArray data = fileContent(dataPath);
    for (const ByteRange &worker : *workers) {
        const quint64 end = std::min<quint64>(worker.process, worker.endPos + 1);
        if (end <= worker.startPos)
            continue;
        if (end > quint64(data.size())) {
            *why = QStringLiteral("claims bytes up to %1, the data file holds %2").arg(end).arg(data.size());
            return false;
        }
        const qsizetype from = qsizetype(worker.startPos);
        const qsizetype length = qsizetype(end - worker.startPos);
        if (data.mid(from, length) != content.mid(from, length)) {
            *why = QStringLiteral("claimed bytes %1-%2 differ from the server's").arg(from).arg(end - 1);
            return false;
        }
    }
    return true;
}
