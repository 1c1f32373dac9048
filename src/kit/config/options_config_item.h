#pragma once

#include "kit/config/config_item.h"
#include "kit/config/options_validator.h"

// An item that takes one of a fixed list of values and answers the list in order, for drop-downs.
class OptionsConfigItem : public ConfigItem
{
    Q_OBJECT

public:
    OptionsConfigItem(QString group, QString key, QVariant defaultValue, QVariantList options, bool restart = false);

    const QVariantList &options() const { return m_options->options(); }

private:
    OptionsConfigItem(QString group, QString key, QVariant defaultValue,
                      std::shared_ptr<const OptionsValidator> options, bool restart);

    std::shared_ptr<const OptionsValidator> m_options;
};
