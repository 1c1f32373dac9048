/*
 * Hands the current proxy setting to proxyFromSetting() on every call, caching nothing.
 */
#include "core/settings/proxy_setting.h"

#include "core/settings/config.h"
#include "engine/net/proxy_resolution.h"

std::optional<QString> getProxy()
{
    return proxyFromSetting(cfg.proxyServer.value().toString());
}
