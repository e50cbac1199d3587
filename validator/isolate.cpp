#include "validator/isolate.h"

#include <cstdio>
#include <exception>

#if defined(_WIN32)
#include "interface/windows_api.h"
#else
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

namespace quorbel::validator {

#if defined(_WIN32)

namespace {

std::wstring quoted(const std::wstring &argument) {
    // The quoting CommandLineToArgvW undoes: backslashes doubled before a quote.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring widen(const std::string &text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

}  // namespace

Outcome runIsolated(const std::function<std::string()> & /*work*/, const std::vector<std::string> &workerArguments,
                    std::chrono::milliseconds limit) {
    wchar_t self[4096];
    const DWORD length = GetModuleFileNameW(nullptr, self, 4096);
    if (length == 0 || length >= 4096) {
        return {Outcome::Status::Harness, {}, "the program's own path is unknown"};
    }
    std::wstring commandLine = quoted(self);
    for (const std::string &argument : workerArguments) {
        commandLine += L" " + quoted(widen(argument));
    }

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) {
        return {Outcome::Status::Harness, {}, "no pipe to a worker (error " + std::to_string(GetLastError()) + ")"};
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    const DWORD startError = GetLastError();
    CloseHandle(writeEnd);
    if (started == 0) {
        CloseHandle(readEnd);
        return {
            Outcome::Status::Harness, {}, "the worker could not be created (error " + std::to_string(startError) + ")"};
    }

    // The output is small; read it on this thread until the worker closes its end. The
    // start limit holds until the worker says it is running, then the case's own.
    std::string received;
    bool running = false;
    ULONGLONG deadline =
        GetTickCount64() + static_cast<ULONGLONG>(std::chrono::milliseconds(kWorkerStartLimit).count());
    const auto take = [&](DWORD available) {
        char buffer[4096];
        DWORD got = 0;
        if (ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) == 0) {
            return false;
        }
        received.append(buffer, got);
        if (!running && received.starts_with(kWorkerRunning)) {
            running = true;
            received.erase(0, kWorkerRunning.size());
            deadline = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
        }
        return true;
    };
    bool timedOut = false;
    for (;;) {
        DWORD available = 0;
        if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) == 0) {
            break;  // the worker has ended and its output is all read
        }
        if (available > 0) {
            if (!take(available)) {
                break;
            }
            continue;
        }
        if (GetTickCount64() > deadline) {
            timedOut = true;
            break;
        }
        if (WaitForSingleObject(process.hProcess, 5) == WAIT_OBJECT_0) {
            // Exited: take what is left in the pipe, then stop.
            while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) != 0 && available > 0 &&
                   take(available)) {
            }
            break;
        }
    }
    Outcome outcome;
    if (timedOut) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        outcome = running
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
        if (!running) {
            outcome = {
                Outcome::Status::Harness, {}, std::string("the worker ended before its work began, exit code ") + hex};
        } else if (code == static_cast<DWORD>(kWorkerCouldNotWrite)) {
            outcome = {Outcome::Status::Harness, {}, "the worker could not write its verdict"};
        } else if (code != 0) {
            outcome = {Outcome::Status::Crashed, received, std::string("exit code ") + hex};
        } else {
            outcome.output = std::move(received);
        }
    }
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
}

#else

namespace {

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

Outcome runIsolated(const std::function<std::string()> &work, const std::vector<std::string> & /*workerArguments*/,
                    std::chrono::milliseconds limit) {
    int ends[2];
    if (pipe(ends) != 0) {
        return {Outcome::Status::Harness, {}, std::string("no pipe: ") + std::strerror(errno)};
    }
    // Nothing buffered before the fork is written twice.
    static_cast<void>(std::fflush(nullptr));
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return {Outcome::Status::Harness, {}, std::string("no child process: ") + std::strerror(errno)};
    }
    if (child == 0) {
        close(ends[0]);
        int status = 0;
        try {
            writeAll(ends[1], work());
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
    close(ends[1]);

    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{ends[0], POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // the child closed its end: it has ended or is ending
        }
        outcome.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    if (timedOut) {
        kill(child, SIGKILL);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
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
        return {Outcome::Status::Crashed, outcome.output, "exit status " + std::to_string(WEXITSTATUS(status))};
    }
    return outcome;
}

#endif

}  // namespace quorbel::validator
