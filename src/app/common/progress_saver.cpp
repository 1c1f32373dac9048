/*
 * Hands snapshots from submit() to a worker thread through the single slot m_pending. One mutex
 * guards the slot, the flags and the error, and one condition variable wakes both the worker and
 * drain().
 */
#include "app/common/progress_saver.h"

#include "app/common/download_files.h"

ProgressSaver::ProgressSaver(DownloadFiles &files) : m_files(files), m_thread([this] { run(); })
{
}

ProgressSaver::~ProgressSaver()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ProgressSaver::submit(progress_file::Snapshot snapshot)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending = std::move(snapshot);
    }
    m_changed.notify_all();
}

void ProgressSaver::drain()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_saving; });
}

std::optional<TaskError> ProgressSaver::error() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

void ProgressSaver::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_pending || m_quit; });
        // Quit counts only once the slot is empty, so a snapshot submitted before destruction is
        // still handled.
        if (!m_pending)
            return;
        const progress_file::Snapshot snapshot = std::move(*m_pending);
        m_pending.reset();
        // Set under the same lock that empties the slot; otherwise drain() could return just
        // before the save starts.
        m_saving = true;
        const bool failedBefore = m_error.has_value();
        // Unlocked while saving, so submit() need not wait for the disk.
        lock.unlock();
        TaskError error;
        // After a failure nothing more is claimed: the last good copy stays.
        const bool saved = failedBefore || m_files.save(snapshot, &error);
        lock.lock();
        if (!saved)
            m_error = error;
        m_saving = false;
        m_changed.notify_all();
    }
}
