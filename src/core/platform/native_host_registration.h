#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The browsers' native-messaging registration of the program's pairing host, which hands the
// companion extension the pairing secret. The texts and places are plain functions so that every
// platform's can be checked anywhere; register() writes the running platform's.
class NativeHostRegistration
{
public:
    // The host's name, as the extension asks for it.
    static QString hostName();

    // The manifest: the host's name, the program that answers, and the one extension let in.
    static QByteArray manifestText(const QString &hostPath, const QString &extensionId);

    // Linux: the per-user folders of Chromium, Chrome, Edge and Brave below the XDG config folder.
    static QStringList linuxManifestFolders(const QString &xdgConfigHome);
    // macOS: the same browsers' folders below ~/Library/Application Support.
    static QStringList macManifestFolders(const QString &home);
    // Windows: the HKEY_CURRENT_USER keys whose default value names the manifest file.
    static QStringList windowsRegistryKeys();

    // What the browser starts: the program in host mode with its program folder.
    static QByteArray launcherText(const QString &exePath, const QString &programFolder, bool windows);
    static QString launcherFileName(bool windows);

    // Writes the launcher into programFolder and the manifests where the browsers look, each only
    // when missing or different. Returns what could not be written, empty when all went well.
    static QStringList registerHost(const QString &exePath, const QString &programFolder, const QString &extensionId);

private:
    // Windows only: points each key at the manifest file; returns the failures.
    static QStringList writeRegistryKeys(const QString &manifestPath);
};
