#pragma once

#include <QString>

#include <optional>

// One line of the task record file, in literal form:
// {'url': '…', 'fileName': '…', 'filePath': '…', 'blockNum': 32, 'status': 'working'}
// The text is fully determined by the values, so it doubles as the record's identity.
struct TaskRecord
{
    QString url;
    QString fileName;
    QString filePath;
    int blockNum = 0;
    QString status;

    // The line without its line end.
    QString toLine() const;

    // Parses one line (line end allowed); nullopt when it is not a record.
    static std::optional<TaskRecord> fromLine(QStringView line);

    // A text as a quoted literal: single quotes unless it holds a single quote and
    // no double quote; backslash escapes for quotes, tab, line feed, carriage
    // return and every non-printable character.
    static QString quote(QStringView text);

    friend bool operator==(const TaskRecord &, const TaskRecord &) = default;
};
