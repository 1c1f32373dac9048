/*
 * Matches a number with an optional unit, scales it to bytes per second and rounds to a whole
 * byte.
 */
#include "engine/text/rate_text.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

std::optional<quint64> parseRateText(const QString &text)
{
    static const QRegularExpression pattern(u"^(\\d+(?:\\.\\d+)?)([KMG]?)$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    const double scale = unit == u"K"_s ? 1024.0 : unit == u"M"_s ? 1048576.0 : unit == u"G"_s ? 1073741824.0 : 1.0;
    if (unit.isEmpty() && match.captured(1).contains(u'.'))
        return std::nullopt; // no fractions of a byte
    // "1.5M" gives 1572864; "0.3K" is 307.2 and becomes 307.
    const double bytes = std::round(match.captured(1).toDouble() * scale);
    // Beyond a tebibyte a second is a typing error, not a limit.
    if (bytes > 1099511627776.0)
        return std::nullopt;
    // The cap was checked as a double, so this cast cannot overflow; "1024G" is exactly the cap
    // and passes.
    return quint64(bytes);
}
