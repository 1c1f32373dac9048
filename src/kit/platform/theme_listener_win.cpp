/*
 * Waits on two events, one for stopping and one for changes of the registry key, and reads the
 * mode again after each change. The stop event exists from constructor to destructor, so
 * stopPlatform() can signal it without the mutex.
 */
#include "kit/platform/system_theme.h"
#include "kit/platform/theme_listener.h"

#include <windows.h>

struct ThemeListener::Platform
{
    HANDLE stopEvent = nullptr;
};

ThemeListener::ThemeListener() : m_platform(new Platform)
{
    // Manual reset: a stop() that comes before the wait is not lost.
    m_platform->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

ThemeListener::~ThemeListener()
{
    if (m_platform->stopEvent)
        CloseHandle(m_platform->stopEvent);
    delete m_platform;
}

void ThemeListener::listenPlatform(const Callback &callback)
{
    HANDLE stopEvent = m_platform->stopEvent;
    if (!stopEvent)
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                      KEY_NOTIFY | KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS) {
        // Without the key there is nothing to watch, but listen() still has to block until stop().
        WaitForSingleObject(stopEvent, INFINITE);
        return;
    }
    // Auto reset: the wait that sees the change clears it, so the next round waits for a new one.
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::optional<bool> last = systemIsDark();
    while (changed && RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE) == ERROR_SUCCESS) {
        // The stop event comes first because the lowest index wins when both are signalled. A
        // failed wait also leaves the loop.
        const HANDLE handles[2] = {stopEvent, changed};
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            break;
        // The key holds other values too; only a change of the mode is reported.
        if (const std::optional<QString> text = reportFor(last, systemIsDark()))
            callback(*text);
    }
    if (!isStopped())
        WaitForSingleObject(stopEvent, INFINITE);
    if (changed)
        CloseHandle(changed);
    RegCloseKey(key);
}

void ThemeListener::stopPlatform()
{
    SetEvent(m_platform->stopEvent);
}
