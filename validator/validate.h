// The validator: loads a module, checks what loading shows, then runs seeded random
// cases of every command, each in a child process of its own, and tells each check's
// outcome with the smallest failing case and the command that replays it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "validator/isolate.h"

namespace quorbel::validator {

struct Options {
    std::filesystem::path module;
    int runs = 0;  // cases per command
    std::uint64_t seed = 0;
    std::optional<std::string> only;  // a regular expression over command names
    std::optional<int> caseIndex;     // only this case
    std::chrono::milliseconds timeout{10000};
    // Cases run at once, each in its own child; 0 for as many as the cores this process
    // may use. The report is the same whatever the number.
    int jobs = 0;
    // How the program was started, for the replay command.
    std::string program = "quorbel-host";
    // Told after each case of a command: the command, the cases done and its cases in all.
    std::function<void(const std::string &command, int done, int total)> progress;
};

// Harness: the check's child process could not be started, for a fault of the
// validator's machinery; it tells nothing of the module, good or bad.
enum class Status { Success, Failed, Crashed, Timeout, Skipped, Harness };
const char *statusName(Status status);

struct CheckLine {
    std::string command;  // empty for the checks of loading
    std::string name;
    Status status = Status::Success;
    int cases = 0;      // the cases that gave this check something to check
    int failures = 0;   // of those, the ones that broke it
    int unstarted = 0;  // cases that could not be started, counted in neither
    // Why it failed or was skipped; for a failure, what the smallest failing case broke.
    std::vector<std::string> details;
    std::optional<int> smallestCase;
    std::string caseDescription;
    std::string replay;
};

struct Report {
    std::filesystem::path module;
    std::uint64_t seed = 0;
    int runs = 0;
    std::optional<int> caseIndex;
    std::chrono::milliseconds timeout{0};
    std::vector<CheckLine> lines;

    // Every check held: each is a Success or Skipped.
    bool passed() const;
    // A check failed against the module: Failed, Crashed or Timeout.
    bool moduleFailed() const;
};

// Thrown when --only matches none of the commands the module lists: a mistake in the
// command line, not a finding.
class NoCommandMatched : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How each check's work is run apart from the validator, one at a time: runIsolated, but
// for tests.
using Isolator =
    std::function<Outcome(const std::function<std::string()> &work, const std::vector<std::string> &workerArguments,
                          std::chrono::milliseconds limit)>;

// In a Pool of options.jobs children.
Report validate(const Options &options);
Report validate(const Options &options, const Isolator &isolate);
// Children that may end in any order: the report is told in the cases' order all the same.
Report validate(const Options &options, Children &children);

// The child's side where the program runs itself again for each case (Windows): runs
// case `index` of `command` and writes its verdict to standard output.
int runWorker(const std::filesystem::path &module, std::uint64_t seed, const std::string &command, int index);

}  // namespace quorbel::validator
