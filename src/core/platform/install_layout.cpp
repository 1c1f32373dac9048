#include "core/platform/install_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

// The build defines ORBALIN_DESKTOP_ID, and, from its install folders, the paths
// from the installed executable's folder ORBALIN_BIN_TO_DESKTOP_ENTRY and ORBALIN_BIN_TO_PLUGINS.

namespace {

QString besideExecutable(const QString &exeFolder, const char *relativePath)
{
    return QDir::cleanPath(QDir(exeFolder).absoluteFilePath(QString::fromUtf8(relativePath)));
}

// Tried by writing: permission bits say nothing of read-only media, ACLs or NTFS rights.
bool canCreateFilesIn(const QString &folder)
{
    QTemporaryFile probe(folder + u"/.orbalin-write-probe-XXXXXX"_s);
    return probe.open();
}

} // namespace

QString desktopEntryId()
{
    return QStringLiteral(ORBALIN_DESKTOP_ID);
}

QString installedDesktopEntry(const QString &exeFolder)
{
    return besideExecutable(exeFolder, ORBALIN_BIN_TO_DESKTOP_ENTRY);
}

bool isInstalledCopy(const QString &exeFolder)
{
    return QFileInfo(installedDesktopEntry(exeFolder)).isFile();
}

QString installedPluginFolder(const QString &exeFolder)
{
    return besideExecutable(exeFolder, ORBALIN_BIN_TO_PLUGINS);
}

QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString chooseProgramFolder(const QString &exeFolder, const QString &dataFolder)
{
    // An installed copy never writes into its prefix, even when it could (run as
    // root, or installed into the user's own ~/.local).
    if (!isInstalledCopy(exeFolder) && canCreateFilesIn(exeFolder))
        return exeFolder;
    // A failure shows later, when the log, configuration or records cannot be written.
    QDir().mkpath(dataFolder);
    return dataFolder;
}

QString defaultDownloadFolder(const QString &programFolder, const QString &dataFolder)
{
    if (QDir(programFolder) == QDir(dataFolder)) {
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (!downloads.isEmpty())
            return QDir::fromNativeSeparators(downloads);
    }
    return QDir::fromNativeSeparators(QDir::currentPath());
}

QStringList pluginFolders(const QString &programFolder, const QString &exeFolder)
{
    QStringList folders = {QDir(programFolder).filePath(u"plugins"_s)};
    if (isInstalledCopy(exeFolder)) {
        // Plugins from other packages; none installed leaves no folder and nothing to say.
        const QString installed = installedPluginFolder(exeFolder);
        if (QFileInfo(installed).isDir())
            folders.append(installed);
    }
    return folders;
}
