#pragma once

#include <QSharedMemory>

// Only one instance per user: a 1-byte shared-memory segment with the key
// "Orbalin", held until the process ends. A segment left behind by a crashed
// instance (kept by Linux and macOS) is recognised and taken over.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString &key);

    // True when this process now holds the segment; false when another live
    // instance holds it.
    bool acquire();

private:
    // No process but us is attached to the segment we just attached to.
    bool attachedSegmentIsStale() const;

    QSharedMemory m_memory;
};
