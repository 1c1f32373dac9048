/*
 * Reads the current user's proxy setting from the registry and leaves its meaning to
 * proxyFromInternetSettings. A failed read is logged and returned as none, which a caller cannot
 * tell from a direct connection. The opened key is closed by hand, so each new way out needs its
 * own RegCloseKey.
 */
#include "app/common/logger.h"
#include "app/common/methods.h"

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

QString windowsErrorText(LSTATUS status)
{
    wchar_t *buffer = nullptr;
    // Windows allocates the text itself, hence the cast pointer and the LocalFree. On failure
    // length is 0 and buffer stays null, which LocalFree accepts.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(status), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                          : u"error %1"_s.arg(status);
    LocalFree(buffer);
    return text;
}

} // namespace

std::optional<QString> getSystemProxy()
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                                   0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) {
        SPDLOG_ERROR("Cannot get Windows proxy server：{}", windowsErrorText(status));
        return std::nullopt;
    }
    DWORD enable = 0;
    DWORD size = sizeof(enable);
    status = RegQueryValueExW(key, L"ProxyEnable", nullptr, nullptr, reinterpret_cast<BYTE *>(&enable), &size);
    if (status != ERROR_SUCCESS) {
        RegCloseKey(key);
        SPDLOG_ERROR("Cannot get Windows proxy server：{}", windowsErrorText(status));
        return std::nullopt;
    }
    QString server;
    // With the proxy off, ProxyServer is not read, so its absence is no error.
    if (enable != 0) {
        wchar_t buffer[2048] = {};
        // One wchar_t of the zeroed buffer is held back, so text stored without a terminator still
        // ends in one: 2047 characters fit.
        DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
        DWORD type = 0;
        status = RegQueryValueExW(key, L"ProxyServer", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &bytes);
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            RegCloseKey(key);
            SPDLOG_ERROR("Cannot get Windows proxy server：{}",
                         status != ERROR_SUCCESS ? windowsErrorText(status) : u"ProxyServer is not a text"_s);
            return std::nullopt;
        }
        server = QString::fromWCharArray(buffer, int(wcsnlen(buffer, bytes / sizeof(wchar_t))));
    }
    RegCloseKey(key);
    return proxyFromInternetSettings(enable, server);
}
