#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// What a proxy setting means: "Off" is a direct connection, "Auto" the system's proxy, and
// anything else the proxy address itself.
std::optional<QString> proxyFromSetting(const QString &setting);
// The system's proxy address ("scheme://host:port"), or none for a direct connection.
std::optional<QString> getSystemProxy();
// What the Windows "Internet Settings" values mean as a proxy address.
std::optional<QString> proxyFromInternetSettings(quint32 proxyEnable, const QString &proxyServer);
// "ProxyEnable" from its registry type and bytes: only a REG_DWORD (type 4) of four bytes
// counts; anything else gives none and the reason.
std::optional<quint32> proxyEnableFromRegistry(quint32 type, QByteArrayView data, QString *error);
// The "http_proxy" variable's text (this exact lower-case name), or none when unset or empty.
std::optional<QString> proxyFromEnvironment(const QByteArray &httpProxy, bool isSet);
