/*
 * Reduces a settings value to the distinct, well-formed extension IDs in it, in order of first
 * appearance; validation accepts only a list that this reduction leaves unchanged.
 */
#include "core/settings/extension_ids_validator.h"

#include <QStringList>

#include <algorithm>

bool ExtensionIdsValidator::isExtensionId(const QString &id)
{
    return id.size() == 32 && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'a' && c <= u'p'; });
}

bool ExtensionIdsValidator::validate(const QVariant &value) const
{
    // A lone string converts to a one-element list too, but correct() gives an empty list for it,
    // so it is refused.
    return value.canConvert<QStringList>() && correct(value) == value.toStringList();
}

QVariant ExtensionIdsValidator::correct(const QVariant &value) const
{
    QStringList ids;
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList()) {
            const QString id = item.toString();
            if (item.typeId() == QMetaType::QString && isExtensionId(id) && !ids.contains(id))
                ids.append(id);
        }
    }
    return ids;
}
