#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

// A download rate limit shared by every task of the process, each on its own thread.
//
// One token bucket fills at the rate; a connection may take a chunk of received data while
// the bucket holds anything, which may leave it in debt by up to that chunk, and waits while
// it is empty. Over a few seconds the bytes taken are the rate times the time, give or take a
// burst (half a second's worth, saved up only while nobody took data) and one chunk.
//
// Fairness between tasks: each task is a client that counts the bytes it has taken; a client
// is kept waiting while another waiting client is more than a chunk behind it, and a client
// that starts waiting is brought up to the least of the others first, so it cannot claim the
// time it did not want data. A task that wants less than its share (a slow server) gets all
// it wants and the others share the rest. Fairness between the connections of one task is the
// task's: it lets its waiting connections take in turn.
//
// The methods take the time as an argument so that the arithmetic can be tested without a
// clock; the engine passes Clock::now().
class RateLimiter
{
public:
    using Clock = std::chrono::steady_clock;
    using ClientId = quint64;

    // The one limiter every download task of the process shares.
    static RateLimiter &shared();

    // Bytes per second; 0 takes the limit off. Applies at once to every client.
    void setRate(quint64 bytesPerSecond, Clock::time_point now = Clock::now());
    // The fast path's only cost while there is no limit.
    quint64 rate() const { return m_rate.load(std::memory_order_relaxed); }

    ClientId join();
    void leave(ClientId client);

    // A connection of the client has `bytes` in hand. True: take them now. False: wait and
    // ask again within retryIn(); the client counts as waiting until stopWaiting().
    bool take(ClientId client, quint64 bytes, Clock::time_point now = Clock::now());
    // Whether take() would give the waiting client anything now.
    bool mayTake(ClientId client, Clock::time_point now = Clock::now());
    // The client has no connection waiting any more.
    void stopWaiting(ClientId client);
    // How long a waiting client may sleep before it asks again: until the bucket holds
    // something, but never so long that a change of the rate or a turn goes unnoticed.
    std::chrono::microseconds retryIn(Clock::time_point now = Clock::now()) const;

    // The bucket's level after `elapsed` at `rate`, from `tokens` (negative: debt), never
    // above the burst. The burst also covers a loop that wakes late on a busy machine.
    static double refilled(double tokens, quint64 rate, Clock::duration elapsed);
    static double burst(quint64 rate) { return double(rate) * 0.5; }
    // How far one client may run ahead of a waiting one.
    static constexpr double turnBytes = 65536;
    static constexpr std::chrono::microseconds longestSleep{50000};
    static constexpr std::chrono::microseconds turnSleep{2000};

private:
    struct Client
    {
        ClientId id = 0;
        double taken = 0;
        bool waiting = false;
    };

    void refill(Clock::time_point now);
    Client *find(ClientId client);
    double leastWaitingOther(ClientId client) const;

    mutable std::mutex m_mutex;
    std::atomic<quint64> m_rate{0};
    double m_tokens = 0;
    Clock::time_point m_filled;
    std::vector<Client> m_clients;
    ClientId m_nextId = 1;
};
