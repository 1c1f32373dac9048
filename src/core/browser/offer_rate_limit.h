#pragma once

#include <QHash>
#include <QtGlobal>

// How many new tasks each extension client may make: a burst, then a few a second. Beyond that
// an offer is refused and the browser keeps the download, so a flood costs the program nothing.
class OfferRateLimit
{
public:
    static constexpr double defaultBurst = 8;
    static constexpr double defaultPerSecond = 4;

    explicit OfferRateLimit(double burst = defaultBurst, double perSecond = defaultPerSecond);

    // Whether client may make one more task at nowMs (a steady clock in milliseconds); takes it.
    bool take(quint64 client, qint64 nowMs);

private:
    struct Bucket
    {
        double tokens;
        qint64 at;
    };
    double m_burst;
    double m_perSecond;
    QHash<quint64, Bucket> m_buckets;
};
