/*
 * Collects record changes while a batch is open and writes them out when the outermost batch is
 * destroyed. submit queues into the batch that openBatch points to, or writes directly through
 * TaskRecordFile when there is none. A nested batch leaves openBatch alone, so changes made during
 * its life land in the outer one.
 */
#include "core/tasks/task_record_batch.h"

namespace {
TaskRecordBatch *openBatch = nullptr;
} // namespace

TaskRecordBatch::TaskRecordBatch() : m_outer(openBatch)
{
    if (!m_outer)
        openBatch = this;
}

TaskRecordBatch::~TaskRecordBatch()
{
    if (m_outer)
        return;
    // Cleared before the writes, so a change submitted from an error handler below goes straight
    // to its file instead of into this dying batch.
    openBatch = nullptr;
    // One rewrite per file, with the changes in the order they came.
    QList<QString> paths;
    for (const Pending &pending : std::as_const(m_pending))
        if (!paths.contains(pending.path))
            paths.append(pending.path);
    for (const QString &path : std::as_const(paths)) {
        QList<RecordChange> changes;
        for (const Pending &pending : std::as_const(m_pending))
            if (pending.path == path)
                changes.append(pending.change);
        TaskRecordFile file(path);
        if (file.apply(changes))
            continue;
        for (const Pending &pending : std::as_const(m_pending))
            if (pending.path == path && pending.onError)
                pending.onError(file.error());
    }
}

void TaskRecordBatch::submit(const QString &path, const RecordChange &change, const ErrorHandler &onError)
{
    if (openBatch) {
        openBatch->m_pending.append({path, change, onError});
        return;
    }
    TaskRecordFile file(path);
    const bool written = change.from ? file.apply({change}) : !change.to || file.append(*change.to);
    if (!written && onError)
        onError(file.error());
}
