/*
 * The pointer must be to a MSG, which Qt passes with "windows_generic_MSG" events.
 */
#include "core/platform/activation_message.h"

#include <windows.h>

quint32 windowsMessageId(const void *message)
{
    return static_cast<const MSG *>(message)->message;
}
