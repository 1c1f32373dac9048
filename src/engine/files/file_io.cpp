/*
 * Does positioned I/O, space reservation, syncing and locking on a QFile's descriptor with POSIX
 * and Linux calls; it compiles to nothing on Windows. The calls bypass QFile's buffer and position
 * and need the file to be open. Error codes are errno values, which errorText() turns into words.
 * releaseReserve() undoes what reserve() took and the writes did not use.
 */
#include "engine/files/file_io.h"

#ifndef Q_OS_WIN

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace file_io {

int writeAt(QFile &file, quint64 offset, const char *data, qint64 length)
{
    const int fd = file.handle();
    while (length > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(length), off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // pwrite may take less than asked: if 600 of 1000 bytes at offset 4096 go, the next turn
        // writes 400 at 4696.
        data += written;
        length -= written;
        offset += quint64(written);
    }
    return 0;
}

bool readAt(QFile &file, quint64 offset, char *data, qint64 length)
{
    const int fd = file.handle();
    while (length > 0) {
        const ssize_t got = ::pread(fd, data, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before length bytes were read, which counts as failure.
        if (got <= 0)
            return false;
        data += got;
        length -= got;
        offset += quint64(got);
    }
    return true;
}

void reserve(QFile &file, quint64 size)
{
#ifdef Q_OS_LINUX
    // fallocate refuses a length of zero.
    if (size > 0)
        ::fallocate(file.handle(), FALLOC_FL_KEEP_SIZE, 0, off_t(size));
#else
    Q_UNUSED(file);
    Q_UNUSED(size);
#endif
}

void releaseReserve(QFile &file, const QList<Span> &unwritten)
{
#ifdef Q_OS_LINUX
    // Blocks kept beyond the end go with a cut at the end itself; those within it, with a hole.
    struct stat info
    {
    };
    if (::fstat(file.handle(), &info) != 0)
        return;
    ::ftruncate(file.handle(), info.st_size);
    const auto size = quint64(info.st_size);
    for (const Span &span : unwritten) {
        // Also covers an empty file, where size - 1 below would wrap around, and a reversed span,
        // whose length would.
        if (span.first >= size || span.last < span.first)
            continue;
        // For size 1000 and span 800 to 1499, last is 999 and 200 bytes are released.
        const quint64 last = std::min(span.last, size - 1);
        ::fallocate(file.handle(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(span.first),
                    off_t(last - span.first + 1));
    }
#else
    Q_UNUSED(file);
    Q_UNUSED(unwritten);
#endif
}

int syncData(QFile &file)
{
#if defined(Q_OS_LINUX)
    // fdatasync skips metadata such as times but still writes a changed size, which reading the
    // data back needs.
    const int result = ::fdatasync(file.handle());
#else
    const int result = ::fsync(file.handle());
#endif
    return result == 0 ? 0 : errno;
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

Lock tryLock(QFile &file, int *errorCode)
{
    // flock, not fcntl: its locks belong to the open file, so two tasks of one process
    // exclude each other too.
    while (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errorCode)
            *errorCode = errno;
        return errno == EWOULDBLOCK ? Lock::Busy : Lock::Failed;
    }
    return Lock::Taken;
}

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace file_io

#endif
