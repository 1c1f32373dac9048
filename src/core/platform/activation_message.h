#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// WM_USER + 1: a second instance asks the running one to show its window.
inline constexpr quint32 activationMessage = 0x0400 + 1;

// Whether a native event is the activation message.
bool isActivationMessage(QByteArrayView eventType, quint32 messageId);

#ifdef Q_OS_WIN
// The message identifier of a "windows_generic_MSG" event's MSG.
quint32 windowsMessageId(const void *message);
#endif
