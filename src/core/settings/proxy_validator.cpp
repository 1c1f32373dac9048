/*
 * Accepts the exact words Auto and Off, case included, or an address that the pattern matches
 * whole; any other value is corrected to Auto.
 */
#include "core/settings/proxy_validator.h"

using namespace Qt::StringLiterals;

namespace {
// 0 to 255, with leading zeros allowed up to three digits: 007 matches, 256 does not.
constexpr auto octet = "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)";
// Up to four digits match whatever they are, 0 included; five-digit ports run from 10000 to 65535.
constexpr auto port = "([0-9]{1,4}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])";
} // namespace

// Anchored at both ends: no trailing "/" or line end may follow the port.
const QRegularExpression ProxyValidator::PATTERN(
    QRegularExpression::anchoredPattern(u"(socks5|http|https)://"_s + QLatin1StringView(octet) + u"(\\."_s
                                        + QLatin1StringView(octet) + u"){3}:"_s + QLatin1StringView(port)));

bool ProxyValidator::validate(const QVariant &value) const
{
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    return text == u"Auto"_s || text == u"Off"_s || PATTERN.match(text).hasMatch();
}

QVariant ProxyValidator::correct(const QVariant &value) const
{
    return validate(value) ? value : QVariant(u"Auto"_s);
}
