/*
 * Takes the module path from Windows and returns its folder with forward slashes.
 */
#include "core/platform/executable_path.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

QString executableFolder()
{
    // Room for the longest path Windows allows.
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    return QDir::fromNativeSeparators(QFileInfo(QString::fromWCharArray(buffer, int(length))).absolutePath());
}
