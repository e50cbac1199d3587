// readRegularFile: the kind of file checked on the opened descriptor, and reading bounded by its size.
#include "meshio/read_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>

#include "memory/large_pages.h"
#include "meshio/system_files.h"
#include "text/visible.h"

namespace fs = std::filesystem;

namespace quorbel::meshio {

namespace {

InputFileError cannotRead(const std::string &name, const std::string &reason) {
    return InputFileError(name + ": cannot be read: " + reason);
}
InputFileError cannotRead(const fs::path &path, const std::string &reason) {
    return cannotRead(text::visible(path), reason);
}

InputTooLargeError tooLarge(const std::string &name, std::uint64_t limit) {
    return InputTooLargeError(name + ": cannot be read: it holds more than " + std::to_string(limit) + " bytes");
}

std::string grewText() {
    return "it grew by more than " + std::to_string(kReadGrowthMargin) + " bytes while it was read";
}

std::string whyNotRegular(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory: return "it is a directory";
    case fs::file_type::fifo: return "it is not a regular file (a FIFO)";
    case fs::file_type::block:
    case fs::file_type::character: return "it is not a regular file (a device)";
    case fs::file_type::socket: return "it is not a regular file (a socket)";
    default: return "it is not a regular file";
    }
}

// The system's file calls, spelt per platform. The opened file's kind and size come from
// its descriptor, so that a file swapped in after the name was checked is found out too:
// kindOf gives the kind (none, with errno set, when it cannot be told) and the size of a
// regular file.
#ifdef _WIN32
int openForReading(const fs::path &path) { return _wopen(path.c_str(), _O_RDONLY | _O_BINARY); }
fs::file_type kindOf(int descriptor, std::uintmax_t &size) {
    struct _stat64 status {};
    if (_fstat64(descriptor, &status) != 0) {
        return fs::file_type::none;
    }
    // Windows has no FIFOs on disk, but a name may lead to a pipe or a console.
    switch (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)))) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE: return fs::file_type::fifo;
    case FILE_TYPE_CHAR: return fs::file_type::character;
    default: return fs::file_type::unknown;
    }
    if ((status.st_mode & _S_IFMT) == _S_IFDIR) {
        return fs::file_type::directory;
    }
    if ((status.st_mode & _S_IFMT) != _S_IFREG) {
        return fs::file_type::unknown;
    }
    size = static_cast<std::uintmax_t>(status.st_size);
    return fs::file_type::regular;
}
std::optional<FileStamp> stampOfDescriptor(int descriptor) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), &information) == 0) {
        return std::nullopt;
    }
    return FileStamp{information.dwVolumeSerialNumber,
                     (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
                     (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow,
                     static_cast<std::int64_t>((std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                               information.ftLastWriteTime.dwLowDateTime),
                     0};
}
std::optional<FileStamp> stampOfPath(const fs::path &path) {
    // Opened for no access at all, which neither changes the file nor waits for it.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return std::nullopt;
    }
    const std::optional<FileStamp> stamp = stampOfDescriptor(descriptor);
    static_cast<void>(_close(descriptor));
    return stamp;
}
long long readSome(int descriptor, char *data, std::size_t size) {
    return _read(descriptor, data, static_cast<unsigned int>(size));
}
void closeFile(int descriptor) { static_cast<void>(_close(descriptor)); }
#else
int openForReading(const fs::path &path) {
    // Not blocking, so that opening a FIFO with no writer returns; and not made the
    // controlling terminal, should it be one.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
fs::file_type kindOf(int descriptor, std::uintmax_t &size) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return fs::file_type::none;
    }
    if (S_ISREG(status.st_mode)) {
        size = static_cast<std::uintmax_t>(status.st_size);
        // Reads of a regular file may wait after all (a network file system); let them.
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags >= 0) {
            static_cast<void>(::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK));
        }
        return fs::file_type::regular;
    }
    if (S_ISDIR(status.st_mode)) {
        return fs::file_type::directory;
    }
    if (S_ISFIFO(status.st_mode)) {
        return fs::file_type::fifo;
    }
    if (S_ISCHR(status.st_mode)) {
        return fs::file_type::character;
    }
    if (S_ISBLK(status.st_mode)) {
        return fs::file_type::block;
    }
    if (S_ISSOCK(status.st_mode)) {
        return fs::file_type::socket;
    }
    return fs::file_type::unknown;
}
FileStamp stampOfStatus(const struct stat &status) {
    constexpr std::int64_t kNanoseconds = 1000000000;
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanoseconds + status.st_mtim.tv_nsec,
            static_cast<std::int64_t>(status.st_ctim.tv_sec) * kNanoseconds + status.st_ctim.tv_nsec};
}
std::optional<FileStamp> stampOfDescriptor(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? std::optional(stampOfStatus(status)) : std::nullopt;
}
std::optional<FileStamp> stampOfPath(const fs::path &path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? std::optional(stampOfStatus(status)) : std::nullopt;
}
long long readSome(int descriptor, char *data, std::size_t size) { return ::read(descriptor, data, size); }
void closeFile(int descriptor) { static_cast<void>(::close(descriptor)); }
#endif

// One read, again when a signal cut it short; 0 at the end of the file. Throws
// InputFileError naming the file for any other failure.
long long readRetrying(const std::string &name, int descriptor, char *data, std::size_t size) {
    while (true) {
        const long long count = readSome(descriptor, data, size);
        if (count >= 0) {
            return count;
        }
        if (errno != EINTR) {
            throw cannotRead(name, errnoText(errno));
        }
    }
}

}  // namespace

