#include "engine/files/progress_saver.h"

#include "engine/files/download_files.h"

ProgressSaver::ProgressSaver(DownloadFiles &files) : m_files(files), m_thread([this] { run(); })
{
}

ProgressSaver::~ProgressSaver()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending.reset();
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

void ProgressSaver::wrote()
{
    {
        const std::lock_guard lock(m_mutex);
        m_syncDue = true;
    }
    m_changed.notify_all();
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
        m_changed.wait(lock, [this] { return m_pending || m_syncDue || m_quit; });
        if (m_quit)
            return;
        // A save syncs everything written anyway.
        m_syncDue = false;
        std::optional<progress_file::Snapshot> snapshot = std::move(m_pending);
        m_pending.reset();
        const bool failedBefore = m_error.has_value();
        lock.unlock();
        // After a failure nothing more is claimed: the last good copy stays. A failed sync
        // fails the download even between saves: the system reports a lost write only once.
        std::expected<void, TaskError> done;
        if (!failedBefore)
            done = snapshot ? m_files.save(*snapshot) : m_files.syncData();
        lock.lock();
        if (!done)
            m_error = done.error();
    }
}
