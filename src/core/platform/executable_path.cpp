/*
 * Asks the system for the running file and follows symbolic links, so a start through a link gives
 * the real program's folder.
 */
#include "core/platform/executable_path.h"

#ifndef Q_OS_WIN
#include <QFileInfo>

#ifdef Q_OS_MACOS
#include <mach-o/dyld.h>
#endif

QString executableFolder()
{
#ifdef Q_OS_MACOS
    char buffer[4096];
    uint32_t size = sizeof(buffer);
    // A path longer than the buffer makes the call fail and gives an empty string.
    const QString file = _NSGetExecutablePath(buffer, &size) == 0 ? QString::fromUtf8(buffer) : QString();
#else
    const QString file = QStringLiteral("/proc/self/exe");
#endif
    return QFileInfo(QFileInfo(file).canonicalFilePath()).absolutePath();
}
#endif
