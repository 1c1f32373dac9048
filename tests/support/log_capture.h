/*
 * Adds its own sink to spdlog's default logger on construction and takes it off on destruction,
 * keeping each message's level and text in between. The readers work on a copy from entries(), so
 * a test may query while other threads log. The logger's sink list has no lock, so create and
 * destroy the capture while nothing else logs.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>

// Collects every line of the default logger, debug level included, while it lives.
class LogCapture
{
public:
    struct Entry
    {
        spdlog::level::level_enum level;
        QString text;
    };

    LogCapture() : sink(std::make_shared<Sink>())
    {
        // The default level, info, would drop debug lines before they reach a sink.
        spdlog::set_level(spdlog::level::debug);
        spdlog::default_logger()->sinks().push_back(sink);
    }
    ~LogCapture()
    {
        auto &sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    }
    // A copy would share the sink, and the first one destroyed would take it off the logger for
    // both.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Entry> entries() const
    {
        std::lock_guard lock(sink->entriesMutex);
        return sink->entries;
    }
    // Every line as "level|text".
    QStringList lines() const
    {
        QStringList result;
        for (const Entry &entry : entries()) {
            const auto level = spdlog::level::to_string_view(entry.level);
            result << QString::fromUtf8(level.data(), qsizetype(level.size())) + u'|' + entry.text;
        }
        return result;
    }
    // The texts of the lines at one level.
    QStringList texts(spdlog::level::level_enum level) const
    {
        QStringList result;
        for (const Entry &entry : entries()) {
            if (entry.level == level)
                result << entry.text;
        }
        return result;
    }
    // Matches a whole line with its level, such as "info|ready", not a part as count does.
    bool contains(const QString &line) const { return lines().contains(line); }
    // How many lines hold text anywhere in them.
    qsizetype count(const QString &text) const
    {
        const QList<Entry> all = entries();
        return std::count_if(all.begin(), all.end(), [&](const Entry &entry) { return entry.text.contains(text); });
    }
    void clear()
    {
        std::lock_guard lock(sink->entriesMutex);
        sink->entries.clear();
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex>
    {
        void sink_it_(const spdlog::details::log_msg &message) override
        {
            // base_sink already holds its own mutex here, but the readers in LogCapture take only
            // entriesMutex.
            std::lock_guard lock(entriesMutex);
            entries.append(
                {message.level, QString::fromUtf8(message.payload.data(), qsizetype(message.payload.size()))});
        }
        void flush_() override {}

        mutable std::mutex entriesMutex;
        QList<Entry> entries;
    };
    std::shared_ptr<Sink> sink;
};
