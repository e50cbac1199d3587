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
#include <vector>

#include "meshio/output_file.h"

namespace quorbel::cli {

class OutputSet {
  public:
    // A file the run reads, as messages call it ("the mesh file (--mesh)"); "-" is
    // standard input. `writableInPlace`: --output may name it, to write it in place.
    void reads(const std::filesystem::path &path, std::string what, bool writableInPlace = false);
    // A file the run may write, with the option that names it; "-" is standard output.
    void writes(std::string option, const std::filesystem::path &path);

    // Checks every target before any is staged: against every file read, against each
    // other and against standard output, which carries the report, and each as a
    // StagedFile checks its target. Throws UsageError naming the option.
    void check() const;

    // Whether a target is standard output: the report then goes to standard error.
    bool writesStandardOutput() const;

    // The bytes of the target at `path` (as it was given to writes): staged beside its
    // file, or kept for standard output. Throws UsageError naming the option.
    void put(const std::filesystem::path &path, std::string_view bytes);
    void put(const std::filesystem::path &path, const std::function<void(meshio::ByteSink &)> &produce);

    // What was put for standard output, if anything.
    const std::optional<std::string> &standardOutput() const { return standardOutput_; }
    // The files staged so far, as "--output o.obj, --svg p.svg"; empty for none.
    std::string staged() const;

    // Writes what standard output is to have, with what the run printed there before,
    // and only once it took everything, puts every staged file in place, each in one
    // step. A failure there, after every file was staged, is one the system gives at a
    // rename; the message names the option and the files already in place. Throws
    // UsageError.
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
        std::optional<meshio::StagedFile> staged;
    };

    Target &target(const std::filesystem::path &path);

    std::vector<Read> reads_;
    std::vector<Target> targets_;
    std::optional<std::string> standardOutput_;
};

}  // namespace quorbel::cli
