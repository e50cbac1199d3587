// FileLock: flock on Linux, a byte range past any file's end on Windows.
#include "meshio/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "meshio/output_file.h"
#include "text/visible.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace quorbel::meshio {

namespace {

using Clock = std::chrono::steady_clock;

// How often a run that waits tries the lock again.
constexpr std::chrono::milliseconds kRetry{5};

enum class Taken { Yes, Busy, Failed };

#ifdef _WIN32
int openForLock(const fs::path &path) {
    // Shared every way, so that reading and writing the file go on as before.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (descriptor < 0) {
        CloseHandle(handle);
    }
    return descriptor;
}
// A lock on Windows keeps others from reading what it covers: it covers a byte no file
// holds, at the far end of the range.
Taken tryLock(int descriptor) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    if (LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0) {
        return Taken::Yes;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? Taken::Busy : Taken::Failed;
}
bool stillAtPath(int /*descriptor*/, const fs::path & /*path*/) {
    // A file open on Windows cannot be replaced, so it is still the one at the path.
    return true;
}
void closeLock(int descriptor) { static_cast<void>(_close(descriptor)); }
#else
int openForLock(const fs::path &path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }
Taken tryLock(int descriptor) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        return Taken::Yes;
    }
    return errno == EWOULDBLOCK || errno == EINTR ? Taken::Busy : Taken::Failed;
}
// Whether the path still leads to the locked file: a run that held the lock may have put
// a new file there before it let go.
bool stillAtPath(int descriptor, const fs::path &path) {
    struct stat locked {};
    struct stat named {};
    return ::fstat(descriptor, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
           locked.st_ino == named.st_ino;
}
void closeLock(int descriptor) { static_cast<void>(::close(descriptor)); }
#endif

bool isRegularFile(const fs::path &path) {
    std::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

}  // namespace

FileLock::FileLock(const fs::path &path, std::chrono::milliseconds patience) {
    const Clock::time_point deadline = Clock::now() + patience;
    while (isRegularFile(path)) {
        descriptor_ = openForLock(path);
        if (descriptor_ < 0) {
            return;  // the read says why
        }
        Taken taken = tryLock(descriptor_);
        while (taken == Taken::Busy && Clock::now() < deadline) {
            std::this_thread::sleep_for(kRetry);
            taken = tryLock(descriptor_);
        }
        if (taken == Taken::Yes && stillAtPath(descriptor_, path)) {
            return;
        }
        const int reason = errno;
        release();
        if (taken == Taken::Failed) {
            throw OutputFileError(text::visible(path) +
                                  ": cannot be locked against other runs: " + std::generic_category().message(reason));
        }
        if (taken == Taken::Busy) {
            throw OutputFileError(text::visible(path) + ": another run of quorbel-host has been writing it for " +
                                  std::to_string(patience.count() / 1000) + " s; try again once it is done");
        }
        // Replaced while this run waited: the lock is the new file's to take.
    }
}

FileLock::FileLock(FileLock &&other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileLock::~FileLock() { release(); }

void FileLock::release() noexcept {
    if (descriptor_ >= 0) {
        closeLock(descriptor_);
        descriptor_ = -1;
    }
}

}  // namespace quorbel::meshio
