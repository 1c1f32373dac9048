/*
 * Lets browsers find and start the program as a native-messaging host. registerHost writes a
 * launcher script into the program folder, then a manifest that names the launcher and the one
 * extension allowed to use it, and puts that manifest where each browser looks: in its folder, or
 * on Windows behind a registry key. The other functions only build the texts, paths and key names
 * for it. Files go through writeWhenChanged, so the registration can be repeated at each start.
 */
#include "core/platform/native_host_registration.h"

#include "core/platform/auto_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// Replaced whole, and only when its bytes differ: a start changes nothing that is right already.
bool writeWhenChanged(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions,
                      QString *error)
{
    QFile current(path);
    // The asked permission bits must all be there, while extra ones do not matter: a launcher with
    // the right text but no execute bit is written again.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content
        && (current.permissions() & permissions) == permissions)
        return true;
    // Windows does not replace a file that is still open.
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = u"cannot create the folder of "_s + path;
        return false;
    }
    // The old file stays in use until commit swaps in the new one, so a browser never reads a
    // half-written manifest or script.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error = path + u": "_s + file.errorString();
        return false;
    }
    QFile::setPermissions(path, permissions);
    return true;
}

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each one closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}

QString batchQuoted(const QString &text)
{
    // Written the same on every system, so that it can be checked anywhere.
    QString quoted = text;
    quoted.replace(u'/', u'\\');
    // A batch file reads a single percent sign as the start of a variable, so "50% done" is
    // written "50%% done". Double quotes need no care, as Windows file names cannot hold them.
    quoted.replace(u"%"_s, u"%%"_s);
    return u'"' + quoted + u'"';
}

} // namespace

QString NativeHostRegistration::hostName()
{
    return u"org.orbalin.pairing"_s;
}

QByteArray NativeHostRegistration::manifestText(const QString &hostPath, const QString &extensionId)
{
    // Only the extension with this id may start the host; the browsers expect the origin to end in
    // a slash.
    const QJsonObject manifest{
        {u"name"_s, hostName()},
        {u"description"_s, u"Orbalin: pairs the browser extension with the program"_s},
        {u"path"_s, QDir::toNativeSeparators(hostPath)},
        {u"type"_s, u"stdio"_s},
        {u"allowed_origins"_s, QJsonArray{QString(u"chrome-extension://"_s + extensionId + u"/"_s)}},
    };
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

QStringList NativeHostRegistration::linuxManifestFolders(const QString &xdgConfigHome)
{
    QStringList folders;
    for (const QString &browser :
         {u"chromium"_s, u"google-chrome"_s, u"microsoft-edge"_s, u"BraveSoftware/Brave-Browser"_s})
        folders.append(xdgConfigHome + u'/' + browser + u"/NativeMessagingHosts"_s);
    return folders;
}

QStringList NativeHostRegistration::macManifestFolders(const QString &home)
{
    QStringList folders;
    for (const QString &browser :
         {u"Chromium"_s, u"Google/Chrome"_s, u"Microsoft Edge"_s, u"BraveSoftware/Brave-Browser"_s})
        folders.append(home + u"/Library/Application Support/"_s + browser + u"/NativeMessagingHosts"_s);
    return folders;
}

QStringList NativeHostRegistration::windowsRegistryKeys()
{
    QStringList keys;
    // The keys name no root; choosing it is left to the code that writes them.
    for (const QString &browser :
         {u"Chromium"_s, u"Google\\Chrome"_s, u"Microsoft\\Edge"_s, u"BraveSoftware\\Brave-Browser"_s})
        keys.append(u"Software\\"_s + browser + u"\\NativeMessagingHosts\\"_s + hostName());
    return keys;
}

QString NativeHostRegistration::launcherFileName(bool windows)
{
    return windows ? u"orbalin-native-host.bat"_s : u"orbalin-native-host"_s;
}

QByteArray NativeHostRegistration::launcherText(const QString &exePath, const QString &programFolder, bool windows)
{
    if (windows) {
        // %* hands on the arguments the browser adds, after the program's own two.
        return (u"@echo off\r\n"_s + batchQuoted(exePath) + u" --native-messaging-host "_s + batchQuoted(programFolder)
                + u" %*\r\n"_s)
            .toUtf8();
    }
    // exec puts the program in the shell's place, so it talks to the browser directly over the
    // standard streams; "$@" keeps the browser's arguments apart, blanks included.
    return (u"#!/bin/sh\nexec "_s + shellQuoted(exePath) + u" --native-messaging-host "_s + shellQuoted(programFolder)
            + u" \"$@\"\n"_s)
        .toUtf8();
}

QStringList NativeHostRegistration::registerHost(const QString &exePath, const QString &programFolder,
                                                 const QString &extensionId)
{
#ifdef Q_OS_WIN
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    // Failures are gathered and not thrown, so one folder that cannot be written does not keep the
    // other browsers from being registered.
    QStringList failures;
    QString error;
    // Made absolute because the browser starts the launcher from a working folder of its own.
    const QString folder = QDir(programFolder).absolutePath();
    const QString launcher = QDir(folder).filePath(launcherFileName(windows));
    constexpr auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!writeWhenChanged(launcher, launcherText(QFileInfo(exePath).absoluteFilePath(), folder, windows), executable,
                          &error))
        failures.append(error);
    // The manifest has no field for arguments, so it points to the launcher, which adds them.
    const QByteArray manifest = manifestText(launcher, extensionId);
    constexpr auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // On Linux and macOS the browser looks for a file named after the host, so the file name and
    // the manifest's name field both come from hostName().
    const QString fileName = hostName() + u".json"_s;
#if defined(Q_OS_WIN)
    // One manifest is enough on Windows: it lies beside the launcher, and the registry keys lead
    // to it.
    const QString manifestPath = QDir(folder).filePath(fileName);
    if (!writeWhenChanged(manifestPath, manifest, readable, &error))
        failures.append(error);
    failures.append(writeRegistryKeys(manifestPath));
#else
#if defined(Q_OS_MACOS)
    const QStringList folders = macManifestFolders(QDir::homePath());
#else
    const QStringList folders = linuxManifestFolders(xdgConfigHome());
#endif
    // Folders are made where missing, even for a browser that is not installed, so one installed
    // later finds the manifest.
    for (const QString &manifestFolder : folders) {
        if (!writeWhenChanged(QDir(manifestFolder).filePath(fileName), manifest, readable, &error))
            failures.append(error);
    }
#endif
    return failures;
}

#ifndef Q_OS_WIN
// There is no registry here; the empty list means no failures.
QStringList NativeHostRegistration::writeRegistryKeys(const QString &)
{
    return {};
}
#endif
