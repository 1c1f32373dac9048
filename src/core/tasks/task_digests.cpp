/*
 * Turns the two digest texts of a task request into stored values, each judged on its own, so a
 * bad one does not cost the other.
 */
#include "core/tasks/task_digests.h"

#include "core/logging/logger.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

TaskDigests TaskDigests::fromTexts(const QString &checksum, const QString &sha256)
{
    TaskDigests digests;
    if (!checksum.isEmpty()) {
        digests.expected = ExpectedDigest::parse(checksum);
        if (!digests.expected)
            SPDLOG_WARN("Ignored the checksum \"{}\": not TYPE=HEX", checksum);
    }
    // Anything but 64 hex digits is dropped silently; either case is accepted.
    static const QRegularExpression hex(u"^[0-9a-fA-F]{64}$"_s);
    if (hex.match(sha256).hasMatch())
        digests.sha256 = QByteArray::fromHex(sha256.toLatin1());
    return digests;
}
