/*
 * Checks folder texts without touching the disk: validate() refuses backslashes, while correct()
 * lets QDir turn native separators into "/".
 */
#include "kit/config/folder_validator.h"

#include <QDir>

bool FolderValidator::validate(const QVariant &value) const
{
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    return !text.trimmed().isEmpty() && !text.contains(QLatin1Char('\\'));
}

QVariant FolderValidator::correct(const QVariant &value) const
{
    // Blank text counts as uncorrectable, which sends the item back to its default.
    if (value.typeId() != QMetaType::QString || value.toString().trimmed().isEmpty())
        return {};
    return QDir::fromNativeSeparators(value.toString());
}
