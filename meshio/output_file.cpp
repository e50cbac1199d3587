// StagedFile: a temporary file beside the target, flushed to the disk, then renamed over it.
#include "meshio/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <type_traits>
#include <utility>

#include "meshio/device_name.h"
#include "meshio/system_files.h"
#include "text/visible.h"

namespace fs = std::filesystem;

namespace quorbel::meshio {

namespace {

// As the system's own path resolution, a chain of links longer than this is a loop.
constexpr int kMostLinks = 40;
#ifdef _WIN32
// How long a Windows run waits at a test's step, for the test to kill it.
constexpr DWORD kWindowsStopMilliseconds = 60000;
#endif
// Names tried for a temporary file before giving up: a clash is already unlikely.
constexpr int kNameAttempts = 16;

// The system's file calls, spelt per platform. The staged file is unnamed where the
// system can make one (O_TMPFILE), else created exclusively, which never follows a link.
#ifdef _WIN32
int openUnnamed(const fs::path & /*folder*/) {
    errno = EOPNOTSUPP;
    return -1;
}
bool unnamedUnsupported(int /*error*/) { return true; }
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}
// Marks an open file for deletion when its last handle closes, or takes the mark off.
bool deleteOnClose(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}
// Windows has no unnamed files: the staged file is marked for deletion as soon as it is
// made, so that a process killed before commit leaves nothing behind; the system deletes
// it once the process's handles are gone.
int createExclusive(const fs::path &path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return -1;
    }
    if (!deleteOnClose(handle, true)) {
        errno = errnoOf(GetLastError());
        CloseHandle(handle);
        static_cast<void>(DeleteFileW(path.c_str()));
        return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return descriptor;
}
int keepOnClose(int descriptor) {
    if (!deleteOnClose(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), false)) {
        errno = errnoOf(GetLastError());
        return -1;
    }
    return 0;
}
int nameUnnamed(int /*descriptor*/, const fs::path & /*path*/) {
    errno = EOPNOTSUPP;
    return -1;
}
long long writeSome(int descriptor, const char *data, std::size_t size) {
    const unsigned int chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(size);
    return _write(descriptor, data, chunk);
}
int flushToDisk(int descriptor) { return _commit(descriptor); }
int closeFile(int descriptor) { return _close(descriptor); }
bool writable(const fs::path &path) { return _waccess(path.c_str(), 2) == 0; }
void keepOwnerAndPermissions(int /*descriptor*/, const fs::path & /*replaced*/) {
    // A read-only file is refused before this, and Windows has no other bits to keep;
    // a file made by this user is this user's, as a file saved by any program is.
}
// The longest name of a file in a folder, in UTF-16 units, as NTFS allows.
std::size_t longestName(const fs::path & /*folder*/) { return 255; }
// Windows replaces no file another program has open, even for a look at its size (a
// second run checking its targets, a virus scanner): such a moment's hold is waited out.
constexpr int kMoveAttempts = 200;
constexpr DWORD kMoveRetryMilliseconds = 10;
std::error_code moveOver(const fs::path &from, const fs::path &to) {
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return {};
        }
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            break;
        }
        Sleep(kMoveRetryMilliseconds);
    }
    return {static_cast<int>(error), std::system_category()};
}
void syncFolder(const fs::path & /*folder*/) {}
// Windows has no swap of two names: the target is checked just before it is replaced.
int exchangeFiles(const fs::path & /*from*/, const fs::path & /*to*/) {
    errno = ENOSYS;
    return -1;
}
bool exchangeUnsupported(int /*error*/) { return true; }
#else
int openUnnamed(const fs::path &folder) {
#ifdef O_TMPFILE
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    static_cast<void>(folder);
    errno = EOPNOTSUPP;
    return -1;
#endif
}
// What a kernel or file system without unnamed files answers.
bool unnamedUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }
int createExclusive(const fs::path &path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}
int nameUnnamed(int descriptor, const fs::path &path) {
    // Through /proc, which needs no privilege, unlike linkat's AT_EMPTY_PATH.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}
long long writeSome(int descriptor, const char *data, std::size_t size) { return ::write(descriptor, data, size); }
int flushToDisk(int descriptor) { return ::fsync(descriptor); }
int closeFile(int descriptor) { return ::close(descriptor); }
int keepOnClose(int /*descriptor*/) { return 0; }
bool writable(const fs::path &path) { return ::access(path.c_str(), W_OK) == 0; }
void keepOwnerAndPermissions(int descriptor, const fs::path &replaced) {
    struct stat status {};
    if (::stat(replaced.c_str(), &status) == 0) {
        // Best effort, as a copy would: the bytes matter more than the owner and the
        // mode. The owner first, as a change of owner may clear the set-user-ID bits.
        // Only a privileged process may give a file to another user, and only a member
        // of a group to that group; otherwise the new file stays this user's.
        static_cast<void>(::fchown(descriptor, status.st_uid, status.st_gid));
        static_cast<void>(::fchmod(descriptor, status.st_mode & 07777));
    }
}
std::size_t longestName(const fs::path &folder) {
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}
std::error_code moveOver(const fs::path &from, const fs::path &to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code()
                                                      : std::error_code(errno, std::generic_category());
}
// Swaps what the two names designate, in one step.
int exchangeFiles(const fs::path &from, const fs::path &to) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
#else
    static_cast<void>(from);
    static_cast<void>(to);
    errno = ENOSYS;
    return -1;
#endif
}
// What a kernel or file system that cannot swap two names answers.
bool exchangeUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
void syncFolder(const fs::path &folder) {
    // The rename itself reaches the disk; a failure here loses nothing already written.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        static_cast<void>(::fsync(descriptor));
        static_cast<void>(::close(descriptor));
    }
}
#endif

