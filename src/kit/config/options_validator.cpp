/*
 * Searches the fixed list once per call and answers from the index: validate() asks whether there
 * is one, correct() returns the option found there. Nothing is moved to a nearby option, so 3
 * against 1, 2 and 4 is uncorrectable.
 */
#include "kit/config/options_validator.h"

namespace {
// Bool is not among these types, so true does not match the option 1.
bool isNumber(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
           || type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float;
}
} // namespace

OptionsValidator::OptionsValidator(QVariantList options) : m_options(std::move(options))
{
}

qsizetype OptionsValidator::indexOf(const QVariant &value) const
{
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const QVariant &option = m_options.at(i);
        // A number from JSON may have another numeric type than the option, so both are compared
        // as double.
        if (isNumber(option) && isNumber(value)) {
            if (option.toDouble() == value.toDouble())
                return i;
        } else if (option.typeId() == value.typeId() && option == value) {
            return i;
        }
    }
    return -1;
}

bool OptionsValidator::validate(const QVariant &value) const
{
    return indexOf(value) >= 0;
}

QVariant OptionsValidator::correct(const QVariant &value) const
{
    // Give back the option itself, so a stored 1.0 reads as the option 1.
    const qsizetype index = indexOf(value);
    return index >= 0 ? m_options.at(index) : QVariant();
}
