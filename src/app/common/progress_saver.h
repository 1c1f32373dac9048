#pragma once

#include "app/common/progress_file.h"
#include "app/common/task_error.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class DownloadFiles;

// Saves a download's progress on a thread of its own, so that the transfer never waits for
// the disk: each save syncs the data file, then writes the snapshot, which was taken before
// the sync began and so claims only bytes already on the disk. A snapshot handed in while a
// save runs replaces the one waiting; the latest is saved next.
class ProgressSaver final
{
public:
    explicit ProgressSaver(DownloadFiles &files);
    // Saves what is waiting, then ends the thread.
    ~ProgressSaver();
    Q_DISABLE_COPY_MOVE(ProgressSaver)

    void submit(progress_file::Snapshot snapshot);
    // Waits until nothing waits or runs; the files are the caller's again after it.
    void drain();
    // The first failed save, if any.
    std::optional<TaskError> error() const;

private:
    void run();

    DownloadFiles &m_files;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<progress_file::Snapshot> m_pending;
    bool m_saving = false;
    bool m_quit = false;
    std::optional<TaskError> m_error;
    std::thread m_thread;
};