InputFile::InputFile(const fs::path &path) : name_(text::visible(path)) {
    // Looked at before opening too: opening a device may already do something (a tape
    // rewinds), and a socket cannot be opened at all.
    std::error_code statusUnknown;
    const fs::file_status status = fs::status(path, statusUnknown);
    if (!statusUnknown && fs::exists(status) && !fs::is_regular_file(status)) {
        throw cannotRead(name_, whyNotRegular(status.type()));
    }

    errno = 0;
    descriptor_ = openForReading(path);
    if (descriptor_ < 0) {
        throw cannotRead(name_, errnoText(errno != 0 ? errno : EIO));
    }
    // Only read from: nothing is lost if closing fails.
    struct CloseOnFailure {
        int &descriptor;
        bool done = false;
        ~CloseOnFailure() {
            if (!done) {
                closeFile(descriptor);
            }
        }
    } guard{descriptor_};
    const fs::file_type type = kindOf(descriptor_, size_);
    if (type == fs::file_type::none) {
        throw cannotRead(name_, errnoText(errno));
    }
    if (type != fs::file_type::regular) {
        throw cannotRead(name_, whyNotRegular(type));
    }
    const std::optional<FileStamp> stamp = stampOfDescriptor(descriptor_);
    if (!stamp) {
        throw cannotRead(name_, errnoText(errno != 0 ? errno : EIO));
    }
    stamp_ = *stamp;
    guard.done = true;
}

InputFile::~InputFile() { closeFile(descriptor_); }

std::size_t InputFile::read(char *data, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const long long count = readRetrying(name_, descriptor_, data + filled, size - filled);
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

std::optional<FileStamp> stampOf(const fs::path &path) { return stampOfPath(path); }

std::string readRegularFile(const fs::path &path) {
    FileStamp ignored;
    return readStampedFile(ignored, path);
}

std::string readStampedFile(FileStamp &stamp, const fs::path &path) {
    InputFile file(path);
    stamp = file.stamp();
    const std::uintmax_t size = file.size();
    const std::uintmax_t limit = size + kReadGrowthMargin;
    std::string bytes;
    try {
        // The file is read straight into its one buffer, so that it is not copied again.
        const auto room = static_cast<std::size_t>(std::min<std::uintmax_t>(size, bytes.max_size()));
        bytes.reserve(room);
        memory::preferLargePages(bytes.data(), bytes.capacity());
        bytes.resize(room);
    } catch (const std::bad_alloc &) {
        throw cannotRead(path, "it is too large to hold in memory (" + std::to_string(size) + " bytes)");
    }
    bytes.resize(file.read(bytes.data(), bytes.size()));
    // Whatever the file holds beyond the size it had (those of /proc report 0).
    char buffer[65536];
    for (bool more = bytes.size() == static_cast<std::size_t>(size); more;) {
        // One byte past the limit is asked for, to tell a file that grew too much.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buffer, limit + 1 - bytes.size()));
        const std::size_t count = file.read(buffer, wanted);
        if (count == 0) {
            break;
        }
        bytes.append(buffer, count);
        if (bytes.size() > limit) {
            throw cannotRead(path, grewText());
        }
        more = count == wanted;
    }
    return bytes;
}

BoundedInput::BoundedInput(const fs::path &path, std::uint64_t limit)
    : file_(path), name_(text::visible(path)), limit_(limit) {
    if (file_.size() > limit_) {
        throw tooLarge(name_, limit_);
    }
}

std::size_t BoundedInput::read(char *data, std::size_t size) {
    // One byte past the bound is asked for, to tell a file that holds more.
    const std::uint64_t most = std::min<std::uint64_t>(file_.size() + kReadGrowthMargin, limit_);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, most + 1 - read_));
    const std::size_t count = file_.read(data, wanted);
    read_ += count;
    if (read_ > limit_) {
        throw tooLarge(name_, limit_);
    }
    if (read_ > most) {
        throw cannotRead(name_, grewText());
    }
    return count;
}

std::string readStream(int descriptor, const std::string &name, std::uint64_t limit) {
    std::uintmax_t size = 0;
    errno = 0;
    const fs::file_type type = kindOf(descriptor, size);
    if (type == fs::file_type::none) {
        throw cannotRead(name, errnoText(errno != 0 ? errno : EBADF));
    }
    if (type == fs::file_type::directory) {
        throw cannotRead(name, whyNotRegular(type));
    }
    if (type == fs::file_type::regular && size > limit) {
        throw tooLarge(name, limit);
    }
    std::string bytes;
    try {
        // A regular file's size is known; a pipe's buffer grows as it fills.
        bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)));
    } catch (const std::bad_alloc &) {
        throw cannotRead(name, "it is too large to hold in memory (" + std::to_string(size) + " bytes)");
    }
    char buffer[65536];
    while (true) {
        // One byte past the limit is asked for, to tell a stream that holds more.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit + 1 - bytes.size()));
        const long long count = readRetrying(name, descriptor, buffer, wanted);
        if (count == 0) {
            return bytes;
        }
        if (bytes.size() + static_cast<std::size_t>(count) > limit) {
            throw tooLarge(name, limit);
        }
        try {
            bytes.append(buffer, static_cast<std::size_t>(count));
        } catch (const std::bad_alloc &) {
            throw cannotRead(
                name, "it is too large to hold in memory (more than " + std::to_string(bytes.size()) + " bytes)");
        }
    }
}

}  // namespace quorbel::meshio
