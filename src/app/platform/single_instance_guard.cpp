#include "app/platform/single_instance_guard.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

SingleInstanceGuard::SingleInstanceGuard(const QString &key) : m_memory(key) {}

bool SingleInstanceGuard::acquire()
{
    if (m_memory.attach()) {
        if (attachedProcesses() > 1) {
            m_memory.detach();
            return false;
        }
        // The last detach removes the segment, so it can be created afresh.
        m_memory.detach();
    }
    // Two instances starting at the same moment: the loser sees AlreadyExists.
    if (m_memory.create(1))
        return true;
    // The key file went (a temporary-folder cleaner, a new folder whose file got
    // the old inode) while the crashed instance's segment stayed under its key.
    return m_memory.error() == QSharedMemory::AlreadyExists && removeOrphanedSegment() && m_memory.create(1);
}

#ifdef Q_OS_WIN
// Windows removes the segment with its last process.
int SingleInstanceGuard::attachedProcesses() const
{
    return -1;
}

bool SingleInstanceGuard::removeOrphanedSegment() const
{
    return false;
}
#else
namespace {

// Qt's System V backend keys the segment by ftok(nativeKey, 'Q').
int segmentId(const QString &nativeKey)
{
    const key_t key = ftok(QFile::encodeName(nativeKey).constData(), 'Q');
    return key == -1 ? -1 : shmget(key, 0, 0400);
}

} // namespace

int SingleInstanceGuard::attachedProcesses() const
{
    const int id = segmentId(m_memory.nativeKey());
    shmid_ds info{};
    if (id == -1 || shmctl(id, IPC_STAT, &info) == -1)
        return -1;
    return int(info.shm_nattch);
}

bool SingleInstanceGuard::removeOrphanedSegment() const
{
    const int id = segmentId(m_memory.nativeKey());
    shmid_ds info{};
    if (id == -1 || shmctl(id, IPC_STAT, &info) == -1 || info.shm_nattch != 0)
        return false;
    return shmctl(id, IPC_RMID, nullptr) == 0;
}
#endif
