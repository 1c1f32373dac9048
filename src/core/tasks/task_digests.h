#pragma once

#include "engine/files/expected_digest.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a task knows of its file's digests.
struct TaskDigests
{
    // The digest the complete file must have, as the site publishes it.
    std::optional<ExpectedDigest> expected;
    // The finished file's SHA-256, computed while it downloaded; empty while unknown.
    QByteArray sha256;

    // From a task request's texts ("sha-256=HEX", and 64 hex digits); a text that does not
    // read as such is left out.
    static TaskDigests fromTexts(const QString &checksum, const QString &sha256);
    friend bool operator==(const TaskDigests &, const TaskDigests &) = default;
};
