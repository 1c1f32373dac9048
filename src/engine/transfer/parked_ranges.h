#pragma once

#include <QList>

#include <chrono>
#include <optional>

// Ranges a server refused (503, 429, or a connection closed before the first byte) while it
// served other requests of the same task: the server caps the connections of a client, and
// asking again every few seconds only collects more refusals. A parked range waits here until
// a connection of the task frees up; now and then one is tried on one more connection, in
// case the cap was lifted. A refusal that names a time (Retry-After) holds its range until
// then. The transfer's range plan does not change: parking only decides when a range's next
// request goes out.
//
// Times are arguments so that the rules can be tested without a clock.
class ParkedRanges
{
public:
    using Clock = std::chrono::steady_clock;
    using Key = const void *;

    // How long the server must have refused nothing before one more connection is tried.
    static constexpr std::chrono::seconds probeAfter{30};
    // A Retry-After up to this long is a capped server's turn-taking: a connection it already
    // admitted, free and kept open, carries the range at once, as one more request on it is no
    // new connection to refuse. A longer one asks the client to stay away: it holds its range.
    static constexpr std::chrono::seconds turnTakingWait{30};

    // A range's request was refused while `othersUnderWay` other requests of the task were
    // sent or receiving. True: the range waits here. False: nothing else of the task is under
    // way, so this is no cap but a server that refuses everything: retry as after any failure.
    bool park(Key range, int othersUnderWay, std::optional<Clock::time_point> notBefore, Clock::time_point now);
    // A connection of the task has freed up: the range to send on it, if one may go now.
    std::optional<Key> takeForFreeConnection(Clock::time_point now);
    // A connection the server admitted has freed up and stays open for the next request: the
    // range to send on it, if one may go now or waits only for its turn.
    std::optional<Key> takeForOpenConnection(Clock::time_point now);
    // A connection freed up while no parked range may go yet (their Retry-After has not
    // passed): it is kept for the first one that may.
    void keepFreeConnection();
    // A range for a kept connection, if one may go now.
    std::optional<Key> takeForKeptConnection(Clock::time_point now);
    int keptConnections() const { return m_kept; }
    // A range to try on one more connection: when the server has refused nothing for
    // probeAfter, and no probe was sent for as long.
    std::optional<Key> takeForProbe(Clock::time_point now);

    struct Released
    {
        Key range;
        std::optional<Clock::time_point> notBefore;
        bool turnTaking = true; // no Retry-After, or one of at most turnTakingWait
    };
    // Nothing of the task is under way any more: every parked range goes back to ordinary
    // retries, keeping its Retry-After.
    QList<Released> releaseAll();
    void remove(Key range);

    bool contains(Key range) const;
    bool isEmpty() const { return m_parked.isEmpty(); }
    qsizetype size() const { return m_parked.size(); }
    // Requests that were under way when the server last refused: the cap it showed.
    int cap() const { return m_cap; }
    // When takeForProbe, or with a kept connection takeForKeptConnection, may give a range;
    // none while nothing is parked.
    std::optional<Clock::time_point> nextChange() const;

private:
    std::optional<Key> take(Clock::time_point now, bool open);

    QList<Released> m_parked; // in the order they were refused
    int m_cap = 0;
    int m_kept = 0; // connections freed up for parked ranges
    std::optional<Clock::time_point> m_lastRefusal;
    std::optional<Clock::time_point> m_lastProbe;
};
