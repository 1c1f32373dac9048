/*
 * Reads the current user's proxy from the Windows registry and passes the raw values to the shared
 * helpers for their meaning. Each failure is logged and ends as none, which callers see as a
 * direct connection.
 */
#include "engine/files/file_io.h"
#include "engine/net/proxy_resolution.h"
#include "engine/text/log_format.h"

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

// Ends a failed look-up and takes over closing the key; pass null when it was never opened.
std::optional<QString> failed(HKEY key, const QString &error)
{
    if (key)
        RegCloseKey(key);
    SPDLOG_ERROR("Cannot get Windows proxy server：{}", error);
    return std::nullopt;
}

} // namespace

std::optional<QString> getSystemProxy()
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER,
                                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0, KEY_READ,
                                   &key);
    if (status != ERROR_SUCCESS)
        return failed(nullptr, file_io::errorText(int(status)));
    // Larger than a DWORD, so a wrong value of up to eight bytes is still read and refused with
    // its real type and size.
    BYTE enableData[8] = {};
    DWORD enableSize = sizeof(enableData);
    DWORD enableType = 0;
    status = RegQueryValueExW(key, L"ProxyEnable", nullptr, &enableType, enableData, &enableSize);
    if (status != ERROR_SUCCESS)
        return failed(key, file_io::errorText(int(status)));
    QString typeError;
    const std::optional<quint32> enable = proxyEnableFromRegistry(
        quint32(enableType), QByteArrayView(reinterpret_cast<const char *>(enableData), qsizetype(enableSize)),
        &typeError);
    if (!enable)
        return failed(key, typeError);
    QString server;
    // The address is read only when the proxy is on, so a missing ProxyServer is no error while it
    // is off.
    if (*enable != 0) {
        wchar_t buffer[2048] = {};
        // One character is held back: registry texts need not end in a null, and the zeroed buffer
        // then supplies it.
        DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
        DWORD type = 0;
        status = RegQueryValueExW(key, L"ProxyServer", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &bytes);
        if (status != ERROR_SUCCESS)
            return failed(key, file_io::errorText(int(status)));
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return failed(key, u"ProxyServer is not a text"_s);
        server = QString::fromWCharArray(buffer, int(wcsnlen(buffer, bytes / sizeof(wchar_t))));
    }
    RegCloseKey(key);
    return proxyFromInternetSettings(*enable, server);
}
