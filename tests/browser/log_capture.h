/*
 * Hooks a sink into spdlog's default logger so tests can check what was logged; only lines logged
 * after construction are seen.
 */
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <mutex>

// Collects every log line as "level|text" while it lives.
class LogCapture
{
public:
    LogCapture()
        : sink(std::make_shared<Sink>())
    {
        spdlog::set_level(spdlog::level::debug);
        spdlog::default_logger()->sinks().push_back(sink);
    }
    ~LogCapture()
    {
        auto &sinks = spdlog::default_logger()->sinks();
        // Compares pointers, so other sinks stay attached.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    }

    QStringList lines() const
    {
        std::lock_guard lock(sink->linesMutex);
        // Copied under the lock, so callers can iterate while other threads log.
        return sink->lines;
    }
    void clear()
    {
        std::lock_guard lock(sink->linesMutex);
        sink->lines.clear();
    }
    // Matches a whole line, level included: "info|Server" does not find "info|Server started".
    bool contains(const QString &line) const { return lines().contains(line); }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex>
    {
        void sink_it_(const spdlog::details::log_msg &message) override
        {
            const auto level = spdlog::level::to_string_view(message.level);
            std::lock_guard lock(linesMutex);
            // Takes the raw payload, without timestamp or newline, so exact matches work; fromUtf8
            // copies it, as the view is only valid during this call.
            lines.append(QString::fromUtf8(level.data(), qsizetype(level.size())) + u'|'
                         + QString::fromUtf8(message.payload.data(), qsizetype(message.payload.size())));
        }
        void flush_() override {}

        mutable std::mutex linesMutex;
        QStringList lines;
    };
    std::shared_ptr<Sink> sink;
};
