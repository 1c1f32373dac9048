#pragma once

#include <QString>

// "0.00 B", "1.50 KB", "1.00 MB" … up to PB: two decimals, a blank and the unit.
QString getReadableSize(double size);
