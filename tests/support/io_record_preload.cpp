// Loaded into a program under test with LD_PRELOAD. Records, in the order they happen, the
// positioned writes and reads, truncations and data syncs of every file (ORBALIN_IO_RECORD names the
// record file), so that a test sees an order of writes and syncs that killing the program
// cannot show; and fails one data sync with EIO (ORBALIN_IO_FAIL_SYNC=N: the one after N
// successful syncs of files other than ".obl" ones), as a failing disk reports a lost write.
//
// Lines: "W <path> <offset> <length> [<hex of the bytes, for .obl files>]", "R <path> <offset> <length>",
// "T <path> <size>",
// "S <path> begin", "S <path> end <0 or errno>".

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::recursive_mutex &lock()
{
    static std::recursive_mutex mutex;
    return mutex;
}

int recordFd()
{
    static const int fd = [] {
        const char *path = std::getenv("ORBALIN_IO_RECORD");
        return path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    return fd;
}

std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string("?");
}

bool isProgress(const std::string &path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".obl") == 0;
}

void record(const std::string &line)
{
    const int fd = recordFd();
    if (fd < 0)
        return;
    const std::string text = line + '\n';
    for (size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += size_t(written);
    }
}

template<typename Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t pwrite(int fd, const void *data, size_t count, off_t offset)
{
    static const auto next = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (recordFd() < 0)
        return next(fd, data, count, offset);
    // Held across the call: a write recorded before a sync began was complete by then.
    const std::lock_guard guard(lock());
    const ssize_t result = next(fd, data, count, offset);
    if (result > 0) {
        const std::string path = pathOf(fd);
        std::string line = "W " + path + ' ' + std::to_string(offset) + ' ' + std::to_string(result);
        if (isProgress(path)) {
            line += ' ';
            static const char digits[] = "0123456789abcdef";
            for (ssize_t i = 0; i < result; ++i) {
                const auto byte = static_cast<const unsigned char *>(data)[i];
                line += digits[byte >> 4];
                line += digits[byte & 15];
            }
        }
        record(line);
    }
    return result;
}

ssize_t pwrite64(int fd, const void *data, size_t count, off_t offset)
{
    return pwrite(fd, data, count, offset);
}

ssize_t pread(int fd, void *data, size_t count, off_t offset)
{
    static const auto next = real<ssize_t (*)(int, void *, size_t, off_t)>("pread");
    const ssize_t result = next(fd, data, count, offset);
    if (result > 0 && recordFd() >= 0) {
        const std::lock_guard guard(lock());
        record("R " + pathOf(fd) + ' ' + std::to_string(offset) + ' ' + std::to_string(result));
    }
    return result;
}

ssize_t pread64(int fd, void *data, size_t count, off_t offset)
{
    return pread(fd, data, count, offset);
}

int ftruncate(int fd, off_t size)
{
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    const std::lock_guard guard(lock());
    const int result = next(fd, size);
    if (result == 0 && recordFd() >= 0)
        record("T " + pathOf(fd) + ' ' + std::to_string(size));
    return result;
}

int ftruncate64(int fd, off_t size)
{
    return ftruncate(fd, size);
}

int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    static int successes = 0;
    const std::string path = pathOf(fd);
    {
        const std::lock_guard guard(lock());
        record("S " + path + " begin");
    }
    int result = 0;
    const char *failAfter = std::getenv("ORBALIN_IO_FAIL_SYNC");
    bool fail = false;
    if (failAfter && !isProgress(path)) {
        const std::lock_guard guard(lock());
        fail = successes == std::atoi(failAfter);
        ++successes;
    }
    if (fail) {
        errno = EIO;
        result = -1;
    } else {
        result = next(fd);
    }
    const int code = result == 0 ? 0 : errno;
    {
        const std::lock_guard guard(lock());
        record("S " + path + " end " + std::to_string(code));
    }
    errno = code;
    return result;
}

} // extern "C"
