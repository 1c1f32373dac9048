#pragma once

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
