// Reading a file the user names: only a regular file, and no more of it than it held
// when it was opened, so that a device, a FIFO or a growing file cannot hang the tool
// or fill its memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorbel::meshio {

// A file that cannot be read. what() is one line: the file, "cannot be read", and why.
class InputFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A stream that holds more than was to be read of it.
class InputTooLargeError : public InputFileError {
  public:
    using InputFileError::InputFileError;
};

// How much a file may grow while it is read beyond the size it had when opened. Files
// that report less than they hold (those of /proc report 0) are read up to this much.
inline constexpr std::size_t kReadGrowthMargin = std::size_t{64} * 1024;

// What tells one file from another and from itself changed: which file it is (device
// and file number), its size, and when its bytes and its status last changed (in
// nanoseconds of the system's clock). Windows keeps no status change: 0 there.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file at `path` (a link is followed), if there is one.
std::optional<FileStamp> stampOf(const std::filesystem::path &path);

// The bytes of the regular file at `path` (a link is followed). Anything else (a
// directory, a FIFO, a device, a socket) is refused without reading from it; a FIFO
// with no writer does not block. A file that grows by more than kReadGrowthMargin while
// it is read is refused. Throws InputFileError.
std::string readRegularFile(const std::filesystem::path &path);
// As above, and `stamp` is the file's as it was opened.
std::string readStampedFile(FileStamp &stamp, const std::filesystem::path &path);

// A regular file opened as readRegularFile opens it, for reading in pieces from its
// start. Throws InputFileError.
class InputFile {
  public:
    explicit InputFile(const std::filesystem::path &path);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    InputFile(InputFile &&) = delete;
    InputFile &operator=(InputFile &&) = delete;

    // The size the file had when it was opened.
    std::uintmax_t size() const { return size_; }
    // The file's stamp when it was opened.
    const FileStamp &stamp() const { return stamp_; }
    // Up to `size` bytes from where the last read ended into `data`: fewer only at the
    // end of the file, and 0 there. Throws InputFileError.
    std::size_t read(char *data, std::size_t size);

  private:
    std::string name_;  // as messages call the file
    int descriptor_ = -1;
    std::uintmax_t size_ = 0;
    FileStamp stamp_;
};

// A regular file read through in pieces, as readRegularFile reads it whole, so that what
// is held of it is the caller's buffer alone: a file that grows by more than
// kReadGrowthMargin while it is read is refused, and so is one of more than `limit` bytes
// (InputTooLargeError), at once when its size tells, without reading past it. Throws
// InputFileError.
class BoundedInput {
  public:
    BoundedInput(const std::filesystem::path &path, std::uint64_t limit);

    // The size the file had when it was opened.
    std::uintmax_t size() const { return file_.size(); }
    // Up to `size` bytes from where the last read ended into `data`; 0 at the end of the
    // file. Throws InputFileError.
    std::size_t read(char *data, std::size_t size);

  private:
    InputFile file_;
    std::string name_;     // as messages call the file
    std::uint64_t limit_;  // the most bytes read
    std::uint64_t read_ = 0;
};

// How much of a stream (standard input) is read by default: a mesh larger than this is
// not one a user pipes in, and an endless stream (/dev/zero) ends here.
inline constexpr std::uint64_t kStreamLimit = std::uint64_t{4} * 1024 * 1024 * 1024;

// The bytes of the already open `descriptor` (a pipe, a regular file, a device) up to
// its end. A directory is refused, and so is a stream of more than `limit` bytes
// (InputTooLargeError), without reading past it. Messages call it `name`. Throws
// InputFileError.
std::string readStream(int descriptor, const std::string &name, std::uint64_t limit);

}  // namespace quorbel::meshio
