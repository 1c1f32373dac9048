#pragma once

#include "kit/config/config_validator.h"

#include <QRegularExpression>

// "Off", "Auto", or scheme://a.b.c.d:port with scheme socks5, http or https.
class ProxyValidator : public ConfigValidator
{
public:
    static const QRegularExpression PATTERN;

    bool validate(const QVariant &value) const override;
    QVariant correct(const QVariant &value) const override;
};
