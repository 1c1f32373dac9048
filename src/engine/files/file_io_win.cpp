/*
 * Does positioned I/O, syncing and locking with Win32 calls on the handle behind a QFile. at()
 * packs a 64-bit offset into the OVERLAPPED that the reads, the writes and the lock take; error
 * codes are GetLastError() values, which errorText() turns into words. Space reservation and
 * folder syncing do nothing here, so callers can use them on either platform.
 */
#include "engine/files/file_io.h"

#include <windows.h>
#include <io.h>

#include <algorithm>

namespace file_io {

namespace {

// The handle stays owned by the file's descriptor and must not be closed here.
HANDLE nativeHandle(QFile &file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
}

OVERLAPPED at(quint64 offset)
{
    OVERLAPPED overlapped = {};
    overlapped.Offset = DWORD(offset & 0xffffffffu);
    overlapped.OffsetHigh = DWORD(offset >> 32);
    return overlapped;
}

} // namespace

int writeAt(QFile &file, quint64 offset, const char *data, qint64 length)
{
    while (length > 0) {
        OVERLAPPED overlapped = at(offset);
        DWORD written = 0;
        // The call counts in 32 bits, so a longer write goes in parts of at most 1 GiB: 2.5 GiB
        // takes three.
        const DWORD part = DWORD(std::min<qint64>(length, 1 << 30));
        if (!WriteFile(nativeHandle(file), data, part, &written, &overlapped))
            return int(GetLastError());
        data += written;
        length -= written;
        offset += written;
    }
    return 0;
}

bool readAt(QFile &file, quint64 offset, char *data, qint64 length)
{
    while (length > 0) {
        OVERLAPPED overlapped = at(offset);
        DWORD got = 0;
        const DWORD part = DWORD(std::min<qint64>(length, 1 << 30));
        if (!ReadFile(nativeHandle(file), data, part, &got, &overlapped) || got == 0)
            return false;
        data += got;
        length -= got;
        offset += got;
    }
    return true;
}

void reserve(QFile &, quint64)
{
}

void releaseReserve(QFile &, const QList<Span> &)
{
}

int syncData(QFile &file)
{
    return FlushFileBuffers(nativeHandle(file)) ? 0 : int(GetLastError());
}

void syncFolder(const QString &)
{
}

Lock tryLock(QFile &file, int *errorCode)
{
    // Windows locks are mandatory: lock one byte far past any data, so that only another
    // lock meets it, never a read or a write.
    OVERLAPPED overlapped = at(0xfffffffffffffffeULL);
    if (LockFileEx(nativeHandle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped))
        return Lock::Taken;
    const DWORD error = GetLastError();
    // Set for Busy too, not just for Failed.
    if (errorCode)
        *errorCode = int(error);
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Lock::Busy : Lock::Failed;
}

QString errorText(int code)
{
    // Allocated by the system, so LocalFree() must release it; when no text is found it stays
    // null, which LocalFree() accepts.
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // trimmed() drops the line break that system messages end with.
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                          : QStringLiteral("error %1").arg(code);
    LocalFree(buffer);
    return text;
}

} // namespace file_io
