#pragma once

#include "engine/files/file_io.h"
#include "engine/net/remote_validator.h"
#include "engine/transfer/byte_range.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

// The ".obl" beside a download: what lets it continue where it stopped.
//
// First layout (still read): nothing but one 24-byte record per range. Current layout:
// two self-checking copies ("slots") written in turn, each with the link the download
// belongs to and the server's validator besides the records, so that a crash in the
// middle of a write leaves the other copy whole.
namespace progress_file {

inline constexpr qsizetype recordSize = 24;

struct Snapshot
{
    QString link; // the link the download was started with: whose file this is
    quint64 fileSize = 0;
    RemoteValidator validator; // as the server offered it when the plan was made
    QList<ByteRange> workers;
    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

// Appends the worker's 24-byte little-endian record.
void appendRecord(QByteArray &out, const ByteRange &worker);
// The workers of a progress file of any layout; none, with the reason, when it holds no
// intact progress.
std::optional<QList<ByteRange>> decode(const QByteArray &data, QString *error);
// Everything a progress file of any layout holds; a first-layout file has no link,
// size or validator.
std::optional<Snapshot> decodeSnapshot(const QByteArray &data, QString *error);
// One slot of the current layout.
QByteArray encodeSlot(const Snapshot &snapshot, quint64 sequence, quint64 pairBase, quint64 pairCapacity);
// True when the ranges tile 0 … fileSize − 1 in order and each position lies within its range.
bool tilesFile(const QList<ByteRange> &workers, quint64 fileSize);
// True when data is in one of our layouts (intact or not): a file of any other kind that
// happens to carry the name is someone else's and is never written or deleted.
bool isOurLayout(const QByteArray &data);

} // namespace progress_file

// The open, locked progress file of a download in progress.
class ProgressFile final
{
public:
    explicit ProgressFile(const QString &path);
    Q_DISABLE_COPY_MOVE(ProgressFile)

    // Opens the file, creating it when missing, and takes its lock without waiting.
    file_io::Lock open(QString *error);
    // True when open() made the file.
    bool created() const { return m_created; }
    // After read(): false when the file holds something that is not a progress file.
    bool ours() const { return m_ours; }
    // What the file holds: none for an empty file, none with the reason for a damaged one.
    std::optional<progress_file::Snapshot> read(QString *error);
    // Writes the snapshot into the slot that does not hold the latest copy, then syncs it.
    // 0, or the system's error code.
    int write(const progress_file::Snapshot &snapshot);
    // Closes the file, which ends the lock.
    void close() { m_file.close(); }
    // Closes and deletes the file.
    bool remove();
    QString path() const { return m_file.fileName(); }
    QString errorString() const { return m_file.errorString(); }

private:
    QFile m_file;
    bool m_created = false;
    bool m_ours = true;
    quint64 m_sequence = 0;
    quint64 m_base = 0;     // where the two slots in use start
    quint64 m_capacity = 0; // room for one slot; 0 before the first write
    int m_next = 0;         // the slot written next
    quint64 m_end = 0;      // the file's size
};
