#pragma once

#include "kit/config/config_validator.h"

// true or false, nothing else: the texts "true" and "1" are not booleans.
class BoolValidator : public ConfigValidator
{
public:
    bool validate(const QVariant &value) const override;
};
