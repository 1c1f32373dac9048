/*
 * Turns what an attempt brought into a wait or a yes or no; it keeps no state, so callers hold the
 * failure count.
 */
#include "engine/transfer/retry_policy.h"

#include <algorithm>

RetryPolicy::Clock::duration RetryPolicy::retryAfterWait(std::chrono::seconds asked, Clock::duration usual)
{
    // Bounded in seconds first: a huge number of seconds overflows the clock's ticks.
    const auto wait = std::chrono::duration_cast<Clock::duration>(
        std::clamp(asked, std::chrono::seconds(0), longestRetryAfter));
    // The lower bound is capped too, because std::clamp needs it no higher than the upper one.
    // With a usual delay of 5 s, 2 asked gives 5 and 7200 gives 3600.
    return std::clamp(wait, std::min(usual, Clock::duration(longestRetryAfter)), Clock::duration(longestRetryAfter));
}

RetryPolicy::Clock::duration RetryPolicy::parkedWait(std::chrono::seconds asked)
{
    return std::chrono::duration_cast<Clock::duration>(
        std::clamp(asked, std::chrono::seconds(0), longestParkedRetryAfter));
}

bool RetryPolicy::isRefusal(long status, quint64 attemptWritten, bool curlClosed)
{
    return status == 503 || status == 429 || (status == 0 && attemptWritten == 0 && curlClosed);
}

int RetryPolicy::failuresAfter(int failures, quint64 attemptWritten)
{
    // The attempt just ended still counts as a failure, hence 1 and not 0: with maxTries 1 it is
    // already exhausted.
    return attemptWritten > 0 ? 1 : failures + 1;
}

RetryPolicy::Clock::duration RetryPolicy::delayAfter(quint64 attemptWritten, Clock::duration usual)
{
    return attemptWritten > 0 ? Clock::duration::zero() : usual;
}

bool RetryPolicy::exhausted(int failures, int maxTries)
{
    return maxTries > 0 && failures >= maxTries;
}
