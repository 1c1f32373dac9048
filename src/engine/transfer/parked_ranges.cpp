/*
 * Keeps refused ranges in a list and decides by time which may be requested next. The take calls
 * share one search, which removes the range it returns, so a range refused again has to be parked
 * again. The refusal and probe times pace the extra connections, and nextChange derives the next
 * useful moment from the same state.
 */
#include "engine/transfer/parked_ranges.h"

#include <algorithm>
#include <utility>

bool ParkedRanges::park(Key range, int othersUnderWay, std::optional<Clock::time_point> notBefore,
                        Clock::time_point now)
{
    if (othersUnderWay <= 0)
        return false;
    m_cap = othersUnderWay;
    m_lastRefusal = now;
    remove(range);
    // Decided once, at parking: a range held for 20 s can go at once on an open connection, one
    // held for 45 s cannot, even when only 10 s are left.
    m_parked.append({range, notBefore, !notBefore || *notBefore <= now + turnTakingWait});
    return true;
}

std::optional<ParkedRanges::Key> ParkedRanges::takeForFreeConnection(Clock::time_point now)
{
    return take(now, false);
}

std::optional<ParkedRanges::Key> ParkedRanges::takeForOpenConnection(Clock::time_point now)
{
    return take(now, true);
}

std::optional<ParkedRanges::Key> ParkedRanges::take(Clock::time_point now, bool open)
{
    // The earliest refused range that may go wins; those still held are skipped and keep their
    // place.
    const auto ready = std::find_if(m_parked.begin(), m_parked.end(), [&](const Released &parked) {
        return !parked.notBefore || *parked.notBefore <= now || (open && parked.turnTaking);
    });
    if (ready == m_parked.end())
        return std::nullopt;
    const Key range = ready->range;
    m_parked.erase(ready);
    if (m_parked.isEmpty())
        m_kept = 0;
    return range;
}

void ParkedRanges::keepFreeConnection()
{
    if (!m_parked.isEmpty())
        ++m_kept;
}

std::optional<ParkedRanges::Key> ParkedRanges::takeForKeptConnection(Clock::time_point now)
{
    if (m_kept == 0)
        return std::nullopt;
    std::optional<Key> range = takeForFreeConnection(now);
    if (range)
        --m_kept;
    return range;
}

std::optional<ParkedRanges::Key> ParkedRanges::takeForProbe(Clock::time_point now)
{
    if ((m_lastRefusal && now < *m_lastRefusal + probeAfter) || (m_lastProbe && now < *m_lastProbe + probeAfter))
        return std::nullopt;
    // Only a range really handed out restarts the probe wait.
    std::optional<Key> range = takeForFreeConnection(now);
    if (range)
        m_lastProbe = now;
    return range;
}

QList<ParkedRanges::Released> ParkedRanges::releaseAll()
{
    // The refusal and probe times stay, so ranges parked later are still paced by them.
    m_kept = 0;
    return std::exchange(m_parked, {});
}

void ParkedRanges::remove(Key range)
{
    m_parked.removeIf([&](const Released &parked) { return parked.range == range; });
    if (m_parked.isEmpty())
        m_kept = 0;
}

bool ParkedRanges::contains(Key range) const
{
    return std::any_of(m_parked.begin(), m_parked.end(), [&](const Released &parked) { return parked.range == range; });
}

std::optional<ParkedRanges::Clock::time_point> ParkedRanges::nextChange() const
{
    if (m_parked.isEmpty())
        return std::nullopt;
    Clock::time_point probe = Clock::time_point::min();
    if (m_lastRefusal)
        probe = *m_lastRefusal + probeAfter;
    if (m_lastProbe)
        probe = std::max(probe, *m_lastProbe + probeAfter);
    Clock::time_point firstReady = Clock::time_point::max();
    for (const Released &parked : m_parked)
        firstReady = std::min(firstReady, parked.notBefore.value_or(Clock::time_point::min()));
    // Refused at 100 s, probed at 110 s, held until 125 s: the answer is 140 s, or 125 s with a
    // kept connection.
    return m_kept > 0 ? firstReady : std::max(probe, firstReady);
}
