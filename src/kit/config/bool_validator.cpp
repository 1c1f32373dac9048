/*
 * Judges a value by its stored type alone, without converting it.
 */
#include "kit/config/bool_validator.h"

bool BoolValidator::validate(const QVariant &value) const
{
    return value.typeId() == QMetaType::Bool;
}
