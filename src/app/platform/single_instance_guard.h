#pragma once

#include <QSharedMemory>

// Only one instance per user: a 1-byte shared-memory segment with the key
// "Orbalin", held until the process ends. A segment left behind by a crashed
// instance (kept by Linux and macOS) is recognised and taken over, also when
// its key file has gone from the temporary folder since.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString &key);

    // True when this process now holds the segment; false when another live
    // instance holds it.
    bool acquire();

private:
    // How many processes are attached to the segment under our key; -1 when there is none.
    int attachedProcesses() const;
    // Removes the segment under our key when no process is attached to it.
    bool removeOrphanedSegment() const;

    QSharedMemory m_memory;
};
