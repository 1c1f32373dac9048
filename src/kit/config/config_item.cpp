/*
 * Holds one setting's value behind a mutex and runs what setValue() is given through the validator
 * before storing it. A null validator is replaced by the base one, so m_validator can be
 * dereferenced without a check.
 */
#include "kit/config/config_item.h"

ConfigItem::ConfigItem(QString group, QString key, QVariant defaultValue,
                       std::shared_ptr<const ConfigValidator> validator, bool restart)
    : m_group(std::move(group)),
      m_key(std::move(key)),
      m_default(std::move(defaultValue)),
      m_validator(validator ? std::move(validator) : std::make_shared<ConfigValidator>()),
      m_restart(restart),
      m_value(m_default)
{
}

QVariant ConfigItem::value() const
{
    QMutexLocker lock(&m_mutex);
    return m_value;
}

void ConfigItem::setDefaultValue(const QVariant &value)
{
    const QVariant before = m_default;
    m_default = value;
    if (this->value() == before)
        setValue(value);
}

bool ConfigItem::setValue(const QVariant &value)
{
    QVariant corrected = m_validator->correct(value);
    if (!corrected.isValid())
        corrected = m_default;
    {
        QMutexLocker lock(&m_mutex);
        // QVariant can call 1 and 1.0 equal, so the type is compared too and a change of type
        // counts.
        if (m_value.typeId() == corrected.typeId() && m_value == corrected)
            return false;
        m_value = corrected;
    }
    // Emitted after the lock is released: a directly connected slot that calls value() would
    // otherwise deadlock on the mutex.
    Q_EMIT valueChanged(corrected);
    return true;
}
