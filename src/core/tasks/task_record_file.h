#pragma once

#include "core/tasks/task_record.h"

#include <QList>
#include <QString>

#include <optional>

// One change of the file: every line equal to from becomes to. Without from, to is
// appended; without to, the lines go.
struct RecordChange
{
    std::optional<TaskRecord> from;
    std::optional<TaskRecord> to;
};

// The task record file: one literal record per line, UTF-8, platform line ends
// (either is read). Rewrites and removals replace the file atomically. GUI thread only.
class TaskRecordFile
{
public:
    explicit TaskRecordFile(QString path);

    const QString &path() const { return m_path; }

    // Appends the record's line; false with error() when the file cannot be written.
    bool append(const TaskRecord &record);

    // Every line equal to the record's gets the new status; other lines stay as they are.
    bool rewriteStatus(const TaskRecord &record, const QString &newStatus);

    // Removes every line equal to the record's.
    bool remove(const TaskRecord &record);

    // Applies the changes in order and writes the result once.
    bool apply(const QList<RecordChange> &changes);

    // All records in file order; creates the file empty when missing. Lines that
    // are not records are skipped and logged with their number.
    QList<TaskRecord> readAll();

    QString error() const { return m_error; }

private:
    bool fail(const QString &what, const QString &reason);

    QString m_path;
    QString m_error;
};
