// OutputSet: files compared by what they are (device and file number), not by their names.
#include "cli/output_set.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

#include "cli/mesh_input.h"
#include "cli/usage_error.h"
#include "text/visible.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h.
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace quorbel::cli {

namespace {

// What makes a file the file it is, whatever names lead to it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity &) const = default;
};

// A standard stream is a file of the run when it is a regular file; a terminal, a pipe or
// /dev/null may well be both standard input and standard output.
enum class Stream { Input, Output, Error };

#if defined(_WIN32)
std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(handle, &information) == 0) {
        return std::nullopt;
    }
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}
std::optional<FileIdentity> identityOf(const fs::path &path) {
    // Opened for no access at all, which neither changes the file nor waits for it.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = identityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}
HANDLE handleOf(Stream stream) {
    switch (stream) {
    case Stream::Input: return GetStdHandle(STD_INPUT_HANDLE);
    case Stream::Output: return GetStdHandle(STD_OUTPUT_HANDLE);
    case Stream::Error: return GetStdHandle(STD_ERROR_HANDLE);
    }
    return INVALID_HANDLE_VALUE;
}
std::optional<FileIdentity> identityOf(Stream stream) { return identityOfHandle(handleOf(stream)); }
// Windows names no pipe or console by a path a target could give.
std::optional<FileIdentity> identityOfAny(Stream stream) { return identityOf(stream); }
#else
std::optional<FileIdentity> identityOf(const fs::path &path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
int descriptorOf(Stream stream) {
    switch (stream) {
    case Stream::Input: return 0;
    case Stream::Output: return 1;
    case Stream::Error: return 2;
    }
    return -1;
}
std::optional<FileIdentity> identityOf(Stream stream, bool regularOnly) {
    struct stat status {};
    if (::fstat(descriptorOf(stream), &status) != 0 || (regularOnly && !S_ISREG(status.st_mode))) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
std::optional<FileIdentity> identityOf(Stream stream) { return identityOf(stream, true); }
// Whatever the stream is: a pipe or a terminal too, which /dev/stdout and its kin name.
std::optional<FileIdentity> identityOfAny(Stream stream) { return identityOf(stream, false); }
#endif

// The file a path designates: standard input for a read of "-".
std::optional<FileIdentity> identityOfRead(const fs::path &path) {
    return isStandardStream(path) ? identityOf(Stream::Input) : identityOf(path);
}

// Where a path that names no file yet would put one: a link is followed, as the writer
// follows it.
fs::path placeOf(const fs::path &path) {
    std::error_code error;
    fs::path file = path;
    try {
        file = meshio::writtenFile(path);
    } catch (const meshio::OutputFileError &) {
        // A loop of links: the target's own check reports it.
    }
    return fs::weakly_canonical(fs::absolute(file, error), error);
}

#if defined(_WIN32)
// A place with its folders' short (8.3) names spelt out in full, as far as they exist:
// what does not exist yet has no short name.
fs::path longForm(const fs::path &place) {
    fs::path existing = place;
    fs::path rest;
    while (existing.has_relative_path()) {
        const DWORD size = GetLongPathNameW(existing.c_str(), nullptr, 0);
        if (size != 0) {
            std::wstring name(size, L'\0');
            const DWORD length = GetLongPathNameW(existing.c_str(), name.data(), size);
            if (length != 0 && length < size) {
                name.resize(length);
                return (rest.empty() ? fs::path(name) : fs::path(name) / rest).lexically_normal();
            }
        }
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
    return place.lexically_normal();
}
// Whether two places are one, as Windows' file systems take names: without regard to
// case, by the system's own rule for that, and short names as the long ones.
bool samePlace(const fs::path &a, const fs::path &b) {
    const std::wstring longA = longForm(a).native();
    const std::wstring longB = longForm(b).native();
    return CompareStringOrdinal(longA.c_str(), static_cast<int>(longA.size()), longB.c_str(),
                                static_cast<int>(longB.size()), TRUE) == CSTR_EQUAL;
}
#else
// Linux's file systems take a name's bytes as they are, case and all.
bool samePlace(const fs::path &a, const fs::path &b) { return a == b; }
#endif

// Whether two paths name one file: by what the file is where both exist, else by the
// place each resolves to. Standard input for "-".
bool sameFile(const fs::path &a, const fs::path &b) {
    const std::optional<FileIdentity> identityA = identityOfRead(a);
    const std::optional<FileIdentity> identityB = identityOfRead(b);
    if (identityA || identityB) {
        return identityA == identityB;
    }
    return !isStandardStream(a) && !isStandardStream(b) && samePlace(placeOf(a), placeOf(b));
}

}  // namespace

void OutputSet::reads(const fs::path &path, std::string what, bool writableInPlace) {
    reads_.push_back({path, std::move(what), writableInPlace});
}

void OutputSet::writes(std::string option, const fs::path &path, Kind kind) {
    targets_.push_back({std::move(option), path, kind, std::nullopt, std::nullopt});
}

bool OutputSet::writesStandardOutput() const {
    for (const Target &target : targets_) {
        if (isStandardStream(target.path)) {
            return true;
        }
    }
    return false;
}

// A target that is standard output or standard error, by whatever name: what it wrote
// would land in the report or in the messages, or in the log they are sent to.
void OutputSet::checkNotAStream(const Target &target) {
    const std::optional<FileIdentity> identity = identityOf(target.path);
    if (!identity) {
        return;
    }
    const std::string named = target.option + ": " + text::visible(target.path);
    if (identity == identityOf(Stream::Output)) {
        throw UsageError(named + " is standard output, where the report goes: give " + target.option +
                         " - to have it there instead");
    }
    if (identity == identityOfAny(Stream::Output)) {
        throw UsageError(named + " is standard output; use " + target.option + " -");
    }
    if (identity == identityOfAny(Stream::Error)) {
        throw UsageError(named + " is standard error, where messages go: give another file");
    }
}

void OutputSet::check() {
    const std::optional<FileIdentity> output = identityOf(Stream::Output);
    // Standard output carries the report whatever the options, so no file read may be it.
    for (const Read &read : reads_) {
        if (output && identityOfRead(read.path) == output) {
            throw UsageError("standard output is " + read.what + ": the report would be written into it");
        }
    }
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        const Target &target = targets_[i];
        const bool standard = isStandardStream(target.path);
        for (std::size_t j = 0; j < i; ++j) {
            const Target &other = targets_[j];
            if (standard && isStandardStream(other.path)) {
                throw UsageError(other.option + " and " + target.option + " both name standard output (-)" +
                                 (target.kind == Kind::Report ? ": give " + target.option + "=FILE" : ""));
            }
            if (!standard && !isStandardStream(other.path) && sameFile(target.path, other.path)) {
                throw UsageError(other.option + " and " + target.option + " both name " + text::visible(target.path));
            }
        }
        if (standard) {
            continue;
        }
        for (const Read &read : reads_) {
            if (!sameFile(target.path, read.path)) {
                continue;
            }
            if (!(read.writableInPlace && target.kind == Kind::InPlace)) {
                throw UsageError(target.option + ": " + text::visible(target.path) + " is " + read.what + "; " +
                                 target.option + " would replace it");
            }
            inPlace_ = read.path;
        }
        checkNotAStream(target);
    }
    for (const Target &target : targets_) {
        if (!isStandardStream(target.path)) {
            try {
                meshio::checkTarget(target.path);
            } catch (const meshio::OutputFileError &error) {
                throw UsageError(target.option + ": " + error.what());
            }
        }
    }
}

OutputSet::Target &OutputSet::target(const fs::path &path) {
    for (Target &target : targets_) {
        if (target.path == path) {
            return target;
        }
    }
    throw std::logic_error("a file put that is no target of the run: " + path.string());
}

void OutputSet::put(const fs::path &path, std::string_view bytes) {
    put(path, [bytes](meshio::ByteSink &sink) { sink.append(bytes); });
}

void OutputSet::put(const fs::path &path, const std::function<void(meshio::ByteSink &)> &produce) {
    Target &target = this->target(path);
    if (isStandardStream(path)) {
        meshio::StringSink sink;
        produce(sink);
        standardOutput_ = std::move(sink.text());
        return;
    }
    try {
        target.staged.emplace(path, produce);
    } catch (const meshio::OutputFileError &error) {
        throw UsageError(target.option + ": " + error.what());
    }
    if (target.replacesRead) {
        target.staged->replaceOnly(target.replacesRead->first, target.replacesRead->second);
    }
}

void OutputSet::replacesRead(const fs::path &path, const meshio::FileStamp &read, std::string changedMessage) {
    target(path).replacesRead.emplace(read, std::move(changedMessage));
}

void OutputSet::report(std::string_view text) { report_ += text; }

void OutputSet::lockFileWrittenInPlace() {
    if (!inPlace_) {
        return;
    }
    try {
        lock_.emplace(*inPlace_, meshio::kLockPatience);
    } catch (const meshio::OutputFileError &error) {
        throw UsageError(error.what());
    }
}

std::string OutputSet::staged() const {
    std::string list;
    for (const Target &target : targets_) {
        if (target.staged) {
            list += (list.empty() ? "" : ", ") + target.option + " " + text::visible(target.path);
        }
    }
    return list;
}

namespace {

// Writes all of `bytes` to `stream` and flushes it; false when it did not take them.
bool writeWhole(std::ostream &stream, const std::string &bytes) {
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    stream.flush();
    return static_cast<bool>(stream);
}

}  // namespace

void OutputSet::commit() {
    meshio::stopForTest("staged");
    // A file to be replaced in place that another program changed since the run read it
    // fails the run now, before its report says it is done.
    for (const Target &target : targets_) {
        if (target.staged) {
            try {
                target.staged->checkUnchanged();
            } catch (const meshio::TargetChangedError &error) {
                throw UsageError(error.what());
            }
        }
    }
    // The report, then standard output, as they cannot be taken back: a report that does
    // not reach it fails the run before any file is put in place. A target on standard
    // output sends the report to standard error.
    const bool reportOnError = writesStandardOutput();
    if (reportOnError && !report_.empty()) {
        std::cerr.flush();
        static_cast<void>(std::fwrite(report_.data(), 1, report_.size(), stderr));
        static_cast<void>(std::fflush(stderr));
    }
    std::cout.flush();
#if defined(_WIN32)
    if (standardOutput_) {
        // The bytes as they are: no line ending rewritten.
        _setmode(_fileno(stdout), _O_BINARY);
    }
#endif
    errno = 0;
    const std::string none;
    const std::string &out = !reportOnError ? report_ : standardOutput_ ? *standardOutput_ : none;
    if (!writeWhole(std::cout, out)) {
        throw UsageError(std::string("standard output: cannot be written: ") + std::strerror(errno != 0 ? errno : EIO));
    }
    meshio::stopForTest("reported");
    // A file replaced in place first: it is the one that can still find it changed.
    std::string done;
    for (const bool inPlace : {true, false}) {
        for (Target &target : targets_) {
            if (!target.staged || target.staged->replacesInPlace() != inPlace) {
                continue;
            }
            try {
                target.staged->commit();
            } catch (const meshio::TargetChangedError &error) {
                throw UsageError(error.what() + (done.empty() ? "" : " (already written: " + done + ")"));
            } catch (const meshio::OutputFileError &error) {
                throw UsageError(target.option + ": " + error.what() +
                                 (done.empty() ? "" : " (already written: " + done + ")"));
            }
            done += (done.empty() ? "" : ", ") + target.option + " " + text::visible(target.path);
            meshio::stopForTest("committed");
        }
    }
}

}  // namespace quorbel::cli
