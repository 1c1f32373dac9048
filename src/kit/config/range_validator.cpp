/*
 * Accepts whole numbers within the bounds and repairs other finite numbers; texts and booleans are
 * refused by both methods.
 */
#include "kit/config/range_validator.h"

#include <cmath>

namespace {
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
} // namespace

RangeValidator::RangeValidator(int min, int max) : m_min(min), m_max(max)
{
}

bool RangeValidator::validate(const QVariant &value) const
{
    if (!isNumber(value))
        return false;
    const double number = value.toDouble();
    // NaN fails the first comparison, and infinity fails one of the bounds.
    return number == std::floor(number) && number >= m_min && number <= m_max;
}

QVariant RangeValidator::correct(const QVariant &value) const
{
    if (!isNumber(value) || !std::isfinite(value.toDouble()))
        return {};
    // With bounds 0 and 10, 7.6 becomes 8 and 12.4 becomes 10. Clamping before the cast keeps the
    // result within int.
    const double clamped = std::clamp(std::round(value.toDouble()), double(m_min), double(m_max));
    return QVariant(int(clamped));
}
