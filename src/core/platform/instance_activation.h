#pragma once

#include <QString>
#include <QtGlobal>

// How a second start on Windows finds the running instance's window and asks it to
// come to the front. The window is told apart from any other window with the same
// title by a property only the program sets on it.

// The name of that window property.
inline constexpr char16_t instanceWindowProperty[] = u"Orbalin.InstanceWindow";

// Whether a top-level window with windowTitle, carrying the property or not, is the
// running instance's window titled title.
bool isInstanceWindow(const QString &windowTitle, bool marked, const QString &title);

#ifdef Q_OS_WIN
// Sets the property on the instance's window (a native handle).
void markInstanceWindow(quintptr window);
// Sends the window the activation message WM_USER + 1, letting it take the
// foreground itself, and gives up on a hung instance after the guard's time-out.
// False when no such window exists or the message was not handled.
bool activateInstanceWindow(const QString &title);
#endif
