#pragma once

#include "kit/config/config_validator.h"

#include <QVariantList>

// One value out of a fixed list; numbers compare by value (1 equals 1.0).
class OptionsValidator : public ConfigValidator
{
public:
    explicit OptionsValidator(QVariantList options);

    bool validate(const QVariant &value) const override;
    QVariant correct(const QVariant &value) const override;

    const QVariantList &options() const { return m_options; }

private:
    qsizetype indexOf(const QVariant &value) const;

    QVariantList m_options;
};
