/*
 * Runs tasks in child processes, so that a crash or a hang ends the child and not the validator,
 * and turns the way each child ended into an Outcome. On Windows the program starts itself again
 * with the task's worker arguments; elsewhere it forks and calls the task's work in the child.
 * Both send their text back through a pipe. Pool::start adds a Child to running_, or puts a
 * Harness outcome straight into ended_ when none can be made. Pool::wait watches running_ until
 * ended_ holds something, and takeEnded hands out the oldest entry.
 */
#include "validator/isolate.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#if defined(_WIN32)
#include <bit>
#include <cstdint>

#include "interface/windows_api.h"
#else
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

namespace quorbel::validator {

#if defined(_WIN32)

namespace {

// Used for the program's path and for each argument, so that spaces and quotes in them reach the
// worker unchanged.
std::wstring quoted(const std::wstring &argument) {
    // The quoting CommandLineToArgvW undoes: backslashes doubled before a quote.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three, two for itself and one to escape the quote.
        // Backslashes before another character are literal and keep their number.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Backslashes at the end stand before the closing quote, so they are doubled as well;
    // otherwise the last one would escape that quote and join this argument to the next.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The length of -1 makes the count include the terminator, which the resize drops again. If the
// conversion fails, the length is 0, the buffer has one character and the result is empty.
std::wstring widen(const std::string &text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

}  // namespace

// One running worker. It owns the pipe's read end and both process handles until close, which
// finish calls last, so a Child is dropped from the pool once finish has given its outcome.
struct Pool::Child {
    std::size_t id = 0;
    PROCESS_INFORMATION process{};
    HANDLE readEnd = nullptr;
    std::chrono::milliseconds limit{0};
    // Until the worker has said it is running, this gathers the start of kWorkerRunning;
    // afterwards it holds the worker's output without that marker.
    std::string received;
    bool running = false;  // it has written kWorkerRunning
    ULONGLONG deadline = 0;

    // Reads what the pipe holds; false when it cannot.
    bool take(DWORD available) {
        // One call takes at most 4096 bytes. What is left stays in the pipe for the next look.
        char buffer[4096];
        DWORD got = 0;
        if (ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) == 0) {
            return false;
        }
        received.append(buffer, got);
        // The start limit holds until the worker says it is running, then the case's own.
        if (!running && received.starts_with(kWorkerRunning)) {
            running = true;
            received.erase(0, kWorkerRunning.size());
            deadline = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
        }
        return true;
    }

    // Ends the worker if it is still running, and tells how it ended.
    Outcome finish(bool timedOut) {
        Outcome outcome;
        if (timedOut) {
            // TerminateProcess only asks for the end; the wait makes sure that the process is gone
            // before its handles are closed.
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            // The same expiry means two things: a worker that was running has overrun its case,
            // while one that never said so is a failure of the harness and tells nothing about the
            // case.
            outcome =
                running
                    ? Outcome{Outcome::Status::Timeout, {}, "no end after " + std::to_string(limit.count()) + " ms"}
                    : Outcome{Outcome::Status::Harness,
                              {},
                              "the worker did not start within " + std::to_string(kWorkerStartLimit.count()) + " s"};
        } else {
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
            // This test comes before those on the exit code, because a worker that never began
            // says nothing about the module, whatever its code. An access violation after the
            // marker is a crash, reported as exit code 0xC0000005.
            if (!running) {
                outcome = {Outcome::Status::Harness,
                           {},
                           std::string("the worker ended before its work began, exit code ") + hex};
            } else if (code == static_cast<DWORD>(kWorkerCouldNotWrite)) {
                outcome = {Outcome::Status::Harness, {}, "the worker could not write its verdict"};
            } else if (code != 0) {
                // The output received before the crash is kept with the outcome.
                outcome = {Outcome::Status::Crashed, received, std::string("exit code ") + hex};
            } else {
                outcome.output = std::move(received);
            }
        }
        close();
        return outcome;
    }

    void close() {
        CloseHandle(readEnd);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        readEnd = nullptr;
    }

    // Takes what the worker wrote; the outcome once it has ended.
    std::optional<Outcome> watch() {
        DWORD available = 0;
        if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) == 0) {
            return finish(false);  // the worker has ended and its output is all read
        }
        if (available > 0) {
            return take(available) ? std::nullopt : std::optional(finish(false));
        }
        if (GetTickCount64() > deadline) {
            return finish(true);
        }
        // A timeout of zero merely polls. The worker may have written and exited after the peek
        // above found nothing, so the pipe is emptied before finish; otherwise the tail of its
        // output would be lost.
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            // Exited: take what is left in the pipe.
            while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) != 0 && available > 0 &&
                   take(available)) {
            }
            return finish(false);
        }
        return std::nullopt;
    }
};

