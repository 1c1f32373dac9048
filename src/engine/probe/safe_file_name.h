#pragma once

#include <QString>

// One file-name component that is safe on every system and shows what it is: no folders,
// no "." or "..", nothing Windows forbids, no control or invisible format characters
// (a right-to-left override could show "…fdp.exe" as a PDF), never empty. A leading dot is
// kept: the user may want a hidden file.
QString safeFileName(const QString &name);
// safeFileName for a name the server chose: it never starts with a dot either, so a link
// cannot plant a hidden file such as ".bash_profile".
QString safeDerivedFileName(const QString &name);
// "name (n).ext", the n-th alternative when name is taken.
QString numberedFileName(const QString &name, int n);
