/*
 * Admits keys up to a limit and keeps the rest waiting in order of arrival. An admitted key holds
 * its place until finish() is called with it. That call, or a new limit, starts the next ones.
 */
#include "core/tasks/download_queue.h"

#include <algorithm>

DownloadQueue::DownloadQueue(QObject *parent) : QObject(parent)
{
}

void DownloadQueue::setLimit(int limit)
{
    // Lowering the limit stops nothing: with 5 downloading and a limit of 3, the next start comes
    // once 2 are left.
    m_limit = std::max(limit, 0);
    startNext();
}

bool DownloadQueue::hasRoom() const
{
    return !m_closed && (m_limit == 0 || m_downloading.size() < m_limit);
}

bool DownloadQueue::request(const void *key, Start start)
{
    // A repeated key keeps its place or its turn, and the new callback is dropped.
    if (m_downloading.contains(key) || isWaiting(key))
        return m_downloading.contains(key);
    if (hasRoom() && m_waiting.isEmpty()) {
        // Inserted before start(), which may finish the key at once.
        m_downloading.insert(key);
        start();
        return true;
    }
    m_waiting.append({key, std::move(start)});
    return false;
}

void DownloadQueue::finish(const void *key)
{
    m_waiting.removeIf([key](const auto &entry) { return entry.first == key; });
    if (m_downloading.remove(key))
        startNext();
}

bool DownloadQueue::isWaiting(const void *key) const
{
    return std::any_of(m_waiting.cbegin(), m_waiting.cend(), [key](const auto &entry) { return entry.first == key; });
}

void DownloadQueue::close()
{
    // Downloading keys stay until finish(), which then starts nothing more.
    m_closed = true;
    m_waiting.clear();
}

void DownloadQueue::startNext()
{
    // A start may finish its task at once and so come back here; the state is whole before each call.
    while (hasRoom() && !m_waiting.isEmpty()) {
        auto [key, start] = m_waiting.takeFirst();
        m_downloading.insert(key);
        start();
    }
}