// Workers still running are ended and waited for, and their outcomes are dropped.
Pool::~Pool() {
    for (const std::unique_ptr<Child> &child : running_) {
        TerminateProcess(child->process.hProcess, 1);
        WaitForSingleObject(child->process.hProcess, INFINITE);
        child->close();
    }
}

void Pool::start(std::size_t id, const Task &task) {
    wchar_t self[4096];
    const DWORD length = GetModuleFileNameW(nullptr, self, 4096);
    // A path that does not fit is cut short and reported with the full buffer size, so a length of
    // 4096 is refused along with 0.
    if (length == 0 || length >= 4096) {
        ended_.emplace_back(id, Outcome{Outcome::Status::Harness, {}, "the program's own path is unknown"});
        return;
    }
    std::wstring commandLine = quoted(self);
    for (const std::string &argument : task.workerArguments) {
        commandLine += L" " + quoted(widen(argument));
    }

    // Only this worker's write end is inheritable while it is created: this thread alone
    // starts workers, and closes each write end before the next start.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) {
        ended_.emplace_back(id, Outcome{Outcome::Status::Harness,
                                        {},
                                        "no pipe to a worker (error " + std::to_string(GetLastError()) + ")"});
        return;
    }
    // The attributes made both ends inheritable; the worker must have the write end only.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The worker's standard output is the pipe, while its errors and input are those of this
    // program.
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    auto child = std::make_unique<Child>();
    child->id = id;
    child->readEnd = readEnd;
    child->limit = task.limit;
    // The command line is passed as a writable buffer because CreateProcessW may modify it.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &child->process);
    // Taken before the CloseHandle calls, which could replace the error code.
    const DWORD startError = GetLastError();
    // This program's copy of the write end has to go: while it is open the pipe does not break
    // when the worker ends, and watch relies on the failing peek to see the end of the output.
    CloseHandle(writeEnd);
    if (started == 0) {
        CloseHandle(readEnd);
        ended_.emplace_back(id, Outcome{Outcome::Status::Harness,
                                        {},
                                        "the worker could not be created (error " + std::to_string(startError) + ")"});
        return;
    }
    // This first deadline covers the start alone; take sets the next one when the marker arrives.
    child->deadline = GetTickCount64() + static_cast<ULONGLONG>(std::chrono::milliseconds(kWorkerStartLimit).count());
    running_.push_back(std::move(child));
}

