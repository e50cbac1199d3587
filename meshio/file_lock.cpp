// FileLock: flock on Linux, a byte range past any file's end on Windows.
#include "meshio/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "meshio/output_file.h"
#include "meshio/read_file.h"
#include "text/visible.h"

#ifdef _WIN32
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

// What a lock is taken on: the system's handle of it, and the file it was taken for.
struct Held {
    std::intptr_t handle = -1;
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

#ifdef _WIN32
// A lock on Windows is a mutex named by the file's volume and file number, not a lock
// on the file itself: a file that is open, a lock's included, cannot be replaced there.
// The system lets go of a mutex whose holder died.
Held openForLock(const fs::path &path) {
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp) {
        return {};
    }
    Held held{-1, stamp->device, stamp->file};
    wchar_t name[96];
    static_cast<void>(swprintf(name, sizeof name / sizeof name[0], L"Local\\quorbel-host-%08llx-%016llx",
                               static_cast<unsigned long long>(held.device),
                               static_cast<unsigned long long>(held.file)));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex != nullptr) {
        held.handle = reinterpret_cast<std::intptr_t>(mutex);
    }
    return held;
}
Taken tryLock(const Held &held) {
    switch (WaitForSingleObject(reinterpret_cast<HANDLE>(held.handle), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED: return Taken::Yes;
    case WAIT_TIMEOUT: return Taken::Busy;
    default: return Taken::Failed;
    }
}
void closeLock(const Held &held, bool taken) {
    if (taken) {
        static_cast<void>(ReleaseMutex(reinterpret_cast<HANDLE>(held.handle)));
    }
    CloseHandle(reinterpret_cast<HANDLE>(held.handle));
}
#else
Held openForLock(const fs::path &path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
        if (descriptor >= 0) {
            static_cast<void>(::close(descriptor));
        }
        return {};
    }
    return {descriptor, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
Taken tryLock(const Held &held) {
    if (::flock(static_cast<int>(held.handle), LOCK_EX | LOCK_NB) == 0) {
        return Taken::Yes;
    }
    return errno == EWOULDBLOCK || errno == EINTR ? Taken::Busy : Taken::Failed;
}
void closeLock(const Held &held, bool /*taken*/) { static_cast<void>(::close(static_cast<int>(held.handle))); }
#endif

// Whether the path still leads to the file the lock was taken for: a run that held it
// may have put a new file there before it let go.
bool stillAtPath(const Held &held, const fs::path &path) {
    const std::optional<FileStamp> stamp = stampOf(path);
    return stamp && stamp->device == held.device && stamp->file == held.file;
}

bool isRegularFile(const fs::path &path) {
    std::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

}  // namespace

FileLock::FileLock(const fs::path &path, std::chrono::milliseconds patience) {
    const Clock::time_point deadline = Clock::now() + patience;
    while (isRegularFile(path)) {
        const Held held = openForLock(path);
        if (held.handle < 0) {
            return;  // the read says why
        }
        Taken taken = tryLock(held);
        while (taken == Taken::Busy && Clock::now() < deadline) {
            std::this_thread::sleep_for(kRetry);
            taken = tryLock(held);
        }
        if (taken == Taken::Yes && stillAtPath(held, path)) {
            handle_ = held.handle;
            return;
        }
        closeLock(held, taken == Taken::Yes);
        if (taken == Taken::Failed) {
            // A file system without locks (some network ones): the check at commit still
            // keeps every other run's edit, failing this run instead of waiting for it.
            return;
        }
        if (taken == Taken::Busy) {
            throw OutputFileError(text::visible(path) + ": another run of quorbel-host has been writing it for " +
                                  std::to_string(patience.count() / 1000) + " s; try again once it is done");
        }
        // Replaced while this run waited: the lock is the new file's to take.
    }
}

FileLock::FileLock(FileLock &&other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock::~FileLock() {
    if (handle_ >= 0) {
        closeLock({handle_, 0, 0}, true);
    }
}

}  // namespace quorbel::meshio
