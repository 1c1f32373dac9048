/*
 * Adds typed access to the bounds, which the general validator() of ConfigItem does not offer.
 */
#pragma once

#include "kit/config/config_item.h"
#include "kit/config/range_validator.h"

// An integer item that answers its bounds, for sliders.
class RangeConfigItem : public ConfigItem
{
    Q_OBJECT

public:
    // The default is stored without a check against the bounds, so pass one that lies within them.
    RangeConfigItem(QString group, QString key, int defaultValue, int min, int max, bool restart = false);

    int min() const { return m_range->min(); }
    int max() const { return m_range->max(); }

private:
    RangeConfigItem(QString group, QString key, int defaultValue, std::shared_ptr<const RangeValidator> range,
                    bool restart);

    // The same object the base validates with.
    std::shared_ptr<const RangeValidator> m_range;
};
