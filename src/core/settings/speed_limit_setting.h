#pragma once

// The speed limit setting (KiB/s, 0 = none) drives the process-wide rate limiter: now, and at
// every change, so running downloads follow it at once. GUI thread, after the configuration
// has been loaded.
void followSpeedLimitSetting();