std::pair<std::size_t, Outcome> Pool::wait() {
    while (ended_.empty() && !running_.empty()) {
        bool changed = false;
        // The index stays put after an erase, since the next worker has moved into its place.
        for (std::size_t i = 0; i < running_.size();) {
            const std::size_t before = running_[i]->received.size();
            const bool wasRunning = running_[i]->running;
            if (std::optional<Outcome> outcome = running_[i]->watch()) {
                ended_.emplace_back(running_[i]->id, std::move(*outcome));
                running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                continue;
            }
            // The size alone would miss a marker that came in one read: it is added and erased
            // again, so the size goes from 0 to 0 while running turns true.
            changed = changed || running_[i]->received.size() != before || running_[i]->running != wasRunning;
            ++i;
        }
        // After any progress the workers are looked at again at once, as more output may be
        // waiting.
        if (!changed && !running_.empty()) {
            // Nothing to read: sleep until a worker ends, or a short while to look again.
            HANDLE handles[MAXIMUM_WAIT_OBJECTS];
            DWORD count = 0;
            for (; count < running_.size() && count < MAXIMUM_WAIT_OBJECTS; ++count) {
                handles[count] = running_[count]->process.hProcess;
            }
            // The wait wakes when a process ends, not when output arrives, hence the short limit
            // of 5 ms. Workers beyond MAXIMUM_WAIT_OBJECTS are not in the list, but the next pass
            // looks at them too.
            WaitForMultipleObjects(count, handles, FALSE, 5);
        }
    }
    return takeEnded();
}

// Counts the bits of the process's affinity mask, so a mask of 0xF0 gives 4. A failed call or an
// empty mask counts as one core.
int usableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) {
        return 1;
    }
    return std::popcount(static_cast<std::uint64_t>(process));
}

#else

