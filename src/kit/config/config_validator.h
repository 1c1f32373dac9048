#pragma once

#include <QVariant>

// Checks and corrects the values of one configuration item. correct() gives an
// invalid QVariant when it cannot make anything of the value; the item then
// keeps its default.
class ConfigValidator
{
public:
    virtual ~ConfigValidator() = default;
    virtual bool validate(const QVariant &value) const;
    virtual QVariant correct(const QVariant &value) const;
};
