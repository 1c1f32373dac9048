#pragma once

#include "core/tasks/task_record_file.h"

#include <QList>
#include <QString>

#include <functional>

// Record changes that belong to one user action over many tasks (pause all, start all,
// delete all): while a batch lives, the changes submitted are collected, and when the
// outermost batch ends each file is rewritten once. Without a batch a change is written
// at once. GUI thread only, like the record file.
class TaskRecordBatch
{
public:
    TaskRecordBatch();
    ~TaskRecordBatch();
    Q_DISABLE_COPY_MOVE(TaskRecordBatch)

    using ErrorHandler = std::function<void(const QString &error)>;
    // onError gets the file's error text if the change cannot be written.
    static void submit(const QString &path, const RecordChange &change, const ErrorHandler &onError);

private:
    struct Pending
    {
        QString path;
        RecordChange change;
        ErrorHandler onError;
    };

    TaskRecordBatch *m_outer;
    QList<Pending> m_pending;
};
