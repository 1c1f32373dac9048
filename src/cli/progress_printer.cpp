/*
 * Condenses the reports of all ranges into one status line on standard error. Each report is
 * compared with the one before it to get the speed and the remaining time, and a stored retry
 * error is dropped once the byte count grows. A terminal gets one line redrawn in place; other
 * output gets a new line at most every 5 seconds.
 */
#include "cli/progress_printer.h"

#include "engine/text/readable_size.h"

#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A negative number stands for an unknown time. 125 gives 02:05 and 3725 gives 1:02:05.
QString durationText(qint64 seconds)
{
    if (seconds < 0)
        return u"--:--"_s;
    const auto two = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60);
    return two(seconds / 60) + u':' + two(seconds % 60);
}

} // namespace

ProgressPrinter::ProgressPrinter(bool quiet, bool terminal) : m_quiet(quiet), m_terminal(terminal)
{
    m_clock.start();
}

void ProgressPrinter::onReport(const RangeProgressList &workers, qint64 fileSize)
{
    quint64 done = 0;
    for (const RangeProgress &worker : workers)
        done += worker.received();
    const qint64 now = m_clock.elapsed();
    // 2000000 more bytes in 500 ms give 4000000 bytes a second. The total can fall when a download
    // starts over; std::min then makes the difference 0 instead of letting the unsigned
    // subtraction wrap.
    if (m_lastTime >= 0 && now > m_lastTime)
        m_speed = double(done - std::min(done, m_lastDone)) * 1000.0 / double(now - m_lastTime);
    if (done > m_lastDone)
        m_lastError.clear();
    m_lastTime = now;
    m_lastDone = done;
    if (m_quiet)
        return;
    // The first report is printed at once, because m_lastPrinted is still -1.
    if (!m_terminal && now - m_lastPrinted < 5000 && m_lastPrinted >= 0)
        return;
    m_lastPrinted = now;
    const QString total = fileSize > 0 ? getReadableSize(double(fileSize)) : u"?"_s;
    const qint64 left = fileSize > 0 && m_speed > 0 ? qint64((double(fileSize) - double(done)) / m_speed) : -1;
    QString line = u"%1 / %2  %3/s  ETA %4  %5 ranges"_s
                       .arg(getReadableSize(double(done)), total, getReadableSize(m_speed), durationText(left))
                       .arg(workers.size());
    // Ranges a server that caps its connections keeps waiting for a free one.
    if (const auto waiting = std::count_if(workers.begin(), workers.end(),
                                           [](const RangeProgress &w) { return w.waiting; }))
        line += u" (%1 waiting)"_s.arg(waiting);
    if (!m_lastError.isEmpty())
        line += u"  retrying: "_s + m_lastError;
    print(line);
}

void ProgressPrinter::onError(const QString &text)
{
    m_lastError = text;
    // Errors that differ only in their numbers (positions, byte counts) are one error.
    QString kind = text;
    // "at 512" and "at 9000" both become "at #", so quiet mode prints only the first.
    kind.replace(QRegularExpression(u"[0-9]+"_s), u"#"_s);
    if (m_quiet && !m_errorsShown.contains(kind)) {
        m_errorsShown.insert(kind);
        std::fprintf(stderr, "orbalin-cli: retrying after: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

void ProgressPrinter::notice(const QString &text)
{
    if (m_quiet)
        return;
    // Wipes the live line so that the notice does not overwrite part of it; the next report draws
    // it again below.
    if (m_terminal && m_lastPrinted >= 0)
        std::fprintf(stderr, "\r\033[K");
    std::fprintf(stderr, "orbalin-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ProgressPrinter::print(const QString &line)
{
    if (m_terminal)
        std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ProgressPrinter::endLine()
{
    if (!m_quiet && m_terminal && m_lastPrinted >= 0)
        std::fprintf(stderr, "\n");
}
