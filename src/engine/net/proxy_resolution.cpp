/*
 * Turns a proxy setting, registry values or an environment variable into an optional address,
 * where none means a direct connection. The helpers take raw values as arguments, so they work
 * without touching the system.
 */
#include "engine/net/proxy_resolution.h"

#include <QtEndian>

using namespace Qt::StringLiterals;

std::optional<QString> proxyFromSetting(const QString &setting)
{
    // The match is exact, case included; "off" would be taken as an address.
    if (setting == u"Off"_s)
        return std::nullopt;
    if (setting == u"Auto"_s)
        return getSystemProxy();
    return setting;
}

std::optional<QString> proxyFromInternetSettings(quint32 proxyEnable, const QString &proxyServer)
{
    if (proxyEnable == 0)
        return std::nullopt;
    return u"http://"_s + proxyServer;
}

std::optional<quint32> proxyEnableFromRegistry(quint32 type, QByteArrayView data, QString *error)
{
    constexpr quint32 regDword = 4;
    if (type != regDword || data.size() != 4) {
        if (error)
            *error = u"ProxyEnable is not a DWORD (type %1, %2 bytes)"_s.arg(type).arg(data.size());
        return std::nullopt;
    }
    // The size check above keeps this four-byte read inside data; bytes 01 00 00 00 give 1 on any
    // host.
    return qFromLittleEndian<quint32>(data.data());
}

std::optional<QString> proxyFromEnvironment(const QByteArray &httpProxy, bool isSet)
{
    if (!isSet || httpProxy.isEmpty())
        return std::nullopt;
    return QString::fromLocal8Bit(httpProxy);
}

#ifndef Q_OS_WIN
std::optional<QString> getSystemProxy()
{
    // Only the lower-case name: HTTP_PROXY is deliberately ignored.
    return proxyFromEnvironment(qgetenv("http_proxy"), qEnvironmentVariableIsSet("http_proxy"));
}
#endif
