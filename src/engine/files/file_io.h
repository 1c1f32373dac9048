#pragma once

#include <QFile>
#include <QList>
#include <QString>

// The few file operations the engine needs beyond QFile, on the open file's handle: the
// platform seam for positioned I/O, durability and the lock of a download in progress.
namespace file_io {

// Writes all of data at offset; 0, or the system's error code.
int writeAt(QFile &file, quint64 offset, const char *data, qint64 length);
// Reads exactly length bytes at offset; false on an error or a short read.
bool readAt(QFile &file, quint64 offset, char *data, qint64 length);
// Allocates the disk space of a file of this size ahead (Linux), without changing the file's
// size: the writes then never wait for the blocks to be allocated while earlier ones are
// synced. Nothing where the system has no such call, or when it fails: writes still tell.
void reserve(QFile &file, quint64 size);
// Bytes of a file from first to last, both included.
struct Span
{
    quint64 first = 0;
    quint64 last = 0;
};
// Gives back the space reserve() took beyond the file's end and within the spans given,
// which hold no data worth keeping: a file left behind keeps no more blocks than its data.
void releaseReserve(QFile &file, const QList<Span> &unwritten);
// The file's data, and its size, on the disk; 0, or the system's error code.
int syncData(QFile &file);
// Makes a folder's entries (a file just created) durable where folders can be synced.
void syncFolder(const QString &folder);

enum class Lock { Taken, Busy, Failed };
// An exclusive advisory lock on the open file, held until it is closed; never waits.
// Another open of the same file, in this process or another, finds it Busy.
Lock tryLock(QFile &file, int *errorCode);

// The system's text for an error code of the functions above.
QString errorText(int code);

} // namespace file_io
