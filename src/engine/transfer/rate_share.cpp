/*
 * Queues a task's paused connections in front of the shared limiter, which sees the whole task as
 * one client. resumeWaiting moves the head of the queue to m_released and unpauses it, and that
 * mark lets its next admit pass the others. Once the queue is empty the limiter is told, so the
 * task no longer holds other clients back.
 */
#include "engine/transfer/rate_share.h"

RateShare::RateShare(RateLimiter &limiter) : m_limiter(limiter), m_id(limiter.join())
{
}

RateShare::~RateShare()
{
    m_limiter.leave(m_id);
}

bool RateShare::admit(Key connection, quint64 bytes, Clock::time_point now)
{
    // The mark is good for one call only, and is used up even when the limit is off.
    const bool released = m_released.removeOne(connection);
    if (!limited())
        return true;
    if (!released && !m_waiting.isEmpty()) {
        if (!m_waiting.contains(connection))
            m_waiting.append(connection);
        return false;
    }
    if (m_limiter.take(m_id, bytes, now))
        return true;
    // A connection whose turn it was keeps the head of the queue.
    if (released)
        m_waiting.prepend(connection);
    else
        m_waiting.append(connection);
    return false;
}

void RateShare::resumeWaiting(const std::function<void(Key)> &resume, Clock::time_point now)
{
    while (!m_waiting.isEmpty() && m_limiter.mayTake(m_id, now)) {
        const Key connection = m_waiting.takeFirst();
        // Must come before resume, which may call admit at once; without the mark the connection
        // would queue behind the others.
        m_released.append(connection);
        resume(connection);
        // Back at the head: the limit stopped it again.
        if (!m_waiting.isEmpty() && m_waiting.first() == connection)
            break;
    }
    if (m_waiting.isEmpty())
        m_limiter.stopWaiting(m_id);
}

void RateShare::forget(Key connection)
{
    m_waiting.removeOne(connection);
    m_released.removeOne(connection);
    if (m_waiting.isEmpty())
        m_limiter.stopWaiting(m_id);
}
