#pragma once

#include <chrono>

// The engine's periods. The defaults are the product's; tests shorten them.
struct DownloadTimings
{
    std::chrono::milliseconds reportInterval{1000}; // supervisor pass: report and progress file
    std::chrono::milliseconds retryDelay{5000};     // pause before a failed range is fetched again
    std::chrono::milliseconds timeout{30000};       // connect time, and idle time with no byte received
};
