#pragma once

#include <QFile>
#include <QString>

#include <spdlog/sinks/base_sink.h>

#include <mutex>

// A file sink that, once the file reaches maxSize, sets it aside under a
// time-stamped name and starts an empty one. Set-aside files are never removed.
class RotatingFileSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    RotatingFileSink(QString path, qint64 maxSize);

protected:
    void sink_it_(const spdlog::details::log_msg &message) override;
    void flush_() override;

private:
    void rotate();

    QString m_path;
    qint64 m_maxSize;
    QFile m_file;
};
