/*
 * Creates one RangeValidator from the bounds and shares it, so that validation and min() and max()
 * read the same limits.
 */
#include "kit/config/range_config_item.h"

RangeConfigItem::RangeConfigItem(QString group, QString key, int defaultValue, int min, int max, bool restart)
    : RangeConfigItem(std::move(group), std::move(key), defaultValue, std::make_shared<const RangeValidator>(min, max),
                      restart)
{
}

// The base copies the pointer before m_range takes it by move.
RangeConfigItem::RangeConfigItem(QString group, QString key, int defaultValue,
                                 std::shared_ptr<const RangeValidator> range, bool restart)
    : ConfigItem(std::move(group), std::move(key), defaultValue, range, restart),
      m_range(std::move(range))
{
}
