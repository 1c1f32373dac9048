/*
 * Both the mark and the exact title, letter case included, are required.
 */
#include "core/platform/instance_activation.h"

bool isInstanceWindow(const QString &windowTitle, bool marked, const QString &title)
{
    return marked && windowTitle == title;
}
