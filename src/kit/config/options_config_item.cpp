/*
 * Builds one OptionsValidator and shares it: the base class validates through it, while m_options
 * keeps its concrete type so that options() can read the list.
 */
#include "kit/config/options_config_item.h"

OptionsConfigItem::OptionsConfigItem(QString group, QString key, QVariant defaultValue, QVariantList options,
                                     bool restart)
    : OptionsConfigItem(std::move(group), std::move(key), std::move(defaultValue),
                        std::make_shared<const OptionsValidator>(std::move(options)), restart)
{
}

// The base gets a copy of the pointer and only the member moves it. Bases are initialised first,
// so a move there would leave m_options null.
OptionsConfigItem::OptionsConfigItem(QString group, QString key, QVariant defaultValue,
                                     std::shared_ptr<const OptionsValidator> options, bool restart)
    : ConfigItem(std::move(group), std::move(key), std::move(defaultValue), options, restart),
      m_options(std::move(options))
{
}
