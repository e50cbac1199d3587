// Running a piece of work in a child process of its own, with a time limit, so that a
// crash or a hang in the module is reported, not suffered.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quorbel::validator {

struct Outcome {
    enum class Status { Completed, Crashed, Timeout };
    Status status = Status::Completed;
    std::string output;  // what the work wrote, when it completed
    std::string detail;  // how it ended otherwise: the signal, the exit status
};

// Where fork exists, `work` runs in a forked child and its result is its output. Else
// the program runs itself again with `workerArguments` (after the program's path), and
// the output is what that process writes to its standard output.
Outcome runIsolated(const std::function<std::string()> &work, const std::vector<std::string> &workerArguments,
                    std::chrono::milliseconds limit);

}  // namespace quorbel::validator