std::string randomSuffix() {
    std::random_device device;
    const std::uint64_t value = (std::uint64_t{device()} << 32) ^ device();
    char text[17];
    static_cast<void>(std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value)));
    return text;
}

fs::path folderOf(const fs::path &file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Whether a name cut before `at` would split a character: a UTF-8 continuation byte, or
// the low half of a UTF-16 surrogate pair.
bool insideCharacter(const fs::path::string_type &name, std::size_t at) {
    if (at >= name.size()) {
        return false;
    }
    const auto unit = static_cast<unsigned long>(static_cast<std::make_unsigned_t<fs::path::value_type>>(name[at]));
    return sizeof(name[at]) == 1 ? (unit & 0xC0u) == 0x80u : (unit & 0xFC00u) == 0xDC00u;
}

// ".NAME.<random>.tmp" beside the file, the name shortened as need be so that it fits
// wherever the target's own name fits.
fs::path temporaryBeside(const fs::path &file) {
    const fs::path::string_type name = file.filename().native();
    // Appended piece by piece: GCC 12 takes "." + text for an overlapping copy (-Wrestrict).
    std::string dotted = ".";
    dotted += randomSuffix();
    dotted += ".tmp";
    const fs::path::string_type suffix = fs::path(dotted).native();
    const std::size_t longest = longestName(folderOf(file));
    const std::size_t room = longest > suffix.size() + 1 ? longest - suffix.size() - 1 : 0;
    std::size_t kept = std::min(name.size(), room);
    while (kept > 0 && insideCharacter(name, kept)) {
        --kept;
    }
    fs::path temporary = file;
    fs::path::string_type hidden(1, '.');
    hidden.append(name, 0, kept);
    hidden += suffix;
    temporary.replace_filename(fs::path(hidden));
    return temporary;
}

// Writes everything, through short writes and interruptions; the errno of the first
// failure, else 0.
int writeBytes(int descriptor, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long long count = writeSome(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return EIO;
        }
        done += static_cast<std::size_t>(count);
    }
    return 0;
}

// Writes everything and flushes it to the disk; the errno of the first failure, else 0.
int writeAll(int descriptor, std::string_view bytes) {
    const int failure = writeBytes(descriptor, bytes);
    if (failure != 0) {
        return failure;
    }
    return flushToDisk(descriptor) == 0 ? 0 : errno;
}

