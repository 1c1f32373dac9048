/*
 * Runs many link probes on one thread through a curl multi handle. start and cancel only leave ids
 * and probes in the guarded members and wake the thread; the thread's loop takes them in, sends
 * what the limits allow, handles finished transfers and sleeps until the next event. An entry goes
 * from m_waiting to a request under way, then to a second request, a timed retry or its end.
 * Entries, waiting list and counters belong to the thread and need no lock, while the callbacks
 * run outside the lock.
 */
#include "engine/probe/probe_runner.h"

#include "engine/net/curl_profile.h"
#include "engine/probe/link_probe_request.h"
#include "engine/text/log_format.h"

using namespace Qt::StringLiterals;

#include <QUrl>

#include <algorithm>

// An entry with no steps, request or retryAt that is not in m_waiting has ended, and run drops it.
// Whatever should keep a probe alive must therefore leave one of these set.
struct ProbeRunner::Entry
{
    Id id = 0;
    QString server; // scheme, host and port of the link
    Probe probe;
    std::unique_ptr<LinkProbe> steps;
    std::unique_ptr<LinkProbeRequest> request; // in the multi handle while set
    int failures = 0;
    std::optional<Clock::time_point> retryAt;
};

ProbeRunner &ProbeRunner::instance()
{
    static ProbeRunner runner;
    return runner;
}

ProbeRunner::ProbeRunner()
{
    ensureCurlInitialised();
    m_multi = curl_multi_init();
    // The new thread needs this lock before it can run a callback, so a cancel from there finds
    // m_threadId already set.
    const std::lock_guard lock(m_mutex);
    m_thread = std::thread([this] { run(); });
    m_threadId = m_thread.get_id();
}

ProbeRunner::~ProbeRunner()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    curl_multi_wakeup(m_multi);
    m_thread.join();
    // The thread has been joined, so its members may be touched here. Handles must leave the multi
    // handle before their requests are destroyed; the done of these probes is not called.
    for (auto &[id, entry] : m_entries)
        if (entry->request)
            curl_multi_remove_handle(m_multi, entry->request->handle());
    m_entries.clear();
    curl_multi_cleanup(m_multi);
}

ProbeRunner::Id ProbeRunner::start(Probe probe)
{
    Id id;
    {
        const std::lock_guard lock(m_mutex);
        // Ids begin at 1, which leaves 0 in m_calling to mean that no callback runs.
        id = ++m_lastId;
        m_live.insert(id);
        m_incoming.append({id, std::move(probe)});
    }
    // Wakes the thread from its poll; curl allows this call from another thread. The probe's done
    // may run even before start has returned the id.
    curl_multi_wakeup(m_multi);
    return id;
}

void ProbeRunner::cancel(Id id)
{
    std::unique_lock lock(m_mutex);
    if (!m_live.contains(id))
        return;
    // Marked before the wait, under the same lock, so no further callback of this probe can begin.
    m_cancelled.insert(id);
    // A retry or done under way ends first; one that cancels its own probe need not wait.
    if (std::this_thread::get_id() != m_threadId)
        m_callEnded.wait(lock, [&] { return m_calling != id; });
    lock.unlock();
    curl_multi_wakeup(m_multi);
}

// The check and the setting of m_calling share one lock, so cancel either prevents the call or
// sees it and waits. The call itself runs unlocked, since a callback may use start or cancel,
// which take the mutex.
bool ProbeRunner::callUnlessCancelled(Id id, const std::function<void()> &call)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_cancelled.contains(id))
            return false;
        m_calling = id;
    }
    call();
    {
        const std::lock_guard lock(m_mutex);
        m_calling = 0;
    }
    m_callEnded.notify_all();
    return true;
}

// Ends a probe for good, whether finished or cancelled, on the runner's thread. A request still
// under way leaves the multi handle and gives its place back before the erase destroys it.
void ProbeRunner::drop(Id id)
{
    const auto found = m_entries.find(id);
    if (found != m_entries.end()) {
        if (found->second->request) {
            curl_multi_remove_handle(m_multi, found->second->request->handle());
            ended(*found->second);
        }
        m_entries.erase(found);
    }
    std::erase(m_waiting, id);
    const std::lock_guard lock(m_mutex);
    m_live.remove(id);
    m_cancelled.remove(id);
}

void ProbeRunner::ended(const Entry &entry)
{
    --m_underWay;
    // Servers with nothing under way are removed, so the hash does not grow with each server met.
    if (--m_perServer[entry.server] <= 0)
        m_perServer.remove(entry.server);
}