namespace {

// A write to a pipe may take just part of the text, so the rest is sent from where it stopped. An
// interrupted write is repeated; any other failure ends the sending without a report.
void writeAll(int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

// One forked child, which finish must reap exactly once: it closes the read end and waits for the
// pid, after which neither may be used again.
struct Pool::Child {
    std::size_t id = 0;
    pid_t pid = 0;
    int readEnd = -1;
    std::chrono::milliseconds limit{0};
    std::chrono::steady_clock::time_point deadline;
    std::string output;

    // Ends the child if it is still running, reaps it and tells how it ended.
    Outcome finish(bool timedOut) {
        close(readEnd);
        readEnd = -1;
        if (timedOut) {
            kill(pid, SIGKILL);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Judged before the status, because the SIGKILL sent above would otherwise be reported as
        // a crash by signal 9.
        if (timedOut) {
            return {Outcome::Status::Timeout, {}, "no end after " + std::to_string(limit.count()) + " ms"};
        }
        if (WIFSIGNALED(status)) {
            const int signal = WTERMSIG(status);
            const char *name = strsignal(signal);
            return {Outcome::Status::Crashed,
                    {},
                    "signal " + std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : "")};
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            // The output is kept here because a child whose work threw has written the exception's
            // text to the pipe before leaving with status 3.
            return {Outcome::Status::Crashed, output, "exit status " + std::to_string(WEXITSTATUS(status))};
        }
        return {Outcome::Status::Completed, std::move(output), {}};
    }

    // Reads what the pipe holds; the outcome once the child has closed its end.
    std::optional<Outcome> take() {
        char buffer[4096];
        // Called when poll has reported the pipe, so the read does not wait. A closed write end is
        // reported as well and gives 0 bytes, which is how the end of the child is noticed.
        const ssize_t got = read(readEnd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            return std::nullopt;
        }
        if (got <= 0) {
            return finish(false);  // the child closed its end: it has ended or is ending
        }
        output.append(buffer, static_cast<std::size_t>(got));
        return std::nullopt;
    }
};

Pool::~Pool() {
    for (const std::unique_ptr<Child> &child : running_) {
        // Killing and reaping each child leaves no zombie behind; the outcome is of no use by now.
        static_cast<void>(child->finish(true));
    }
}

void Pool::start(std::size_t id, const Task &task) {
    int ends[2];
    if (pipe(ends) != 0) {
        ended_.emplace_back(id, Outcome{Outcome::Status::Harness, {}, std::string("no pipe: ") + std::strerror(errno)});
        return;
    }
    // Nothing buffered before the fork is written twice.
    static_cast<void>(std::fflush(nullptr));
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        ended_.emplace_back(
            id, Outcome{Outcome::Status::Harness, {}, std::string("no child process: ") + std::strerror(errno)});
        return;
    }
    // The child never leaves this branch. If it returned, a second copy of the validator would
    // carry on with the caller's work.
    if (pid == 0) {
        close(ends[0]);
        int status = 0;
        try {
            // The text is sent after the work has returned, so a child killed by a signal during
            // its work has sent nothing of its result.
            writeAll(ends[1], task.work());
        } catch (const std::exception &error) {
            writeAll(ends[1], std::string("exception ") + error.what() + "\n");
            status = 3;
        } catch (...) {
            status = 3;
        }
        close(ends[1]);
        // No exit handlers and no flushing of the parent's buffers: the child only ever
        // speaks through the pipe.
        _exit(status);
    }
    // The parent's copy is closed at once: with it open, read would never report the end of the
    // output, and children forked later would inherit it.
    close(ends[1]);
    auto child = std::make_unique<Child>();
    child->id = id;
    child->pid = pid;
    child->readEnd = ends[0];
    child->limit = task.limit;
    // The limit counts from the fork; there is no separate start limit as on Windows.
    child->deadline = std::chrono::steady_clock::now() + task.limit;
    running_.push_back(std::move(child));
}

std::pair<std::size_t, Outcome> Pool::wait() {
    while (ended_.empty() && !running_.empty()) {
        const auto now = std::chrono::steady_clock::now();
        // The poll may sleep until the earliest deadline among the children, and not longer, so
        // that a silent child is still ended on time.
        auto soonest = running_.front()->deadline;
        std::vector<pollfd> waits;
        for (const std::unique_ptr<Child> &child : running_) {
            soonest = std::min(soonest, child->deadline);
            waits.push_back({child->readEnd, POLLIN, 0});
        }
        // Rounded up, so that 0.4 ms left becomes a wait of 1 ms instead of 0, which would spin
        // until the deadline. Once nothing is left the poll is skipped, revents stay 0 and the
        // loop below ends the late child.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - now);
        const int ready = left.count() > 0 ? poll(waits.data(), waits.size(), static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Survivors are moved to a new list instead of erasing from running_, because waits[i]
        // belongs to running_[i] throughout the loop. Several children may end in one pass; their
        // outcomes queue in ended_.
        std::vector<std::unique_ptr<Child> > still;
        const auto then = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < running_.size(); ++i) {
            std::unique_ptr<Child> &child = running_[i];
            std::optional<Outcome> outcome;
            // Past its limit it ends, whatever it is writing.
            if (then >= child->deadline) {
                outcome = child->finish(true);
            } else if (waits[i].revents != 0) {
                outcome = child->take();
            }
            if (outcome) {
                ended_.emplace_back(child->id, std::move(*outcome));
            } else {
                still.push_back(std::move(child));
            }
        }
        running_ = std::move(still);
    }
    return takeEnded();
}

// Counts the cores this process may be scheduled on, which can be fewer than the machine has. The
// number of cores online is the fallback, and the result is at least 1.
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? static_cast<int>(online) : 1;
    }
    return std::max(1, CPU_COUNT(&set));
}

#endif

// Zero or a negative number of jobs becomes 1. Pool::start does not check jobs_ itself.
Pool::Pool(int jobs) : jobs_(std::max(1, jobs)) {}

std::pair<std::size_t, Outcome> Pool::takeEnded() {
    // Reached with an empty queue when wait found nothing running either, that is, when it was
    // called more often than start.
    if (ended_.empty()) {
        throw std::logic_error("a wait for a child with none running");
    }
    std::pair<std::size_t, Outcome> front = std::move(ended_.front());
    ended_.pop_front();
    return front;
}

Outcome runIsolated(const std::function<std::string()> &work, const std::vector<std::string> &workerArguments,
                    std::chrono::milliseconds limit) {
    // A pool for a single task: the outcome that wait returns must be this one, even if start
    // failed and queued a Harness outcome. Windows uses the worker arguments and other systems use
    // work, so both should describe the same task.
    Pool pool(1);
    pool.start(0, {work, workerArguments, limit});
    return pool.wait().second;
}

}  // namespace quorbel::validator
