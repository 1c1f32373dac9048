/*
 * Lets fmt print Qt values by handing their bytes to its string_view formatter, so width and
 * precision specs work on them too; a QUrl becomes a QString first. The level macro must be set
 * before spdlog is included, because that header then decides which SPDLOG_ calls compile to
 * nothing.
 */
#pragma once

// Logging for every thread: SPDLOG_DEBUG/INFO/WARN/ERROR("text {}", value).
// QString, QByteArray and QUrl values format as UTF-8.

#ifndef SPDLOG_ACTIVE_LEVEL
#define SPDLOG_ACTIVE_LEVEL SPDLOG_LEVEL_DEBUG
#endif

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <spdlog/spdlog.h>

template<>
struct fmt::formatter<QString> : fmt::formatter<fmt::string_view>
{
    template<typename Context>
    auto format(const QString &text, Context &context) const
    {
        // Held in a named variable because the view below owns no bytes and must not outlive them.
        const QByteArray utf8 = text.toUtf8();
        return fmt::formatter<fmt::string_view>::format(fmt::string_view(utf8.constData(), utf8.size()), context);
    }
};

template<>
struct fmt::formatter<QByteArray> : fmt::formatter<fmt::string_view>
{
    template<typename Context>
    auto format(const QByteArray &bytes, Context &context) const
    {
        return fmt::formatter<fmt::string_view>::format(fmt::string_view(bytes.constData(), bytes.size()), context);
    }
};

template<>
struct fmt::formatter<QUrl> : fmt::formatter<QString>
{
    template<typename Context>
    auto format(const QUrl &url, Context &context) const
    {
        return fmt::formatter<QString>::format(url.toString(), context);
    }
};