const char *kindOf(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory: return "a directory";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}

OutputFileError cannotWrite(const fs::path &target, const std::string &reason) {
    return OutputFileError(text::visible(target) + ": cannot be written: " + reason);
}

// Why no file can be made in `folder`, from the errno of the attempt.
std::string folderFailure(const fs::path &folder, int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "its folder " + text::visible(folder) + " may not be written by this user (" + errnoText(error) + ")";
    case EROFS: return "it is on a read-only file system";
    default: return errnoText(error);
    }
}

// The errno that making a file in `folder` would fail with, as far as can be told
// without making one; 0 when it may succeed.
int folderProblem(const fs::path &folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) {
        return ENOENT;
    }
    if (!fs::is_directory(status)) {
        return ENOTDIR;
    }
#ifdef _WIN32
    return 0;  // a folder's read-only attribute does not keep files out of it
#else
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
#endif
}

// Whether a rename over `file` would be refused by its folder's sticky bit: there, only
// the file's owner, the folder's, or a privileged user may replace a file.
bool stickyForbids(const fs::path &file, const fs::path &folder) {
#ifdef _WIN32
    static_cast<void>(file);
    static_cast<void>(folder);
    return false;
#else
    struct stat fileStatus {};
    struct stat folderStatus {};
    if (::stat(file.c_str(), &fileStatus) != 0 || ::stat(folder.c_str(), &folderStatus) != 0 ||
        (folderStatus.st_mode & S_ISVTX) == 0) {
        return false;
    }
    const uid_t user = ::geteuid();
    return user != 0 && user != fileStatus.st_uid && user != folderStatus.st_uid;
#endif
}

// Checks `file`, which `target` designates, as a target: what exists there is a regular
// file the user may write, and a file may be made beside it. Gives whether it exists.
bool checkTarget(const fs::path &target, const fs::path &file) {
#ifdef _WIN32
    // Windows would open the device, in whatever folder, and the run would fail only as
    // it put its files in place.
    refuseWindowsDeviceNames(target, file, PathOf::File);
#endif
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw cannotWrite(target, error.message());
    }
    const bool existed = fs::exists(status);
    if (existed) {
        if (!fs::is_regular_file(status)) {
            throw cannotWrite(target, std::string("it is ") + kindOf(status.type()));
        }
        // A rename would replace even a file the user may not write, in a folder the
        // user may: the file would change hands.
        if (!writable(file)) {
            throw cannotWrite(target,
                              errno == EROFS ? "it is on a read-only file system" : "it is read-only for this user");
        }
    }
    const fs::path folder = folderOf(file);
    if (const int problem = folderProblem(folder); problem != 0) {
        throw cannotWrite(target, folderFailure(folder, problem));
    }
    if (existed && stickyForbids(file, folder)) {
        throw cannotWrite(target, "its folder " + text::visible(folder) +
                                      " lets only a file's owner replace it, and it is another user's (" +
                                      errnoText(EPERM) + ")");
    }
    if (file.filename().native().size() > longestName(folder)) {
        throw cannotWrite(target, errnoText(ENAMETOOLONG));
    }
    return existed;
}

}  // namespace

fs::path writtenFile(const fs::path &target) {
    fs::path file = target;
    for (int followed = 0; followed < kMostLinks; ++followed) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(file, error))) {
            return file;
        }
        const fs::path link = fs::read_symlink(file, error);
        if (error) {
            throw cannotWrite(target, error.message());
        }
        file = link.is_absolute() ? link : folderOf(file) / link;
    }
    throw cannotWrite(target, "its links lead round in a loop");
}

StagedFile::StagedFile(const fs::path &target, std::string_view bytes) : target_(target), file_(writtenFile(target)) {
    open();
    finish(writeAll(descriptor_, bytes));
}

namespace {

// Pieces gathered into writes of a mebibyte, so that many small pieces cost few calls and
// a large one is written straight from where it is.
class FileSink final : public ByteSink {
  public:
    explicit FileSink(int descriptor) : descriptor_(descriptor), buffer_(new char[kSize]) {}

