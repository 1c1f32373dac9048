/*
 * Finds a top-level window by its title, whatever its class, and does nothing when none exists.
 */
#include "app/platform/instance_activation.h"

#include <windows.h>

void activateRunningInstance(const QString &title)
{
    const HWND window = FindWindowW(nullptr, reinterpret_cast<const wchar_t *>(title.utf16()));
    if (!window)
        return;
    ShowWindow(window, 1);
    SendMessageW(window, WM_USER + 1, 0, 0);
    SetForegroundWindow(window);
}
