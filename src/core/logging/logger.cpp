/*
 * Makes a rotating file the target of spdlog's default logger and feeds Qt's messages into that
 * same log. The Qt handler looks up the default logger on each message, so the two set-up
 * functions may run in either order.
 */
#include "core/logging/logger.h"

#include "core/logging/rotating_file_sink.h"

#include <QtGlobal>

namespace logger {

namespace {
const char *const pattern = "%Y-%m-%d %H:%M:%S.%e [%l] [%s:%#] %v";

void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Stands for message types the switch does not name.
    spdlog::level::level_enum level = spdlog::level::warn;
    switch (type) {
    case QtDebugMsg:
        level = spdlog::level::debug;
        break;
    case QtInfoMsg:
        level = spdlog::level::info;
        break;
    case QtWarningMsg:
        level = spdlog::level::warn;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        level = spdlog::level::err;
        break;
    }
    const spdlog::source_loc where{context.file ? context.file : "qt", context.line, context.function};
    // The message goes in as an argument, so braces in it are not read as placeholders.
    spdlog::log(where, level, "{}", message);
}
} // namespace

void openLogFile(const QString &path, qint64 maxSize)
{
    // Throws when the file cannot be opened, which leaves the earlier default logger in place.
    auto sink = std::make_shared<RotatingFileSink>(path, maxSize);
    auto log = std::make_shared<spdlog::logger>("orbalin", std::move(sink));
    log->set_pattern(pattern);
    // A new spdlog logger starts at info, which would drop debug lines.
    log->set_level(spdlog::level::debug);
    log->flush_on(spdlog::level::debug);
    spdlog::set_default_logger(std::move(log));
}

void redirectQtMessages()
{
    qInstallMessageHandler(onQtMessage);
}

} // namespace logger
