#pragma once

#include "engine/files/progress_file.h"
#include "test_helpers.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <optional>

// The record that io_record_preload writes of a program's writes, reads and syncs, read back.
struct IoEvent
{
    enum Kind { Write, Read, Truncate, SyncBegin, SyncEnd } kind = Write;
    QString path;
    quint64 offset = 0; // Write, Read: where; Truncate: the new size
    quint64 length = 0;
    int error = 0;    // SyncEnd
    QByteArray bytes; // Write to a ".obl": what was written
};

inline QList<IoEvent> readIoRecord(const QString &path)
{
    QList<IoEvent> events;
    for (const QByteArray &line : fileContent(path).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 3)
            continue;
        IoEvent event;
        event.path = QString::fromUtf8(parts[1]);
        if (parts[0] == "W" && parts.size() >= 4) {
            event.kind = IoEvent::Write;
            event.offset = parts[2].toULongLong();
            event.length = parts[3].toULongLong();
            if (parts.size() >= 5)
                event.bytes = QByteArray::fromHex(parts[4]);
        } else if (parts[0] == "R" && parts.size() >= 4) {
            event.kind = IoEvent::Read;
            event.offset = parts[2].toULongLong();
            event.length = parts[3].toULongLong();
        } else if (parts[0] == "T") {
            event.kind = IoEvent::Truncate;
            event.offset = parts[2].toULongLong();
        } else if (parts[0] == "S" && parts[2] == "begin") {
            event.kind = IoEvent::SyncBegin;
        } else if (parts[0] == "S" && parts.size() >= 4) {
            event.kind = IoEvent::SyncEnd;
            event.error = parts[3].toInt();
        } else {
            continue;
        }
        events.append(event);
    }
    return events;
}

// Byte ranges [first, end) of a file, merged.
class ByteSpans
{
public:
    void add(quint64 first, quint64 end)
    {
        if (first >= end)
            return;
        auto at = m_spans.upper_bound(first);
        if (at != m_spans.begin() && std::prev(at)->second >= first)
            --at;
        while (at != m_spans.end() && at->first <= end) {
            first = std::min(first, at->first);
            end = std::max(end, at->second);
            at = m_spans.erase(at);
        }
        m_spans.emplace(first, end);
    }
    void add(const ByteSpans &other)
    {
        for (const auto &[first, end] : other.m_spans)
            add(first, end);
    }
    void cut(quint64 size)
    {
        std::map<quint64, quint64> kept;
        for (const auto &[first, end] : m_spans)
            if (first < size)
                kept.emplace(first, std::min(end, size));
        m_spans = std::move(kept);
    }
    bool covers(quint64 first, quint64 end) const
    {
        if (first >= end)
            return true;
        auto at = m_spans.upper_bound(first);
        return at != m_spans.begin() && std::prev(at)->second >= end;
    }

private:
    std::map<quint64, quint64> m_spans;
};

// Checks that every progress copy written for dataPath claims only bytes that a completed
// sync of the data file covered: bytes whose write was done before that sync began. False,
// with why, at the first copy that claims more. A sync covers what any process wrote.
inline bool copiesFollowSyncs(const QList<IoEvent> &events, const QString &dataPath, QString *why,
                              int *copies = nullptr)
{
    const QString progressPath = dataPath + QStringLiteral(".obl");
    ByteSpans written; // since the last sync began
    ByteSpans syncing; // what the running sync covers
    ByteSpans synced;
    int checked = 0;
    for (const IoEvent &event : events) {
        if (event.path == dataPath) {
            switch (event.kind) {
            case IoEvent::Write:
                written.add(event.offset, event.offset + event.length);
                break;
            case IoEvent::Read:
                break;
            case IoEvent::Truncate:
                written.cut(event.offset);
                syncing.cut(event.offset);
                synced.cut(event.offset);
                break;
            case IoEvent::SyncBegin:
                syncing.add(written);
                written = ByteSpans();
                break;
            case IoEvent::SyncEnd:
                if (event.error == 0)
                    synced.add(syncing);
                syncing = ByteSpans();
                break;
            }
        } else if (event.path == progressPath && event.kind == IoEvent::Write) {
            QString error;
            const std::optional<progress_file::Snapshot> copy = progress_file::decodeSnapshot(event.bytes, &error);
            if (!copy)
                continue; // not a whole copy
            ++checked;
            for (const ByteRange &worker : copy->workers) {
                const quint64 end = std::min<quint64>(worker.process, worker.endPos + 1);
                if (!synced.covers(worker.startPos, end)) {
                    *why = QStringLiteral("copy %1 claims bytes %2-%3 before a sync covered them")
                               .arg(checked)
                               .arg(worker.startPos)
                               .arg(end - 1);
                    return false;
                }
            }
        }
    }
    if (copies)
        *copies = checked;
    return true;
}
