#pragma once

#include <QString>

// Brings the running instance's window titled `title` forward: show normal,
// the activation message WM_USER + 1, then the foreground. Windows only; a no-op elsewhere.
void activateRunningInstance(const QString &title);
