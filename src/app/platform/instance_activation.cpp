/*
 * Gives builds outside Windows an empty definition, so callers need no platform check.
 */
#include "app/platform/instance_activation.h"

#ifndef Q_OS_WIN
void activateRunningInstance(const QString &)
{
}
#endif
