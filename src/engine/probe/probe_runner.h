#pragma once

#include "engine/probe/link_probe.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Every link probe of the program on one thread: their requests go out together through one
// curl multi handle, at most maxUnderWay at a time and maxPerServer to one server, so that a
// slow server holds only its own probes back. A probe that waits to ask again (a busy server's Retry-After) waits on a
// timer, not on a thread of its own.
class ProbeRunner final
{
public:
    using Id = quint64;
    using Clock = std::chrono::steady_clock;
    // Asked after a failure worth retrying (isWorthRetrying): how long to wait before asking
    // again, or none to end with it. failures counts the failed tries so far.
    using Retry = std::function<std::optional<std::chrono::milliseconds>(const LinkProbeError &error, int failures)>;
    // The outcome: the file's details, or the failure.
    using Done = std::function<void(const std::expected<LinkInfo, LinkProbeError> &outcome)>;

    struct Probe
    {
        QString url;
        HeaderList headers;
        QString fileName; // kept as it is when given, as getLinkInfo does
        std::optional<QString> proxy;
        Retry retry; // none: a failure ends the probe
        Done done;
    };

    static constexpr int maxUnderWay = 64;
    static constexpr int maxPerServer = 6;

    // The program's one runner, started on first use.
    static ProbeRunner &instance();
    ProbeRunner();
    ~ProbeRunner();
    Q_DISABLE_COPY_MOVE(ProbeRunner)

    // Starts a probe; retry and done run on the runner's thread, so they must not block.
    Id start(Probe probe);
    // Ends a probe: once this returns, neither its retry nor its done runs, or will. Harmless
    // for a probe that has ended.
    void cancel(Id id);

private:
    struct Entry;

    void run();
    void takeIncoming();
    void startRequests();
    void onAnswer(Entry &entry, CURLcode code);
    void askNext(Entry &entry);
    // A request of entry left the multi handle.
    void ended(const Entry &entry);
    void failed(Entry &entry, const LinkProbeError &error);
    // Runs call unless the probe was cancelled; false when it was.
    bool callUnlessCancelled(Id id, const std::function<void()> &call);
    void drop(Id id);

    std::mutex m_mutex;
    std::condition_variable m_callEnded;
    QList<std::pair<Id, Probe>> m_incoming; // guarded
    QSet<Id> m_live;                        // guarded: started and not yet ended
    QSet<Id> m_cancelled;                   // guarded
    Id m_calling = 0;                       // guarded: whose retry or done runs now
    Id m_lastId = 0;                        // guarded
    bool m_quit = false;                    // guarded

    // The runner's thread only.
    CURLM *m_multi = nullptr;
    std::map<Id, std::unique_ptr<Entry>> m_entries;
    std::deque<Id> m_waiting; // to send as soon as there is room
    int m_underWay = 0;
    QHash<QString, int> m_perServer; // requests under way by scheme, host and port
    std::thread::id m_threadId;      // guarded
    std::thread m_thread;
};