    void append(std::string_view bytes) override {
        if (failure_ != 0) {
            return;
        }
        if (bytes.size() > kSize - used_) {
            flush();
            if (bytes.size() >= kSize) {
                failure_ = failure_ != 0 ? failure_ : writeBytes(descriptor_, bytes);
                return;
            }
        }
        std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    // The errno of the first failed write, else 0; everything handed over is written.
    int finish() {
        flush();
        return failure_;
    }

  private:
    static constexpr std::size_t kSize = std::size_t{1} << 20;

    void flush() {
        if (used_ != 0 && failure_ == 0) {
            failure_ = writeBytes(descriptor_, {buffer_.get(), used_});
        }
        used_ = 0;
    }

    int descriptor_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int failure_ = 0;
};

}  // namespace

StagedFile::StagedFile(const fs::path &target, const std::function<void(ByteSink &)> &produce)
    : target_(target), file_(writtenFile(target)) {
    open();
    FileSink sink(descriptor_);
    try {
        produce(sink);
    } catch (...) {
        discard();
        throw;
    }
    int failure = sink.finish();
    if (failure == 0 && flushToDisk(descriptor_) != 0) {
        failure = errno;
    }
    finish(failure);
}

void StagedFile::open() {
    existed_ = checkTarget(target_, file_);
    const fs::path folder = folderOf(file_);
    descriptor_ = openUnnamed(folder);
    if (descriptor_ < 0 && !unnamedUnsupported(errno)) {
        throw cannotWrite(target_, folderFailure(folder, errno));
    }
    for (int attempt = 0; attempt < kNameAttempts && descriptor_ < 0; ++attempt) {
        temporary_ = temporaryBeside(file_);
        descriptor_ = createExclusive(temporary_);
        if (descriptor_ < 0) {
            const int reason = errno;
            temporary_.clear();
            if (reason != EEXIST) {
                throw cannotWrite(target_, folderFailure(folder, reason));
            }
        }
    }
    if (descriptor_ < 0) {
        throw cannotWrite(target_, "no unused temporary file name beside it");
    }
}

void StagedFile::finish(int failure) {
    if (failure != 0) {
        discard();
        throw cannotWrite(target_, errnoText(failure));
    }
    if (existed_) {
        keepOwnerAndPermissions(descriptor_, file_);
    }
}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : target_(std::move(other.target_)),
      file_(std::move(other.file_)),
      temporary_(std::exchange(other.temporary_, {})),
      descriptor_(std::exchange(other.descriptor_, -1)),
      existed_(other.existed_),
      committed_(std::exchange(other.committed_, true)),
      expected_(other.expected_),
      changedMessage_(std::move(other.changedMessage_)) {}

StagedFile::~StagedFile() {
    if (!committed_) {
        discard();
    }
}

void StagedFile::discard() noexcept {
    if (descriptor_ >= 0) {
        static_cast<void>(closeFile(descriptor_));
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        temporary_.clear();
    }
}

void StagedFile::replaceOnly(const FileStamp &read, std::string changedMessage) {
    expected_ = read;
    changedMessage_ = std::move(changedMessage);
}

void StagedFile::checkUnchanged() const {
    if (expected_ && stampOf(file_) != expected_) {
        throw TargetChangedError(changedMessage_);
    }
}

void StagedFile::discardIfChanged() {
    try {
        checkUnchanged();
    } catch (const TargetChangedError &) {
        discard();
        throw;
    }
}

void StagedFile::commit() {
    if (committed_) {
        return;
    }
    // A file that is new needs no other name on its way: linked under its own, it cannot
    // replace one that another program made there since the check.
    if (temporary_.empty() && !existed_ && !expected_) {
        if (nameUnnamed(descriptor_, file_) == 0) {
            const int closed = closeFile(descriptor_);
            const int closeError = errno;
            descriptor_ = -1;
            committed_ = true;
            if (closed != 0) {
                std::error_code ignored;
                fs::remove(file_, ignored);
                throw cannotWrite(target_, errnoText(closeError));
            }
            syncFolder(folderOf(file_));
            return;
        }
        if (errno != EEXIST) {
            const int reason = errno;
            discard();
            throw cannotWrite(target_, errnoText(reason));
        }
    }
    nameTemporary();
    stopForTest("named");
    if (expected_) {
        exchangeInPlace();
    } else {
        putInPlace();
    }
}

// Gives the staged file a name beside the target, unless it has one, and closes it.
void StagedFile::nameTemporary() {
    for (int attempt = 0; attempt < kNameAttempts && temporary_.empty(); ++attempt) {
        const fs::path name = temporaryBeside(file_);
        if (nameUnnamed(descriptor_, name) == 0) {
            temporary_ = name;
        } else if (errno != EEXIST) {
            const int reason = errno;
            discard();
            throw cannotWrite(target_, errnoText(reason));
        }
    }
    if (temporary_.empty()) {
        discard();
        throw cannotWrite(target_, "no unused temporary file name beside it");
    }
    if (keepOnClose(descriptor_) != 0) {
        const int reason = errno;
        discard();
        throw cannotWrite(target_, errnoText(reason));
    }
    const int closed = closeFile(descriptor_);
    const int closeError = errno;
    descriptor_ = -1;
    if (closed != 0) {
        discard();
        throw cannotWrite(target_, errnoText(closeError));
    }
}

void StagedFile::putInPlace() {
    if (expected_) {
        // As late as this system allows: nothing swaps two names here.
        discardIfChanged();
    }
    const std::error_code moved = moveOver(temporary_, file_);
    if (moved) {
        discard();
        throw cannotWrite(target_, moved.message());
    }
    temporary_.clear();
    committed_ = true;
    syncFolder(folderOf(file_));
}

namespace {

// Whether `now` is the file `read` stamps with the same bytes, its status change aside:
// a rename changes that.
bool sameBytes(const std::optional<FileStamp> &now, const FileStamp &read) {
    return now && now->device == read.device && now->file == read.file && now->size == read.size &&
           now->modified == read.modified;
}

}  // namespace

// The staged file and the target swap names; the file taken out must be the one read, or
// they swap back. Whatever another program does to the target's name, a file it made
// there is never removed.
void StagedFile::exchangeInPlace() {
    discardIfChanged();
    stopForTest("exchanging");
    if (exchangeFiles(temporary_, file_) != 0) {
        if (exchangeUnsupported(errno)) {
            putInPlace();
            return;
        }
        const int reason = errno;
        discard();
        throw cannotWrite(target_, errnoText(reason));
    }
    stopForTest("exchanged");
    if (!sameBytes(stampOf(temporary_), *expected_)) {
        if (exchangeFiles(temporary_, file_) != 0) {
            const std::string kept = text::visible(temporary_);
            temporary_.clear();
            committed_ = true;
            throw TargetChangedError(changedMessage_ + "; what was there is kept as " + kept + ", and " +
                                     text::visible(target_) + " holds the new bytes");
        }
        discard();
        throw TargetChangedError(changedMessage_);
    }
    // The name now holds the file read, which the new one replaced.
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    temporary_.clear();
    committed_ = true;
    syncFolder(folderOf(file_));
}

void stopForTest(std::string_view step) {
    // Read once: the environment does not change during a run.
    static const char *const steps = std::getenv("QUORBEL_HOST_TEST_STOP");  // NOLINT(concurrency-mt-unsafe)
    if (steps == nullptr) {
        return;
    }
    std::string_view rest(steps);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == step) {
#ifdef _WIN32
            // No signal stops a Windows process: it waits there for the test to end it.
            Sleep(kWindowsStopMilliseconds);
#else
            static_cast<void>(std::raise(SIGSTOP));
#endif
            return;
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
}

void checkTarget(const fs::path &target) { static_cast<void>(checkTarget(target, writtenFile(target))); }

void replaceFile(const fs::path &target, std::string_view bytes) { StagedFile(target, bytes).commit(); }

}  // namespace quorbel::meshio
