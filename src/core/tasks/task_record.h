#pragma once

#include "engine/files/expected_digest.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One line of the task record file, in literal form:
// {'url': '…', 'fileName': '…', 'filePath': '…', 'blockNum': 32, 'status': 'working'}
// then, only when the task has them, 'checksum': 'sha-256=…' (the digest the file must have)
// and 'sha256': '…' (the finished file's SHA-256, lower-case hex). A record without them is
// the five-key line older builds wrote and read.
// The text is fully determined by the values, so it doubles as the record's identity.
struct TaskRecord
{
    QString url;
    QString fileName;
    QString filePath;
    int blockNum = 0;
    QString status;
    std::optional<ExpectedDigest> checksum;
    QByteArray sha256; // raw bytes; empty while unknown

    // The line without its line end.
    QString toLine() const;

    // Parses one line (line end allowed); nullopt when it is not a record.
    static std::optional<TaskRecord> fromLine(QStringView line);

    // A text as a quoted literal: single quotes unless it holds a single quote and
    // no double quote; backslash escapes for quotes, tab, line feed, carriage
    // return and every non-printable character.
    static QString quote(QStringView text);
    // "sha-256=HEX": the form of the checksum key, the one the command line takes.
    static QString checksumText(const ExpectedDigest &digest);

    friend bool operator==(const TaskRecord &, const TaskRecord &) = default;
};
