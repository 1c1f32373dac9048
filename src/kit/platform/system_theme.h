#pragma once

#include <QVariant>
#include <QtGlobal>

// Whether the system is in dark mode now. Light when the system does not say.
bool systemIsDark();

#ifdef Q_OS_LINUX
// The desktop portal's org.freedesktop.appearance color-scheme value:
// 1 means dark, 2 light, 0 no preference. Nested D-Bus variants are unwrapped.
bool portalColorSchemeIsDark(const QVariant &value);
#endif
