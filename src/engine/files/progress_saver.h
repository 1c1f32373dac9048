#pragma once

#include "engine/files/progress_file.h"
#include "engine/transfer/task_error.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class DownloadFiles;

// Saves a download's progress on a thread of its own, so that the transfer never waits for
// the disk: each save syncs the data file, then writes the snapshot, which was taken before
// the sync began and so claims only bytes already on the disk. A snapshot handed in while a
// save runs replaces the one waiting; the latest is saved next. Between saves it syncs the
// data file whenever told that more was written, so that the disk keeps pace with the network
// and each sync, the last one above all, finds little left.
class ProgressSaver final
{
public:
    explicit ProgressSaver(DownloadFiles &files);
    // Lets a save that runs end and drops one that waits: the owner saves the last state
    // itself once the thread is gone.
    ~ProgressSaver();
    Q_DISABLE_COPY_MOVE(ProgressSaver)

    void submit(progress_file::Snapshot snapshot);
    // More data was written: sync it when the save or sync that runs is done.
    void wrote();
    // The first failed save or sync, if any.
    std::optional<TaskError> error() const;

private:
    void run();

    DownloadFiles &m_files;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<progress_file::Snapshot> m_pending;
    bool m_syncDue = false;
    bool m_quit = false;
    std::optional<TaskError> m_error;
    std::thread m_thread;
};
