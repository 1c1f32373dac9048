#pragma once

#include <QString>

#include <optional>

// Proxy address ("scheme://host:port") to use now, from the setting as it is at this call,
// or none for a direct connection. Any thread may ask.
std::optional<QString> getProxy();
