#include "gui/cards/file_icon.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// Programs, shortcuts and icons show an icon of their own on Windows; other
// files share their type's.
bool hasOwnFileIcon(const QString &suffix)
{
#ifdef Q_OS_WIN
    const QString s = suffix.toLower();
    return s == u"exe"_s || s == u"lnk"_s || s == u"ico"_s;
#else
    Q_UNUSED(suffix);
    return false;
#endif
}

} // namespace

QPixmap fileIconPixmap(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    // A file still being named or not written yet may get no icon, or another one.
    if (!info.exists() || hasOwnFileIcon(suffix))
        return QFileIconProvider().icon(info).pixmap(128, 128);
    // The provider loads and scales the icon anew on every call; a thousand
    // restored cards share a handful of types.
    static QHash<QString, QPixmap> byType;
    if (const auto it = byType.constFind(suffix); it != byType.constEnd())
        return *it;
    const QPixmap pixmap = QFileIconProvider().icon(info).pixmap(128, 128);
    if (!pixmap.isNull())
        byType.insert(suffix, pixmap);
    return pixmap;
}
