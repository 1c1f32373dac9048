#include "core/platform/instance_activation.h"
#include "core/platform/single_instance_guard.h"

#include <windows.h>

#include <iterator>

namespace {

const wchar_t *propertyName()
{
    return reinterpret_cast<const wchar_t *>(instanceWindowProperty);
}

struct Search
{
    const QString *title = nullptr;
    HWND found = nullptr;
};

BOOL CALLBACK findInstanceWindow(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    // Read from the window's own record: no message goes to a possibly hung owner.
    wchar_t text[256] = {};
    const int length = GetWindowTextW(window, text, int(std::size(text)));
    const bool marked = GetPropW(window, propertyName()) != nullptr;
    if (!isInstanceWindow(QString::fromWCharArray(text, length), marked, *search->title))
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

void markInstanceWindow(quintptr window)
{
    SetPropW(reinterpret_cast<HWND>(window), propertyName(), reinterpret_cast<HANDLE>(1));
}

bool activateInstanceWindow(const QString &title)
{
    Search search;
    search.title = &title;
    EnumWindows(findInstanceWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return false;
    // We were started by the user, so we may hand the foreground on: the instance then
    // restores, shows and activates itself, keeping its own idea of its state right.
    DWORD processId = 0;
    GetWindowThreadProcessId(search.found, &processId);
    AllowSetForegroundWindow(processId);
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(search.found, WM_USER + 1, 0, 0, SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT,
                               SingleInstanceGuard::activationTimeoutMs, &result)
           != 0;
}
