/*
 * Divides by 1024 until the value drops below it or PB is reached: 1536 gives "1.50 KB".
 */
#include "engine/text/readable_size.h"

QString getReadableSize(double size)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    int unit = 0;
    while (size >= 1024 && unit < 5) {
        size /= 1024;
        ++unit;
    }
    return QString::number(size, 'f', 2) + u' ' + QLatin1StringView(units[unit]);
}
