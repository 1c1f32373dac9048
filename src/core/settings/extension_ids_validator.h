#pragma once

#include "kit/config/config_validator.h"

#include <QString>

// A list of browser extension IDs (32 letters a to p, as the browser writes them); anything else
// in the list is dropped.
class ExtensionIdsValidator final : public ConfigValidator
{
public:
    static bool isExtensionId(const QString &id);

    bool validate(const QVariant &value) const override;
    QVariant correct(const QVariant &value) const override;
};
