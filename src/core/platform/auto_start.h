#pragma once

#include <QString>

#include <stdexcept>

// An auto-start entry that could not be written or removed.
class AutoStartError : public std::runtime_error
{
public:
    explicit AutoStartError(const QString &message);
};

// The texts of the entries that start the program hidden at log-in, kept apart
// from the writing so their bytes can be checked anywhere.

// The Run key's data: the path in double quotes with backslashes, then " --silence".
QString windowsAutoStartCommand(const QString &exePath);
// The LaunchAgent property list "app.orbalin.plist".
QString macAutoStartEntry(const QString &exePath);
// The desktop entry "orb3.desktop".
QString linuxAutoStartEntry(const QString &exePath);

// The user's XDG config folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
QString xdgConfigHome();
// <XDG config>/autostart/orb3.desktop; for an installed copy the file is named
// after its installed desktop entry, so the desktop pairs the two.
QString linuxAutoStartFilePath(const QString &exePath);
// ~/Library/LaunchAgents/app.orbalin.plist.
QString macAutoStartFilePath();

// Replaces the file's whole content, creating its folder first when missing.
// Throws AutoStartError when the folder or the file cannot be written.
void writeAutoStartFile(const QString &filePath, const QString &text);
// Throws AutoStartError when the file is missing or cannot be removed.
void removeAutoStartFile(const QString &filePath);

// Whether deleting the Run value with this registry status leaves the program
// without auto-start: deleted now (ERROR_SUCCESS) or already gone (ERROR_FILE_NOT_FOUND).
bool runValueGone(long status);

#ifdef Q_OS_WIN
// Sets or deletes the value "Orbalin" in the current user's Run key; throws AutoStartError.
void setWindowsAutoStart(bool enabled, const QString &exePath);
#endif

// Whether this system has an auto-start entry the program knows how to write.
bool autoStartSupported();
// Writes (enabled) or removes this system's entry for the running executable.
// Throws AutoStartError on failure; does nothing where autoStartSupported() is false.
void setAutoStart(bool enabled);
