#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Proxy address ("scheme://host:port") to use now, from the setting as it is at this call,
// or none for a direct connection. Any thread may ask.
std::optional<QString> getProxy();
std::optional<QString> getSystemProxy();
// What the Windows "Internet Settings" values mean as a proxy address.
std::optional<QString> proxyFromInternetSettings(quint32 proxyEnable, const QString &proxyServer);
// "ProxyEnable" from its registry type and bytes: only a REG_DWORD (type 4) of four bytes
// counts; anything else gives none and the reason.
std::optional<quint32> proxyEnableFromRegistry(quint32 type, QByteArrayView data, QString *error);
// The "http_proxy" variable's text (this exact lower-case name), or none when unset or empty.
std::optional<QString> proxyFromEnvironment(const QByteArray &httpProxy, bool isSet);
