#pragma once

#include <QString>
#include <QStringList>

// Where an installed copy keeps its parts, relative to its executable, and where
// the program keeps its own files (configuration, log, task records, plugins).

// The id of the installed desktop entry, also the icon's name and the window's app id.
QString desktopEntryId();

// Where the desktop entry of an installed copy whose executable is in exeFolder lies.
QString installedDesktopEntry(const QString &exeFolder);
// Whether the executable in exeFolder is an installed copy: its desktop entry is there.
bool isInstalledCopy(const QString &exeFolder);
// Where other packages put plugins for an installed copy whose executable is in exeFolder.
QString installedPluginFolder(const QString &exeFolder);

// The user's own data folder for the program, e.g. ~/.local/share/Orbalin; needs the
// application name set first.
QString userDataFolder();

// The program folder: exeFolder for a portable copy whose folder can be written,
// otherwise dataFolder, created when missing.
QString chooseProgramFolder(const QString &exeFolder, const QString &dataFolder);

// The download folder a new configuration starts with. A copy that keeps its files in
// dataFolder is the installed kind, started from a desktop menu whose working folder is
// the home folder: it takes the user's download folder. Otherwise the working folder.
QString defaultDownloadFolder(const QString &programFolder, const QString &dataFolder);

// The folders plugins are loaded from, in order: "plugins" in programFolder and, for
// an installed copy, the installed plugin folder when it exists.
QStringList pluginFolders(const QString &programFolder, const QString &exeFolder);
