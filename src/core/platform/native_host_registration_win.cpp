/*
 * Writes the manifest's path into each per-user registry key, one key after another, and collects
 * a line for each that fails, so a refused key does not stop the rest.
 */
#include "core/platform/native_host_registration.h"

#include <QDir>

#include <windows.h>

using namespace Qt::StringLiterals;

QStringList NativeHostRegistration::writeRegistryKeys(const QString &manifestPath)
{
    QStringList failures;
    const std::wstring data = QDir::toNativeSeparators(manifestPath).toStdWString();
    for (const QString &keyPath : windowsRegistryKeys()) {
        HKEY key = nullptr;
        LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t *>(keyPath.utf16()), 0,
                                         nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        if (status == ERROR_SUCCESS) {
            // The size is in bytes and takes in the closing zero: a path of 10 characters gives
            // (10 + 1) * 2 = 22.
            status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                                    DWORD((data.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        if (status != ERROR_SUCCESS)
            failures.append(u"HKEY_CURRENT_USER\\"_s + keyPath + u": error "_s + QString::number(status));
    }
    return failures;
}
