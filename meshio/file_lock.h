// The lock that runs of this tool take on a mesh they write in place, from before they
// read it until its new bytes are in place, so that two runs on one file both keep
// their edits instead of one replacing the other's.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace quorbel::meshio {

// An advisory lock: it keeps out the runs that ask for it, not other programs, which the
// check at commit (StagedFile::replaceOnly) keeps from losing what they wrote.
class FileLock {
  public:
    // Waits up to `patience` for the lock on the file at `path`. The lock is on the file,
    // so a run that waited while another replaced it takes the lock on the new file,
    // whose bytes it then reads. A path that leads to no regular file is not locked: the
    // read reports it; nor is a file on a file system that has no locks. Throws
    // OutputFileError when the lock is still held after `patience`.
    FileLock(const std::filesystem::path &path, std::chrono::milliseconds patience);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&) = delete;

  private:
    std::intptr_t handle_ = -1;  // the file's descriptor (flock), or a mutex on Windows
};

// How long a run waits for another's lock: longer than any run on a mesh the tool reads.
inline constexpr std::chrono::milliseconds kLockPatience{120000};

}  // namespace quorbel::meshio
