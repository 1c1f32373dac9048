/*
 * Shares one byte rate between threads through a token bucket and a list of clients, all behind
 * one mutex. The bucket has no timer: its level is worked out from the time passed in when a call
 * needs it. take weighs that level and the client's count against the least count of the other
 * waiting clients; a refused client stays marked as waiting until stopWaiting, leave or the end of
 * the limit. The private helpers do not lock, so their callers must hold m_mutex.
 */
#include "engine/transfer/rate_limiter.h"

#include <algorithm>
#include <limits>

RateLimiter &RateLimiter::shared()
{
    static RateLimiter limiter;
    return limiter;
}

double RateLimiter::refilled(double tokens, quint64 rate, Clock::duration elapsed)
{
    if (elapsed <= Clock::duration::zero())
        return tokens;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // At 100000 bytes per second, a debt of 30000 becomes 20000 tokens after half a second, and
    // the burst caps the level at 50000. The outer max keeps a level already above the burst from
    // being cut here.
    return std::max(tokens, std::min(burst(rate), tokens + double(rate) * seconds));
}

void RateLimiter::refill(Clock::time_point now)
{
    // Another thread may have read its clock a little earlier than the last caller.
    if (now <= m_filled)
        return;
    m_tokens = refilled(m_tokens, m_rate.load(std::memory_order_relaxed), now - m_filled);
    m_filled = now;
}

RateLimiter::Client *RateLimiter::find(ClientId client)
{
    const auto found = std::find_if(m_clients.begin(), m_clients.end(),
                                    [&](const Client &c) { return c.id == client; });
    return found == m_clients.end() ? nullptr : &*found;
}

void RateLimiter::setRate(quint64 bytesPerSecond, Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    const quint64 old = m_rate.load(std::memory_order_relaxed);
    if (old == bytesPerSecond)
        return;
    if (old == 0) {
        // No saved-up burst from the time without a limit.
        m_tokens = 0;
        m_filled = now;
    } else {
        // The time up to now is credited at the old rate, so this has to come before the store.
        refill(now);
    }
    m_rate.store(bytesPerSecond, std::memory_order_relaxed);
    // A lower rate has a smaller burst: going from 200000 to 100000 cuts 80000 saved tokens to
    // 50000.
    m_tokens = std::min(m_tokens, burst(bytesPerSecond));
    if (bytesPerSecond == 0) {
        // Counts do not grow without a limit, so all clients start level again at 0 when one is
        // set. Their ids stay valid.
        for (Client &client : m_clients)
            client = Client{client.id};
    }
}

RateLimiter::ClientId RateLimiter::join()
{
    const std::lock_guard lock(m_mutex);
    const ClientId id = m_nextId++;
    m_clients.push_back(Client{id});
    return id;
}

void RateLimiter::leave(ClientId client)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_clients, [&](const Client &c) { return c.id == client; });
}

double RateLimiter::leastWaitingOther(ClientId client) const
{
    // Stays infinite when no other client waits, which makes the turn test in take() and mayTake()
    // pass.
    double least = std::numeric_limits<double>::infinity();
    for (const Client &other : m_clients)
        if (other.waiting && other.id != client)
            least = std::min(least, other.taken);
    return least;
}

bool RateLimiter::take(ClientId client, quint64 bytes, Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    Client *me = find(client);
    if (m_rate.load(std::memory_order_relaxed) == 0 || !me)
        return true;
    refill(now);
    const double least = leastWaitingOther(client);
    // Not wanting data earlier gives no claim now: start level with the least waiting one.
    if (!me->waiting && least != std::numeric_limits<double>::infinity())
        me->taken = std::max(me->taken, least);
    // Any level above 0 is enough, however large bytes is. If the least waiting client has taken
    // 100000, this one may go on at 165536 but must wait at 165537.
    if (m_tokens <= 0 || least + turnBytes < me->taken) {
        me->waiting = true;
        return false;
    }
    m_tokens -= double(bytes);
    me->taken += double(bytes);
    return true;
}

bool RateLimiter::mayTake(ClientId client, Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    const Client *me = find(client);
    if (m_rate.load(std::memory_order_relaxed) == 0 || !me)
        return true;
    refill(now);
    return m_tokens > 0 && leastWaitingOther(client) + turnBytes >= me->taken;
}

void RateLimiter::stopWaiting(ClientId client)
{
    const std::lock_guard lock(m_mutex);
    if (Client *me = find(client))
        me->waiting = false;
}

std::chrono::microseconds RateLimiter::retryIn(Clock::time_point now) const
{
    const std::lock_guard lock(m_mutex);
    const quint64 rate = m_rate.load(std::memory_order_relaxed);
    if (rate == 0)
        return std::chrono::microseconds::zero();
    const double tokens = refilled(m_tokens, rate, now - m_filled);
    if (tokens > 0)
        return turnSleep; // someone else's turn
    // At 100000 bytes per second a debt of 2000 takes 20000 microseconds; the extra one makes up
    // for the fraction cut off, so the level is above 0 on waking.
    const auto untilFilled = std::chrono::microseconds(qint64(-tokens * 1e6 / double(rate)) + 1);
    return std::clamp(untilFilled, turnSleep, longestSleep);
}
