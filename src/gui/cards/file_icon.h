#pragma once

#include <QPixmap>
#include <QString>

// The system's icon for a file, 128 px; null when there is none.
QPixmap fileIconPixmap(const QString &path);
