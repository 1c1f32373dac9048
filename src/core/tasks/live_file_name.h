#pragma once

#include <QString>

#include <functional>

// Two live tasks must never write the same file; these decide what "the same" is.

// The file's full path, cleaned, for comparisons ("/a/b/" and "/a//b" name one folder).
QString liveFileKey(const QString &folder, const QString &name);

// True when both pairs name one file (case-insensitive where the file system is).
bool isSameFile(const QString &folderA, const QString &nameA, const QString &folderB, const QString &nameB);

// name itself when taken(name) is false; otherwise the first "base (i).ext" that no live
// task holds and for which neither the file nor its progress file exists in folder.
QString freeLiveFileName(const QString &folder, const QString &name, const std::function<bool(const QString &)> &taken);
