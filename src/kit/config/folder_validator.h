#pragma once

#include "kit/config/config_validator.h"

// A folder path: a non-empty text, kept with "/" as separator. The folder need
// not exist yet (a removed drive may come back); whoever writes into it creates it.
class FolderValidator : public ConfigValidator
{
public:
    bool validate(const QVariant &value) const override;
    QVariant correct(const QVariant &value) const override;
};
