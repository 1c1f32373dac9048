#pragma once

#include <QtGlobal>

#include <chrono>

// When a range whose attempt failed goes again: pure rules over what the attempt brought.
class RetryPolicy
{
public:
    using Clock = std::chrono::steady_clock;

    // The longest Retry-After obeyed; a server asking for more is asked again after this.
    static constexpr std::chrono::seconds longestRetryAfter{3600};
    // The longest a refused range that waits for a free connection honours its Retry-After.
    static constexpr std::chrono::seconds longestParkedRetryAfter{300};

    // The wait a Retry-After asks of a failed range: at least the usual delay, at most
    // longestRetryAfter, whatever number the server sent.
    static Clock::duration retryAfterWait(std::chrono::seconds asked, Clock::duration usual);
    // The wait a Retry-After asks of a range parked for a free connection.
    static Clock::duration parkedWait(std::chrono::seconds asked);
    // A server refusing one connection more: an answer that says so, or a connection closed
    // (curlClosed) before the attempt brought a byte.
    static bool isRefusal(long status, quint64 attemptWritten, bool curlClosed);
    // Failed attempts in a row after this one: an attempt that brought bytes starts the count anew.
    static int failuresAfter(int failures, quint64 attemptWritten);
    // An attempt that brought bytes ended in a cut, not a refusal: the next one goes at once.
    static Clock::duration delayAfter(quint64 attemptWritten, Clock::duration usual);
    // maxTries 0 retries for ever.
    static bool exhausted(int failures, int maxTries);
};
