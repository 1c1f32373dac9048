/*
 * The number counts only together with Qt's event type for Windows messages.
 */
#include "core/platform/activation_message.h"

bool isActivationMessage(QByteArrayView eventType, quint32 messageId)
{
    return eventType == QByteArrayView("windows_generic_MSG") && messageId == activationMessage;
}
