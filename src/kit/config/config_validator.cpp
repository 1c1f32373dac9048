/*
 * Accepts any valid QVariant. correct() goes through the virtual validate(), so a subclass that
 * overrides only validate() gets a matching correct().
 */
#include "kit/config/config_validator.h"

bool ConfigValidator::validate(const QVariant &value) const
{
    return value.isValid();
}

QVariant ConfigValidator::correct(const QVariant &value) const
{
    return validate(value) ? value : QVariant();
}
