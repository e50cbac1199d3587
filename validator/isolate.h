// Running a piece of work in a child process of its own, with a time limit, so that a
// crash or a hang in the module is reported, not suffered.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
// A worker's exit code when it could not have a clipboard of its own, before its work.
inline constexpr int kWorkerNoClipboard = 124;

// A piece of work to run apart. Where fork exists, `work` runs in a forked child and its
// result is its output. Else the program runs itself again with `workerArguments` (after
// the program's path), and the output is what that process writes to its standard output
// after kWorkerRunning.
struct Task {
    std::function<std::string()> work;
    std::vector<std::string> workerArguments;
    std::chrono::milliseconds limit{0};
};

// Children that run tasks, up to capacity() at once, each with its own time limit.
class Children {
  public:
    virtual ~Children() = default;
    virtual int capacity() const = 0;
    // Starts the task now; `id` comes back with its outcome.
    virtual void start(std::size_t id, const Task &task) = 0;
    // Waits until a started task has ended, in whatever order they end. Only while one runs.
    virtual std::pair<std::size_t, Outcome> wait() = 0;
};

// The system's children: processes that run at the same time, watched by this thread alone
// (a forked child then starts with no other thread's lock held).
class Pool final : public Children {
  public:
    explicit Pool(int jobs);
    ~Pool() override;  // ends and reaps any child still running
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    int capacity() const override { return jobs_; }
    void start(std::size_t id, const Task &task) override;
    std::pair<std::size_t, Outcome> wait() override;

  private:
    struct Child;
    std::pair<std::size_t, Outcome> takeEnded();
    int jobs_;
    std::vector<std::unique_ptr<Child>> running_;
    std::deque<std::pair<std::size_t, Outcome>> ended_;  // told by start, or ended together
};

// One task in a child of its own, waited for.
Outcome runIsolated(const std::function<std::string()> &work, const std::vector<std::string> &workerArguments,
                    std::chrono::milliseconds limit);

// The processors this process may run on (its affinity), at least 1.
int usableCores();

}  // namespace quorbel::validator
