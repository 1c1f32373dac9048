#pragma once

#include "engine/transfer/rate_limiter.h"

#include <QList>

#include <chrono>
#include <functional>

// One download task's share of the process-wide rate limit, on the task's thread. Its
// connections take received data in turn: one that finds the limit reached pauses and queues,
// and while any connection waits, the others queue behind it instead of taking first.
class RateShare
{
public:
    using Clock = RateLimiter::Clock;
    using Key = const void *;

    explicit RateShare(RateLimiter &limiter = RateLimiter::shared());
    ~RateShare();
    Q_DISABLE_COPY_MOVE(RateShare)

    bool limited() const { return m_limiter.rate() != 0; }
    // A connection has `bytes` in hand. True: take them now. False: pause the connection; it
    // waits its turn.
    bool admit(Key connection, quint64 bytes, Clock::time_point now = Clock::now());
    // Unpauses waiting connections in turn while the limit allows (all of them once it is off).
    // `resume` unpauses one; the data it held may come back through admit() at once.
    void resumeWaiting(const std::function<void(Key)> &resume, Clock::time_point now = Clock::now());
    // A connection that is going away, paused or not.
    void forget(Key connection);
    bool hasWaiting() const { return !m_waiting.isEmpty(); }
    // How long the task's loop may sleep while connections wait.
    std::chrono::microseconds retryIn(Clock::time_point now = Clock::now()) const { return m_limiter.retryIn(now); }

private:
    RateLimiter &m_limiter;
    RateLimiter::ClientId m_id;
    QList<Key> m_waiting;  // paused, in turn order
    QList<Key> m_released; // unpaused, their next data goes before the queue
};
