/*
 * Appends formatted lines to one file; when a line would push it past the limit, the file is
 * renamed and a new one is begun under the old path. spdlog's base_sink calls sink_it_ and flush_
 * with its mutex held, so rotation needs no lock of its own.
 */
#include "core/logging/rotating_file_sink.h"

#include <QDateTime>
#include <QFileInfo>

using namespace Qt::StringLiterals;

RotatingFileSink::RotatingFileSink(QString path, qint64 maxSize)
    : m_path(std::move(path)),
      m_maxSize(maxSize),
      m_file(m_path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw spdlog::spdlog_ex("cannot open the log file " + m_path.toStdString() + ": "
                                + m_file.errorString().toStdString());
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg &message)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    // With a limit of 1000, a file of 950 bytes is rotated before a line of 60. An empty file
    // takes a line of any length, since rotating it would gain nothing.
    if (m_file.size() > 0 && m_file.size() + qint64(formatted.size()) > m_maxSize)
        rotate();
    m_file.write(formatted.data(), qint64(formatted.size()));
    // Unbuffered on purpose: the last lines before a crash are the ones that matter.
    m_file.flush();
}

void RotatingFileSink::flush_()
{
    m_file.flush();
}

void RotatingFileSink::rotate()
{
    // Closed first, because Windows does not rename a file that is still open.
    m_file.close();
    const QFileInfo info(m_path);
    const QString stem = info.path() + u'/' + info.completeBaseName() + u'.'
                         + QDateTime::currentDateTime().toString(u"yyyy-MM-dd_HH-mm-ss"_s);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString target = stem + suffix;
    // QFile::rename does not overwrite, so a second rotation within the same second takes the
    // ending _1, the next _2.
    for (int n = 1; QFile::exists(target); ++n)
        target = stem + u'_' + QString::number(n) + suffix;
    QFile::rename(m_path, target);
    // Should the rename fail, go on appending rather than lose lines.
    m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}
