/*
 * Reads Content-Range texts by position, checking the separators before any number is converted;
 * totalOf works on its own, so a text without a range can still give its total.
 */
#include "engine/net/content_range.h"

std::optional<quint64> ContentRange::totalOf(const QByteArray &text)
{
    bool ok = false;
    const quint64 total = text.mid(text.lastIndexOf('/') + 1).trimmed().toULongLong(&ok);
    return ok ? std::optional(total) : std::nullopt;
}

std::optional<ContentRange> ContentRange::parse(const QByteArray &text)
{
    const qsizetype dash = text.indexOf('-');
    const qsizetype slash = text.indexOf('/');
    if (!text.startsWith("bytes ") || dash <= 6 || slash <= dash + 1)
        return std::nullopt;
    bool firstOk = false;
    bool lastOk = false;
    ContentRange range;
    range.first = text.mid(6, dash - 6).trimmed().toULongLong(&firstOk);
    range.last = text.mid(dash + 1, slash - dash - 1).trimmed().toULongLong(&lastOk);
    range.total = totalOf(text);
    if (!firstOk || !lastOk || range.last < range.first || (range.total && range.last >= *range.total))
        return std::nullopt;
    return range;
}
