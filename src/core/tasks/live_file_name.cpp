/*
 * Decides whether two folder and name pairs lead to one file, and finds a numbered name when the
 * wanted one is held. Paths are compared as cleaned absolute text; symbolic links are not
 * resolved.
 */
#include "core/tasks/live_file_name.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity fileNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity fileNameCase = Qt::CaseSensitive;
#endif

// A name without folder parts: the last part of any path it ends.
bool isPlainName(const QString &name)
{
    // isSameFile's shortcut holds for plain names only: "x/../a" and "a" differ as text yet can
    // name one file.
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(u'\\');
}
} // namespace

QString liveFileKey(const QString &folder, const QString &name)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath() + u'/' + name);
}

bool isSameFile(const QString &folderA, const QString &nameA, const QString &folderB, const QString &nameB)
{
    // The common case, other names, needs no path resolution: a long task list checks every card.
    if (isPlainName(nameA) && isPlainName(nameB) && QString::compare(nameA, nameB, fileNameCase) != 0)
        return false;
    return QString::compare(liveFileKey(folderA, nameA), liveFileKey(folderB, nameB), fileNameCase) == 0;
}

QString freeLiveFileName(const QString &folder, const QString &name, const std::function<bool(const QString &)> &taken)
{
    // The disk is not consulted for the name itself, only for numbered candidates; a caller that
    // minds existing files must check them in taken.
    if (!taken(name))
        return name;
    const QDir dir(folder);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only a dot after the first character starts a suffix: "a.tar.gz" gives "a.tar (1).gz",
    // ".profile" gives ".profile (1)".
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int i = 1;; ++i) {
        const QString candidate = base + u" ("_s + QString::number(i) + u')' + suffix;
        if (!taken(candidate) && !QFileInfo::exists(dir.filePath(candidate))
            && !QFileInfo::exists(dir.filePath(candidate + u".obl"_s)))
            return candidate;
    }
}
