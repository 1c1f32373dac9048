/*
 * Opens a local path through the desktop's handler for file URLs.
 */
#include "gui/cards/open_file.h"

#include <QDesktopServices>
#include <QUrl>

void openFile(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
