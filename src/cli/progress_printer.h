#pragma once

#include "engine/transfer/byte_range.h"

#include <QElapsedTimer>
#include <QSet>
#include <QString>

// The command line's progress on standard error: bytes, speed over the last report,
// remaining time, ranges, and the error of the latest failed attempt while retrying.
class ProgressPrinter final
{
public:
    ProgressPrinter(bool quiet, bool terminal);

    void onReport(const RangeProgressList &workers, qint64 fileSize);
    // A failed attempt: shown on the progress line until bytes flow again; with --quiet,
    // each different text once on its own line.
    void onError(const QString &text);
    // A line of its own, not while quiet.
    void notice(const QString &text);
    void endLine();

private:
    void print(const QString &line);

    bool m_quiet;
    bool m_terminal;
    QElapsedTimer m_clock;
    qint64 m_lastTime = -1;
    qint64 m_lastPrinted = -1;
    quint64 m_lastDone = 0;
    double m_speed = 0;
    QString m_lastError;
    QSet<QString> m_errorsShown;
};
