// Running a piece of work in a child process of its own, with a time limit, so that a
// crash or a hang in the module is reported, not suffered.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel::validator {

struct Outcome {
    // Harness: the work never ran, for a fault of this machinery (no pipe, no child
    // process, a worker that did not start), so nothing is known of the module.
    enum class Status { Completed, Crashed, Timeout, Harness };
    Status status = Status::Completed;
    std::string output;  // what the work wrote, when it completed
    std::string detail;  // how it ended otherwise: the signal, the exit status
};

// What a worker writes first, once it is running and before it starts its work. The time
// limit counts from there: starting a process is the system's time, and under Wine it
// is seconds when no wineserver is running.
inline constexpr std::string_view kWorkerRunning = "quorbel-host worker running\n";
// How long a worker may take to write kWorkerRunning before the harness gives up on it:
// far above the Wine starts measured (a worker 0.1 s, a new prefix 4.1 s).
inline constexpr std::chrono::seconds kWorkerStartLimit{30};
// A worker's exit code when it could not write its verdict to the parent.
inline constexpr int kWorkerCouldNotWrite = 125;

// Where fork exists, `work` runs in a forked child and its result is its output. Else
// the program runs itself again with `workerArguments` (after the program's path), and
// the output is what that process writes to its standard output after kWorkerRunning.
Outcome runIsolated(const std::function<std::string()> &work, const std::vector<std::string> &workerArguments,
                    std::chrono::milliseconds limit);

}  // namespace quorbel::validator
