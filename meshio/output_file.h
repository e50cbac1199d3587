// Every file the tool writes is replaced whole or not at all: staged beside its target,
// then put in place only once everything a run writes is staged.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "meshio/read_file.h"

namespace quorbel::meshio {

// A file that cannot be written. what() is one line naming the file and the reason.
class OutputFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file to be replaced in place that is no longer the one read: another program wrote
// it, or put another file in its place. what() is the message the caller gave.
class TargetChangedError : public OutputFileError {
  public:
    using OutputFileError::OutputFileError;
};

// Where bytes go a piece at a time: a file being staged, or a string.
class ByteSink {
  public:
    virtual void append(std::string_view bytes) = 0;

  protected:
    ByteSink() = default;
    ~ByteSink() = default;
    ByteSink(const ByteSink &) = default;
    ByteSink &operator=(const ByteSink &) = default;
};

// A sink that keeps what it is given.
class StringSink final : public ByteSink {
  public:
    void append(std::string_view bytes) override { text_.append(bytes); }
    std::string &text() { return text_; }

  private:
    std::string text_;
};

// The file a path designates for writing: a symbolic link is followed to the file it
// names, so that writing keeps the link. The path itself when it is no link.
std::filesystem::path writtenFile(const std::filesystem::path &target);

// One file's new bytes, written and flushed to a temporary file in the target's folder
// and made the target by commit(). The temporary file has no name where the system
// offers that (Linux), so a process killed before commit leaves nothing behind;
// elsewhere it is created exclusively under a new name, never through a link, and on
// Windows marked for deletion until commit, which the system carries out when a
// killed process's handles close. Its name fits wherever the target's does.
// Destroyed uncommitted, it is discarded and the target stays as it was.
class StagedFile {
  public:
    // Checks the target and writes `bytes` aside. A target that exists must be a
    // regular file that the user may write; a link is followed (see writtenFile).
    // The new file keeps the permissions of the one it replaces, and its owner and
    // group where the process may set them (root may; another user keeps only a group
    // it belongs to). Throws OutputFileError.
    StagedFile(const std::filesystem::path &target, std::string_view bytes);
    // As above, with the bytes that `produce` hands its sink, written as they come
    // through a small buffer. Whatever `produce` throws discards the staged file and
    // passes on.
    StagedFile(const std::filesystem::path &target, const std::function<void(ByteSink &)> &produce);
    ~StagedFile();
    StagedFile(StagedFile &&other) noexcept;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;
    StagedFile &operator=(StagedFile &&) = delete;

    // Makes commit() replace the target only while it is the file `read` stamps, with
    // nothing written to it since: a file replaced in place never loses what another
    // program put there after it was read. `changedMessage` is what TargetChangedError
    // says when it is not.
    void replaceOnly(const FileStamp &read, std::string changedMessage);
    // Throws TargetChangedError when the target is already not the file replaceOnly
    // names; nothing when there is none. commit() checks again, as late as it can.
    void checkUnchanged() const;
    // Whether replaceOnly was given.
    bool replacesInPlace() const { return expected_.has_value(); }

    // Replaces the target with the staged bytes in one step: a reader sees the old
    // file or the new one, never a part of either. A target that did not exist gets
    // the staged file under its own name straight away, so that no other name is ever
    // seen. With replaceOnly, on Linux the two files are swapped in one step and the
    // one taken out is checked to be the file read; if not, they are swapped back.
    // Throws OutputFileError, TargetChangedError.
    void commit();

    // The file that commit() replaces, a link's target resolved.
    const std::filesystem::path &file() const { return file_; }

  private:
    void open();
    void finish(int failure);
    void discard() noexcept;
    // checkUnchanged(), the staged file discarded first when it throws.
    void discardIfChanged();
    void nameTemporary();
    void putInPlace();
    void exchangeInPlace();

    std::filesystem::path target_;  // as given, for messages
    std::filesystem::path file_;
    std::filesystem::path temporary_;  // empty while the staged file has no name
    int descriptor_ = -1;
    bool existed_ = false;
    bool committed_ = false;
    std::optional<FileStamp> expected_;
    std::string changedMessage_;
};

// The checks a StagedFile makes of its target before it writes anything, for a caller
// that checks every target of a run before it stages any: what exists there is a
// regular file that the user may write, its folder exists and may be written, and its
// name fits. Throws OutputFileError.
void checkTarget(const std::filesystem::path &target);

// Stops the process (SIGSTOP) at a named step of a run when the environment variable
// QUORBEL_HOST_TEST_STOP lists the step, comma-separated, so that a test can change or
// kill what the run works on at exactly that point, not by timing; on Windows, which
// has no such signal, it waits there a minute to be killed. Nothing elsewhere.
void stopForTest(std::string_view step);

// Stages and commits one file.
void replaceFile(const std::filesystem::path &target, std::string_view bytes);

}  // namespace quorbel::meshio
