#pragma once

#include "core/platform/stack_trace.h"
#include "engine/text/log_format.h"

#include <QString>

namespace logger {

inline constexpr qint64 rotateSize = 512 * 1024;

// Sends every level to the file at path, rotated at rotateSize bytes, in place of
// the standard error stream used until then.
void openLogFile(const QString &path, qint64 maxSize = rotateSize);

// Qt's own debug, warning and critical messages go to the log from now on.
void redirectQtMessages();

} // namespace logger

// The unhandled-error line: what went wrong, and the stack that got there. A macro, so that the
// line names the place that handled the error.
#define LOG_UNHANDLED_ERROR(type, text) \
    SPDLOG_ERROR("意料之外的错误! {}: {}. Traceback: {}", (type), (text), currentStackTrace())
