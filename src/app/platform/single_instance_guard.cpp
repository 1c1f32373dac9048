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
        if (!attachedSegmentIsStale()) {
            m_memory.detach();
            return false;
        }
        // The last detach removes the segment, so it can be created afresh.
        m_memory.detach();
    }
    // Two instances starting at the same moment: the loser sees AlreadyExists.
    return m_memory.create(1);
}

bool SingleInstanceGuard::attachedSegmentIsStale() const
{
#ifdef Q_OS_WIN
    // Windows removes the segment with its last process.
    return false;
#else
    // Qt's System V backend keys the segment by ftok(nativeKey, 'Q').
    const key_t key = ftok(QFile::encodeName(m_memory.nativeKey()).constData(), 'Q');
    if (key == -1)
        return false;
    const int id = shmget(key, 0, 0400);
    shmid_ds info{};
    if (id == -1 || shmctl(id, IPC_STAT, &info) == -1)
        return false;
    return info.shm_nattch <= 1;
#endif
}
