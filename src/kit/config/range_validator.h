#pragma once

#include "kit/config/config_validator.h"

// Whole numbers between two bounds, both included; other numbers are rounded and clamped.
class RangeValidator : public ConfigValidator
{
public:
    RangeValidator(int min, int max);

    bool validate(const QVariant &value) const override;
    QVariant correct(const QVariant &value) const override;

    int min() const { return m_min; }
    int max() const { return m_max; }

private:
    int m_min;
    int m_max;
};
