// The files one run of a verb reads and writes: every target checked against the others
// before anything is written, staged together, and put in place together once the run
// has succeeded, or none of them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meshio/file_lock.h"
#include "meshio/output_file.h"

namespace quorbel::cli {

class OutputSet {
  public:
    // What a target may be besides a file of its own.
    enum class Kind {
        File,
        // A file read as writable in place, which it then replaces.
        InPlace,
        // A report, which its option alone puts on standard output and OPTION=FILE in a file.
        Report,
    };

    // A file the run reads, as messages call it ("the mesh file (--mesh)"); "-" is
    // standard input. `writableInPlace`: a target of Kind::InPlace may name it.
    void reads(const std::filesystem::path &path, std::string what, bool writableInPlace = false);
    // A file the run may write, with the option that names it; "-" is standard output.
    void writes(std::string option, const std::filesystem::path &path, Kind kind = Kind::File);

    // Checks every target before any is staged: against every file read, against each
    // other and against standard output, which carries the report, and each as a
    // StagedFile checks its target. Throws UsageError naming the option.
    void check();
    // Whether a target names a file the run reads (the mesh), to write it in place; known
    // after check().
    bool writesInPlace() const { return inPlace_.has_value(); }
    // Takes the lock of the file written in place, if there is one, held until the run's
    // files are in place, so that other runs on it wait. Throws UsageError when another
    // holds it too long.
    void lockFileWrittenInPlace();

    // Whether a target is standard output: the report then goes to standard error.
    bool writesStandardOutput() const;

    // The bytes of the target at `path` (as it was given to writes): staged beside its
    // file, or kept for standard output. Throws UsageError naming the option.
    void put(const std::filesystem::path &path, std::string_view bytes);
    void put(const std::filesystem::path &path, const std::function<void(meshio::ByteSink &)> &produce);

    // The target at `path` replaces the file the run read, as `read` stamps it: commit()
    // writes it only while that file is there as it was, and otherwise fails with
    // `changedMessage`. Given before put().
    void replacesRead(const std::filesystem::path &path, const meshio::FileStamp &read, std::string changedMessage);
    // The run's report: written to standard output by commit(), or to standard error when
    // a target has standard output, once every target is staged.
    void report(std::string_view text);

    // What was put for standard output, if anything.
    const std::optional<std::string> &standardOutput() const { return standardOutput_; }
    // The files staged so far, as "--output o.obj, --svg p.svg"; empty for none.
    std::string staged() const;

    // Once every target is staged: checks that no file to be replaced in place has
    // changed, writes the report and what standard output is to have, and only once it
    // took everything, puts every staged file in place, each in one step, the one
    // replaced in place first. A failure there is one the system gives at a rename, or a
    // file replaced in place changed at the last moment; the message names the files
    // already in place. Throws UsageError.
    void commit();

  private:
    struct Read {
        std::filesystem::path path;
        std::string what;
        bool writableInPlace;
    };
    struct Target {
        std::string option;
        std::filesystem::path path;
        Kind kind;
        std::optional<meshio::StagedFile> staged;
        std::optional<std::pair<meshio::FileStamp, std::string>> replacesRead;
    };

    Target &target(const std::filesystem::path &path);
    static void checkNotAStream(const Target &target);

    std::vector<Read> reads_;
    std::vector<Target> targets_;
    std::optional<std::string> standardOutput_;
    std::string report_;
    std::optional<std::filesystem::path> inPlace_;  // the file read that a target replaces
    std::optional<meshio::FileLock> lock_;
};

}  // namespace quorbel::cli