void ProbeRunner::run()
{
    for (;;) {
        takeIncoming();
        {
            const std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
        }
        const Clock::time_point now = Clock::now();
        for (auto &[id, entry] : m_entries) {
            if (entry->retryAt && *entry->retryAt <= now) {
                entry->retryAt.reset();
                // A due retry queues behind the probes already waiting.
                m_waiting.push_back(id);
            }
        }
        startRequests();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        while (CURLMsg *message = [&] {
            int queued = 0;
            return curl_multi_info_read(m_multi, &queued);
        }()) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // Copied first, because the message is no longer valid once its handle is removed.
            const CURLcode code = message->data.result;
            for (auto &[id, entry] : m_entries) {
                if (entry->request && entry->request->handle() == message->easy_handle) {
                    curl_multi_remove_handle(m_multi, message->easy_handle);
                    ended(*entry);
                    // The handle is out of the multi handle by now, as onAnswer destroys the
                    // request. onAnswer neither adds nor erases entries, so the loop over them
                    // stays valid.
                    onAnswer(*entry, code);
                    break;
                }
            }
        }
        // Probes that ended are dropped here, where no iteration runs over them.
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const Id id = it->first;
            // Moved on before drop erases the element; the map's other iterators stay valid.
            ++it;
            const Entry &entry = *m_entries.at(id);
            if (!entry.request && !entry.retryAt && !entry.steps
                && std::find(m_waiting.begin(), m_waiting.end(), id) == m_waiting.end())
                drop(id);
        }

        std::optional<Clock::time_point> wake;
        for (const auto &[id, entry] : m_entries)
            if (entry->retryAt)
                wake = std::min(wake.value_or(*entry->retryAt), *entry->retryAt);
        int waitMs = 1000;
        // The cast rounds down, so 1 is added: with 250.7 ms left it waits 251, and with 0.4 ms
        // left it waits 1 instead of spinning on 0. A retry already due gives 0 or 1.
        if (wake)
            waitMs = int(std::clamp<qint64>(
                std::chrono::duration_cast<std::chrono::milliseconds>(*wake - Clock::now()).count() + 1, 0, 1000));
        curl_multi_poll(m_multi, nullptr, 0, waitMs, nullptr);
    }
}

void ProbeRunner::takeIncoming()
{
    QList<std::pair<Id, Probe>> incoming;
    QSet<Id> cancelled;
    {
        const std::lock_guard lock(m_mutex);
        // Both are taken under one lock, so a probe started and cancelled since the last round is
        // entered and dropped below without sending a request.
        incoming.swap(m_incoming);
        cancelled = m_cancelled;
    }
    for (auto &[id, probe] : incoming) {
        auto entry = std::make_unique<Entry>();
        entry->id = id;
        const QUrl url(probe.url);
        entry->server = url.scheme() + u"://"_s + url.host() + u':' + QString::number(url.port(-1));
        entry->probe = std::move(probe);
        m_entries.emplace(id, std::move(entry));
        m_waiting.push_back(id);
    }
    for (const Id id : cancelled)
        drop(id);
}

void ProbeRunner::startRequests()
{
    // In the order they came, skipping those whose server has its share under way.
    for (auto it = m_waiting.begin(); it != m_waiting.end() && m_underWay < maxUnderWay;) {
        const auto found = m_entries.find(*it);
        if (found == m_entries.end()) {
            it = m_waiting.erase(it);
            continue;
        }
        // With six requests to one server under way, its seventh keeps its place while a probe
        // behind it for another server may go.
        if (m_perServer.value(found->second->server) >= maxPerServer) {
            ++it;
            continue;
        }
        it = m_waiting.erase(it);
        askNext(*found->second);
    }
}

void ProbeRunner::askNext(Entry &entry)
{
    const Probe &probe = entry.probe;
    // Steps exist already when this is the second request of a try; a new try begins with fresh
    // ones.
    if (!entry.steps)
        entry.steps = std::make_unique<LinkProbe>(probe.url, probe.headers, probe.fileName, probe.proxy);
    std::expected<std::unique_ptr<LinkProbeRequest>, LinkProbeError> request = entry.steps->nextRequest();
    if (!request) {
        failed(entry, request.error());
        return;
    }
    entry.request = std::move(*request);
    curl_multi_add_handle(m_multi, entry.request->handle());
    ++m_underWay;
    ++m_perServer[entry.server];
}

void ProbeRunner::onAnswer(Entry &entry, CURLcode code)
{
    // Taken out of the entry so that askNext can put the second request there; this one is
    // destroyed on return.
    const std::unique_ptr<LinkProbeRequest> request = std::move(entry.request);
    std::expected<LinkProbeAnswer, LinkProbeError> answer = request->finish(code);
    if (!answer) {
        failed(entry, answer.error());
        return;
    }
    if (const std::expected<void, LinkProbeError> step = entry.steps->answered(std::move(*answer)); !step) {
        failed(entry, step.error());
        return;
    }
    if (!entry.steps->isDone()) {
        // Its second request goes at once: it holds the place the first one had.
        askNext(entry);
        return;
    }
    const std::expected<LinkInfo, LinkProbeError> info = entry.steps->info();
    if (!info) {
        failed(entry, info.error());
        return;
    }
    // Without steps the entry counts as ended, and run drops it after the message loop.
    entry.steps.reset();
    callUnlessCancelled(entry.id, [&] { entry.probe.done(info); });
}

void ProbeRunner::failed(Entry &entry, const LinkProbeError &error)
{
    // A retry therefore begins again with HEAD, while failures keeps counting: the first failure
    // passes 1.
    entry.steps.reset();
    ++entry.failures;
    if (error.isWorthRetrying() && entry.probe.retry) {
        std::optional<std::chrono::milliseconds> wait;
        // If the probe was cancelled, wait stays empty and the done below is skipped as well.
        callUnlessCancelled(entry.id, [&] { wait = entry.probe.retry(error, entry.failures); });
        if (wait) {
            entry.retryAt = Clock::now() + *wait;
            return;
        }
    }
    callUnlessCancelled(entry.id, [&] { entry.probe.done(std::unexpected(error)); });
}
