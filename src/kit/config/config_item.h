#pragma once

#include "kit/config/config_validator.h"

#include <QMutex>
#include <QObject>
#include <QVariant>

#include <memory>

// One typed setting: group, key, default and validator. The value may be read
// from any thread; only the store changes it.
class ConfigItem : public QObject
{
    Q_OBJECT

public:
    ConfigItem(QString group, QString key, QVariant defaultValue,
               std::shared_ptr<const ConfigValidator> validator = nullptr, bool restart = false);

    const QString &group() const { return m_group; }
    const QString &key() const { return m_key; }
    const QVariant &defaultValue() const { return m_default; }
    const ConfigValidator &validator() const { return *m_validator; }
    bool restart() const { return m_restart; }

    QVariant value() const;

    // A default that depends on how the program runs, set before the file is read: an item
    // still at its old default takes the new one.
    void setDefaultValue(const QVariant &value);

    // Corrects the value through the validator; an uncorrectable one becomes the default.
    // Returns true when the stored value changed.
    bool setValue(const QVariant &value);

Q_SIGNALS:
    void valueChanged(const QVariant &value);

private:
    QString m_group;
    QString m_key;
    QVariant m_default;
    std::shared_ptr<const ConfigValidator> m_validator;
    bool m_restart;

    mutable QMutex m_mutex;
    QVariant m_value;
};
