#include "core/browser/offer_rate_limit.h"

#include <algorithm>

OfferRateLimit::OfferRateLimit(double burst, double perSecond) : m_burst(burst), m_perSecond(perSecond)
{
}

bool OfferRateLimit::take(quint64 client, qint64 nowMs)
{
    auto found = m_buckets.find(client);
    if (found == m_buckets.end())
        found = m_buckets.insert(client, Bucket{m_burst, nowMs});
    Bucket &bucket = *found;
    bucket.tokens = std::min(m_burst,
                             bucket.tokens + double(std::max<qint64>(0, nowMs - bucket.at)) * m_perSecond / 1000);
    bucket.at = nowMs;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}
