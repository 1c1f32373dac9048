#pragma once

#include <QString>

// Opens a local folder in the file manager, or a file in its default application.
void openFile(const QString &path);
