/*
 * Applies the stored limit once, then again at each change signal, through one lambda that turns
 * KiB/s into bytes per second.
 */
#include "core/settings/speed_limit_setting.h"

#include "core/logging/logger.h"
#include "core/settings/config.h"
#include "engine/text/readable_size.h"
#include "engine/transfer/rate_limiter.h"

#include <algorithm>

void followSpeedLimitSetting()
{
    const auto apply = [](const QVariant &kib) {
        // Widened before the multiplication, so a large limit cannot overflow int: 4194304 becomes
        // 4294967296. A negative value counts as 0, no limit.
        const quint64 rate = quint64(std::max(0, kib.toInt())) * 1024;
        if (rate == RateLimiter::shared().rate())
            return;
        RateLimiter::shared().setRate(rate);
        if (rate == 0)
            SPDLOG_INFO("Speed limit off");
        else
            SPDLOG_INFO("Speed limit {}/s for all downloads", getReadableSize(double(rate)));
    };
    apply(cfg.get(cfg.speedLimit));
    QObject::connect(&cfg.speedLimit, &ConfigItem::valueChanged, &cfg, apply);
}
