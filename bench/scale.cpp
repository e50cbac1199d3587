// quorbel_scale: quorbel-host run on an OBJ and an LWO2 of 10^6 points: the whole of a SetQuorbel run beside
// quorbel_floor_run, the shortest program of the same job; and its reading, command and writing timed apart,
// each beside its floor run by turns with it: std::from_chars of the same number texts, std::to_chars of the
// same doubles, the disk reading and writing the same bytes, and cp of the same file; with the run's peak
// memory, at one grid size or several.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/scale_files.h"
#include "catalog/facts.h"
#include "interface/host_api.h"
#include "meshio/mesh_file.h"
#include "standin/host.h"
#include "standin/module.h"

namespace {

namespace fs = std::filesystem;
using quorbel::bench::Grid;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Keeps a computed value alive, so that the work that made it is not optimised away.
volatile double gSink = 0.0;

// The last read usually comes up short and fails, so gcount decides whether its bytes are still
// taken: a file of 70000 bytes arrives as 65536 and 4464. A file that could not be opened never
// reaches end-of-file and so throws, while an empty one gives an empty string.
std::string slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (!in.eof()) {
        throw std::runtime_error(path.string() + ": cannot be read");
    }
    return bytes;
}

// Takes its values by copy because it sorts them, and needs at least one. An even count gives the
// mean of the middle two: 1, 2, 3, 10 gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- The tool ----

struct HostTimes {
    double read = 0.0;
    double command = 0.0;
    double write = 0.0;
    double whole = 0.0;      // the process from start to exit, as its parent sees it
    double peakBytes = 0.0;  // the process's peak resident memory
    // Taken from the tool's report; stays 0 if the report's line does not begin with a number.
    long long moved = 0;
};

// Travels through a pipe as raw bytes from the spawner to the benchmark, so it must stay free of
// pointers, strings and other members that own memory.
struct Child {
    double seconds = 0.0;
    double cpuSeconds = 0.0;  // user and system time, which leaves out the waits for the disk
    double peakBytes = 0.0;
    // The wait status as wait4 gives it, to be read with WIFEXITED and WEXITSTATUS, or -1 if the
    // program could not be started or waited for.
    int status = 0;
};

// Starts a program, waits for it, and gives its wall time and peak resident memory. Called in the spawner alone:
// a child's peak memory counts what its parent held when it was started, so children are started by a process
// that holds little.
Child spawnAndWait(std::vector<std::string> all, const std::string &out, const std::string &err) {
    // posix_spawnp wants writable C strings and a null pointer at the end. The pointers lead into
    // the strings of all, which is this function's own copy and outlives the call.
    std::vector<char *> argv;
    argv.reserve(all.size() + 1);
    for (std::string &argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the child go to files that are truncated on opening, so they hold the
    // output of the latest run alone.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The clock starts before the spawn, so the time includes creating the process as well as its
    // exit.
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    // The name is looked up in PATH if it has no slash, which is how plain "cp" is found; a name
    // with a slash is taken as a path.
    const int spawned = posix_spawnp(&child, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Child result;
    if (spawned != 0) {
        result.status = -1;
        return result;
    }
    struct rusage usage {};
    // wait4 gives the resource usage of this one child. getrusage for all children would give the
    // largest peak and the summed times of every child so far.
    if (wait4(child, &result.status, 0, &usage) != child) {
        result.status = -1;
        return result;
    }
    result.seconds = secondsSince(start);
    result.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux gives KiB
    const auto seconds = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return result;
}

// The spawner: a process forked at start-up, while the benchmark is small, that starts each child asked of it
// through a pipe. A request is the output paths and the arguments, each ended by a NUL, then an empty one.
struct Spawner {
    // Both are -1 until startSpawner has set them; a runChild before that fails at its first write
    // and throws.
    int requests = -1;
    int answers = -1;
};
Spawner gSpawner;

// A pipe may deliver fewer bytes than asked for, so the loop goes on until all have come. False
// means an error or that the other end was closed.
bool readAll(int descriptor, void *data, std::size_t size) {
    auto *at = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t count = ::read(descriptor, at, size);
        if (count <= 0) {
            return false;
        }
        at += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// The counterpart of readAll: a write may take only part of the bytes, and the loop sends the
// rest.
bool writeAll(int descriptor, const void *data, std::size_t size) {
    const auto *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t count = ::write(descriptor, at, size);
        if (count <= 0) {
            return false;
        }
        at += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Returns in the benchmark alone; the forked process stays in the loop below until its input ends.
// It must run before large data is loaded, since the fork takes over the memory held at that
// moment.
void startSpawner() {
    int toSpawner[2];
    int fromSpawner[2];
    if (::pipe(toSpawner) != 0 || ::pipe(fromSpawner) != 0) {
        throw std::runtime_error("no pipe for the spawner");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("the spawner cannot be started");
    }
    // The benchmark keeps the writing end of the requests and the reading end of the answers, and
    // closes the two ends that belong to the spawner.
    if (pid > 0) {
        ::close(toSpawner[0]);
        ::close(fromSpawner[1]);
        gSpawner = {toSpawner[1], fromSpawner[0]};
        return;
    }
    ::close(toSpawner[1]);
    ::close(fromSpawner[0]);
    // The spawner has closed its own copy of the requests' writing end. If it had kept it, the
    // pipe would never report its end, and the process would outlive the benchmark.
    for (;;) {
        std::uint64_t length = 0;
        // A request begins with its length as a 64-bit number. The end of the pipe at this point
        // means that the benchmark has exited, and is the normal way to stop. _exit leaves alone
        // the stream buffers and exit handlers inherited through the fork.
        if (!readAll(toSpawner[0], &length, sizeof length)) {
            ::_exit(0);
        }
        std::string request(length, '\0');
        if (!readAll(toSpawner[0], request.data(), length)) {
            ::_exit(1);
        }
        std::vector<std::string> words;
        // Cuts the request at its NULs: "out", "err", "cp", "a" and "b", each followed by one,
        // give five words. Since the last word has its NUL too, find succeeds for every word, and
        // empty arguments are kept.
        for (std::size_t at = 0; at < request.size();) {
            const std::size_t nul = request.find('\0', at);
            words.push_back(request.substr(at, nul - at));
            at = nul + 1;
        }
        const std::string out = words[0];
        const std::string err = words[1];
        // The two output paths are taken off the front; what stays is the program and its
        // arguments, and so must hold at least one word.
        words.erase(words.begin(), words.begin() + 2);
        const Child child = spawnAndWait(words, out, err);
        if (!writeAll(fromSpawner[1], &child, sizeof child)) {
            ::_exit(1);
        }
    }
}

// Sends one request and blocks until its answer comes, so children run one after another and an
// answer belongs to the request just sent.
Child runChild(const std::vector<std::string> &command, const fs::path &out, const fs::path &err) {
    // The NUL is added as a char; as a string literal it would count as empty and the words would
    // run together.
    std::string request = out.string() + '\0' + err.string() + '\0';
    for (const std::string &word : command) {
        request += word;
        request += '\0';
    }
    // Must have the same type as the length that the spawner reads, as it crosses the pipe as raw
    // bytes.
    const std::uint64_t length = request.size();
    Child child;
    if (!writeAll(gSpawner.requests, &length, sizeof length) || !writeAll(gSpawner.requests, request.data(), length) ||
        !readAll(gSpawner.answers, &child, sizeof child)) {
        throw std::runtime_error("the spawner is gone");
    }
    // Only a failed start is handled here. A program that ran and failed comes back with its
    // status, and the callers judge that themselves.
    if (child.status == -1) {
        throw std::runtime_error(command[0] + ": cannot be started");
    }
    return child;
}

// The floor of a whole run: cp of the same file, to a fresh target, as a new process.
double copyFloor(const fs::path &mesh, const fs::path &scratch) {
    const fs::path target = scratch / ("cp" + mesh.extension().string());
    std::error_code ignored;
    // Removed before the request is sent, so the removal is outside the time and cp has to create
    // the file anew instead of overwriting it.
    fs::remove(target, ignored);
    const Child child = runChild({"cp", mesh.string(), target.string()}, scratch / "cp.stdout", scratch / "cp.stderr");
    // Both tests are needed: a process ended by a signal has no exit status to compare.
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
        throw std::runtime_error("cp " + mesh.string() + " failed");
    }
    return child.seconds;
}

// Runs the tool once and joins three sources: the spawner's figures for the whole process, the
// timings on its standard error, and the moved count on its standard output. The arguments must
// include --timings, or the search for that line fails and this throws.
HostTimes runHost(const fs::path &host, const std::vector<std::string> &arguments, const fs::path &scratch) {
    const fs::path out = scratch / "host.stdout";
    const fs::path err = scratch / "host.stderr";
    std::vector<std::string> all = {host.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const Child child = runChild(all, out, err);
    const int status = child.status;
    HostTimes times;
    times.whole = child.seconds;
    times.peakBytes = child.peakBytes;

    const std::string said = slurp(err);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("quorbel-host failed: " + said);
    }
    // The search goes from the end, so other messages printed before the timings do no harm.
    const std::size_t line = said.rfind("timings: ");
    // npos is tested first, as the pointer would otherwise leave the text. All three numbers must
    // be read for the line to count.
    if (line == std::string::npos || std::sscanf(said.c_str() + line, "timings: read %lf s, command %lf s, write %lf s",
                                                 &times.read, &times.command, &times.write) != 3) {
        throw std::runtime_error("quorbel-host printed no timings: " + said);
    }
    const std::string report = slurp(out);
    // Finds the last " point" in the report, goes back to the start of its line, and reads the
    // number there: a line "12 points" gives 12. Without a number there, from_chars leaves moved
    // at 0.
    const std::size_t moved = report.rfind(" point");
    const std::size_t begin = report.find_last_of('\n', moved == std::string::npos ? 0 : moved);
    const char *first = report.data() + (begin == std::string::npos ? 0 : begin + 1);
    std::from_chars(first, report.data() + report.size(), times.moved);
    return times;
}

// ---- The floors ----

// The disk's share of reading: the file's bytes into fresh memory, as a new process has it, by read(2).
double diskRead(const fs::path &path, std::size_t size) {
    const Clock::time_point start = Clock::now();
    // Allocated inside the timing and not zeroed, so that the first touch of its pages falls
    // within the read and is counted.
    const std::unique_ptr<char[]> bytes(new char[size]);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (fd >= 0 && done < size) {
        const ssize_t count = ::read(fd, bytes.get() + done, size - done);
        if (count <= 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    if (fd < 0 || done != size || ::close(fd) != 0) {
        throw std::runtime_error(path.string() + ": cannot be read");
    }
    const double seconds = secondsSince(start);
    // Takes one byte of the buffer, so that its contents count as used.
    gSink = gSink + bytes[size / 2];
    return seconds;
}

// The disk's share of writing, with the calls that a complete replacement needs: a new file beside the
// target, its bytes flushed to the disk, then renamed over the target.
double diskWrite(const fs::path &target, const std::string &bytes) {
    const fs::path temporary = target.string() + ".tmp";
    std::error_code ignored;
    fs::remove(temporary, ignored);
    const Clock::time_point start = Clock::now();
    // O_EXCL makes the opening fail if the file is there, which guarantees a new file and is why
    // any leftover was removed above.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    // The order matters: the bytes are flushed before the rename, so that the target's name does
    // not come to stand for data still on its way to the disk. close is tested too, because it can
    // report a late write error.
    if (fd < 0 || done != bytes.size() || ::fsync(fd) != 0 || ::close(fd) != 0 ||
        std::rename(temporary.c_str(), target.c_str()) != 0) {
        throw std::runtime_error(target.string() + ": cannot be written");
    }
    return secondsSince(start);
}

// The number texts of an OBJ file's v and f lines, found beforehand so that only the conversions are timed.
struct NumberTexts {
    std::vector<std::string_view> coordinates;
    std::vector<std::string_view> indices;
};

// Goes through the text line by line and cuts the v and f lines at single spaces: "v 1 0.5 2"
// gives three coordinates, and "f 1 2 3 4" four indices. The space in the prefix keeps out lines
// such as "vn".
NumberTexts numberTexts(const std::string &text) {
    NumberTexts texts;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        // A last line without a newline is taken too: substr then runs to the end, and the rest
        // becomes empty.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        const bool vertex = line.starts_with("v ");
        if (!vertex && !line.starts_with("f ")) {
            continue;
        }
        line.remove_prefix(2);
        while (!line.empty()) {
            const std::size_t space = line.find(' ');
            (vertex ? texts.coordinates : texts.indices).push_back(line.substr(0, space));
            line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
        }
    }
    return texts;
}

// The sums exist so that each converted value is used. They go to gSink after the clock has
// stopped. A text that cannot be converted adds 0.
double fromCharsFloor(const NumberTexts &texts) {
    const Clock::time_point start = Clock::now();
    double sum = 0.0;
    for (const std::string_view word : texts.coordinates) {
        double value = 0.0;
        std::from_chars(word.data(), word.data() + word.size(), value);
        sum += value;
    }
    long long indices = 0;
    for (const std::string_view word : texts.indices) {
        int value = 0;
        std::from_chars(word.data(), word.data() + word.size(), value);
        indices += value;
    }
    const double seconds = secondsSince(start);
    gSink = sum + static_cast<double>(indices);
    return seconds;
}

// The coordinates of the v lines that differ between two OBJ texts: what the tool had to print.
std::vector<double> rewrittenCoordinates(const std::string &before, const std::string &after) {
    std::vector<double> values;
    std::string_view a = before;
    std::string_view b = after;
    while (!a.empty() && !b.empty()) {
        const std::size_t na = a.find('\n');
        const std::size_t nb = b.find('\n');
        const std::string_view la = a.substr(0, na);
        std::string_view lb = b.substr(0, nb);
        a.remove_prefix(na == std::string_view::npos ? a.size() : na + 1);
        b.remove_prefix(nb == std::string_view::npos ? b.size() : nb + 1);
        // An unchanged line needed no printing, so it does not count towards the floor.
        if (la == lb || !lb.starts_with("v ")) {
            continue;
        }
        lb.remove_prefix(2);
        while (!lb.empty()) {
            const std::size_t space = lb.find(' ');
            double value = 0.0;
            std::from_chars(lb.data(), lb.data() + std::min(space, lb.size()), value);
            values.push_back(value);
            lb.remove_prefix(space == std::string_view::npos ? lb.size() : space + 1);
        }
    }
    return values;
}

// Prints the values in their shortest exact form into one buffer, allocated inside the timing.
double toCharsFloor(const std::vector<double> &values) {
    const Clock::time_point start = Clock::now();
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // and the space makes 25. The extra byte keeps the array non-empty when there are no values.
    const std::unique_ptr<char[]> text(new char[values.size() * 25 + 1]);
    char *at = text.get();
    for (const double value : values) {
        // ptr is the place after the last character written, where the space goes; the next number
        // starts behind it.
        at = std::to_chars(at, at + 25, value).ptr;
        *at++ = ' ';
    }
    const double seconds = secondsSince(start);
    gSink = gSink + static_cast<double>(at - text.get());
    return seconds;
}

// ---- The whole run against the shortest program of the same job ----

// How SetQuorbel's selection is given: every point, a list file of every point, or the LWO2's selection set.
struct FloorScenario {
    const char *name;
    const char *extension;
    std::vector<std::string> select;  // the tool's option
    std::string floorSelect;          // quorbel_floor_run's
};

// The figures of one scenario, kept round by round.
struct FloorRow {
    std::string file;
    std::string selection;
    std::size_t inputBytes = 0;
    // Entry i of tool and floor comes from the same round, which printFloorTable needs for its
    // ratios. copy holds two entries per round, so it must not be matched by index with the
    // others.
    std::vector<double> tool, floor, copy, toolPeak, floorPeak, toolCpu, floorCpu;
};

// SetQuorbel with --output, the tool and quorbel_floor_run by turns with cp. The floor's file must be the
// tool's, byte for byte: it is the same job.
FloorRow measureAgainstFloor(const fs::path &host, const fs::path &floorRun, const fs::path &directory,
                             const fs::path &mesh, const FloorScenario &scenario, int repetitions) {
    // Both programs get the same text, so that they parse the same number.
    const std::string length = "0.004";
    const fs::path toolOutput = directory / ("tool" + mesh.extension().string());
    const fs::path floorOutput = directory / ("floor" + mesh.extension().string());
    std::vector<std::string> tool = {host.string(), "run", "SetQuorbel", "--mesh", mesh.string()};
    tool.insert(tool.end(), scenario.select.begin(), scenario.select.end());
    tool.insert(tool.end(), {"--panel", "set:Length=" + length, "--output", toolOutput.string()});
    const std::vector<std::string> floor = {floorRun.string(), mesh.string(), floorOutput.string(), length,
                                            scenario.floorSelect};
    // Throws on any failure, so no time of a failed run gets into the row. Both programs write to
    // the same two files, and the message therefore shows the run that just failed.
    const auto run = [&](const std::vector<std::string> &command) {
        const Child child = runChild(command, directory / "floor.stdout", directory / "floor.stderr");
        if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
            throw std::runtime_error(command[0] + " failed: " + slurp(directory / "floor.stderr"));
        }
        return child;
    };
    // One run of each before the rounds, not recorded. It yields the files to compare, so a floor
    // that does other work stops the benchmark before it is timed.
    run(tool);
    run(floor);
    if (slurp(toolOutput) != slurp(floorOutput)) {
        throw std::runtime_error("the floor's file differs from the tool's for " + mesh.string() + ", " +
                                 scenario.name);
    }
    FloorRow row;
    row.file = mesh.filename().string();
    row.selection = scenario.name;
    row.inputBytes = static_cast<std::size_t>(fs::file_size(mesh));
    // Each after a cp, so that both start from the same state of the system's memory: a run after one that
    // freed more finds more pages ready.
    for (int i = 0; i < repetitions; ++i) {
        // With 5 repetitions this makes 5 runs of each program and 10 of cp, all of which enter
        // the median of cp.
        row.copy.push_back(copyFloor(mesh, directory));
        const Child byTool = run(tool);
        row.copy.push_back(copyFloor(mesh, directory));
        const Child byFloor = run(floor);
        row.tool.push_back(byTool.seconds);
        row.toolPeak.push_back(byTool.peakBytes);
        row.floor.push_back(byFloor.seconds);
        row.floorPeak.push_back(byFloor.peakBytes);
        row.toolCpu.push_back(byTool.cpuSeconds);
        row.floorCpu.push_back(byFloor.cpuSeconds);
    }
    std::error_code ignored;
    fs::remove(toolOutput, ignored);
    fs::remove(floorOutput, ignored);
    return row;
}

// ---- The runs ----

struct Scenario {
    quorbel::CommandId command;
    std::vector<std::string> options;  // the panel, the argument
    bool edges = false;                // every row's edges selected, not every point
};

// All measurements of one command on one file, with one entry per repetition in each vector.
struct Row {
    std::string file;
    std::string command;
    long long moved = 0;
    std::size_t inputBytes = 0;
    std::size_t outputBytes = 0;
    bool edges = false;
    // The edges of the whole grid, set for every row but used as the divisor only where edges were
    // selected.
    long long edgeCount = 0;
    std::vector<HostTimes> host;
    // The floors of the tool's parts: converting numbers and moving bytes, for reading and for
    // writing. The number floors are 0 for an LWO2 file.
    std::vector<double> readNumbers, readDisk, writeNumbers, writeDisk, copy;
};

// Runs the tool on one file and after each run times the floors of its parts on the same data, so
// that a slow spell of the machine tends to touch both.
Row measure(const fs::path &host, const fs::path &directory, const fs::path &mesh, const Scenario &scenario,
            const Grid &grid, int repetitions) {
    const bool obj = mesh.extension() == ".obj";
    const fs::path output = directory / ("out" + mesh.extension().string());
    const std::string name = quorbel::factsOf(scenario.command).name;
    std::vector<std::string> arguments = {"run", name, "--mesh", mesh.string()};
    // An edge selection comes from a list file for both formats. Otherwise the OBJ gets a list of
    // every point, and the LWO2 names its own selection set.
    if (scenario.edges) {
        arguments.insert(arguments.end(), {"--select-edges", "@" + (directory / "edges.txt").string()});
    } else if (obj) {
        arguments.insert(arguments.end(), {"--select", "@" + (directory / "all.txt").string()});
    } else {
        arguments.insert(arguments.end(), {"--select-set", "all"});
    }
    arguments.insert(arguments.end(), scenario.options.begin(), scenario.options.end());
    // runHost depends on --timings, and the floors need the file that --output makes.
    arguments.insert(arguments.end(), {"--output", output.string(), "--timings"});

    Row row;
    row.file = mesh.filename().string();
    row.command = name + (scenario.edges ? " (edges)" : "");
    row.edges = scenario.edges;
    row.edgeCount = quorbel::bench::gridEdgeCount(grid);
    // Held until the end of the function, because inputNumbers points into it.
    const std::string input = slurp(mesh);
    row.inputBytes = input.size();
    const NumberTexts inputNumbers = obj ? numberTexts(input) : NumberTexts{};

    // One run first, for the bytes it writes; the floors then write the same bytes.
    row.moved = runHost(host, arguments, directory).moved;
    const std::string written = slurp(output);
    row.outputBytes = written.size();
    // Worked out before the rounds, so that comparing and parsing the texts stays out of the timed
    // conversion.
    const std::vector<double> printed = obj ? rewrittenCoordinates(input, written) : std::vector<double>{};
    const fs::path floorTarget = directory / ("floor" + mesh.extension().string());

    for (int i = 0; i < repetitions; ++i) {
        row.host.push_back(runHost(host, arguments, directory));
        // An LWO2 gets a plain 0, so that the vector still has a value per round and its median is
        // defined.
        row.readNumbers.push_back(obj ? fromCharsFloor(inputNumbers) : 0.0);
        row.readDisk.push_back(diskRead(mesh, input.size()));
        row.writeNumbers.push_back(obj ? toCharsFloor(printed) : 0.0);
        // From the second round on the target is there, and the rename replaces it.
        row.writeDisk.push_back(diskWrite(floorTarget, written));
        row.copy.push_back(copyFloor(mesh, directory));
    }
    std::error_code ignored;
    fs::remove(floorTarget, ignored);
    fs::remove(directory / ("cp" + mesh.extension().string()), ignored);
    return row;
}

// Formats with a set number of decimals, independent of the locale: fixed(12.34, 1) gives 12.3.
// to_chars adds no closing NUL, so the string is built from the two pointers.
std::string fixed(double value, int decimals) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    static_cast<void>(error);  // 32 characters hold any figure here
    return {text, end};
}

// Counts in millions of bytes, while the memory columns divide by 1048576 to give MiB.
std::string megabytes(std::size_t bytes) { return fixed(static_cast<double>(bytes) / 1e6, 1) + " MB"; }

// Every row needs at least one round, as the medians and the extremes are taken without a test for
// empty lists.
void printFloorTable(const std::vector<FloorRow> &rows, const Grid &grid, int repetitions) {
    std::cout << "\n### SetQuorbel with --output on " << grid.points()
              << " points against its floor (quorbel_floor_run), by turns; medians of " << repetitions << " rounds\n\n"
              << "| file | selection | tool s | tool ns per point | floor s | tool / floor (range) | tool / cp "
                 "| CPU s, tool / floor | CPU ratio | peak RSS MiB, tool / floor | tool RSS / file |\n"
              << "|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const FloorRow &row : rows) {
        // The ratio is formed round by round and the median taken afterwards, which sets runs made
        // close together against each other. Tool times 2, 3, 4 and floor times 1, 3, 2 give
        // ratios 2, 1, 2 with median 2, while the medians alone would give 3 / 2 = 1.5.
        std::vector<double> ratios;
        for (std::size_t i = 0; i < row.tool.size(); ++i) {
            ratios.push_back(row.tool[i] / row.floor[i]);
        }
        // Used for the seconds, for the cost per point and against cp: 0.5 s on 10^6 points is 500
        // ns per point. The tool / cp and CPU figures are ratios of medians, unlike the tool /
        // floor column.
        const double tool = median(row.tool);
        const double peak = median(row.toolPeak);
        std::cout << "| " << row.file << " (" << megabytes(row.inputBytes) << ") | " << row.selection << " | "
                  << fixed(tool, 3) << " | " << fixed(tool * 1e9 / static_cast<double>(grid.points()), 0) << " | "
                  << fixed(median(row.floor), 3) << " | **" << fixed(median(ratios), 2) << "** ("
                  << fixed(*std::min_element(ratios.begin(), ratios.end()), 2) << "–"
                  << fixed(*std::max_element(ratios.begin(), ratios.end()), 2) << ") | "
                  << fixed(tool / median(row.copy), 1) << " | " << fixed(median(row.toolCpu), 3) << " / "
                  << fixed(median(row.floorCpu), 3) << " | " << fixed(median(row.toolCpu) / median(row.floorCpu), 2)
                  << " | " << fixed(peak / 1048576.0, 0) << " / " << fixed(median(row.floorPeak) / 1048576.0, 0)
                  << " | " << fixed(peak / static_cast<double>(row.inputBytes), 2) << " |\n";
    }
}

// Prints four lines per row: read, command, write and the whole process. The first carries the
// file, the command and the moved count; the others start with empty cells in their place.
void printTable(const std::vector<Row> &rows, const Grid &grid, int repetitions) {
    const auto points = static_cast<double>(grid.points());
    std::cout
        << "\n## quorbel-host run on " << grid.points() << " points (" << grid.side << " x " << grid.side << ", "
        << grid.quads() << " quads), every point selected; median of " << repetitions
        << " runs, each beside its floor\n\n"
        << "| file | command | moved | part | seconds | MB/s | ns per point | floor: numbers + disk, ns per point "
           "| floor MB/s | ratio |\n"
        << "|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Row &row : rows) {
        // Completes a line whose first three cells are already printed. No bytes leaves the rate
        // empty, and a floor of 0 leaves the floor and ratio cells empty, which also avoids a
        // division by zero. 30 million bytes in 0.5 s show as 60 MB/s.
        const auto part = [&](const char *name, double seconds, std::size_t bytes, double numbers, double disk) {
            const double floor = numbers + disk;
            const bool hasFloor = floor > 0.0;
            const std::string rate = bytes > 0 ? fixed(static_cast<double>(bytes) / 1e6 / seconds, 0) : "";
            std::cout << " | " << name << " | " << fixed(seconds, 3) << " | " << rate << " | "
                      << fixed(seconds * 1e9 / points, 0) << " | "
                      << (hasFloor ? fixed(numbers * 1e9 / points, 0) + " + " + fixed(disk * 1e9 / points, 0) : "")
                      << " | " << (hasFloor ? fixed(static_cast<double>(bytes) / 1e6 / floor, 0) : "") << " | "
                      << (hasFloor ? fixed(seconds / floor, 1) : "") << " |\n";
        };
        // The pointer to member picks which of the figures in HostTimes is gathered over the runs.
        const auto hostMedian = [&](double HostTimes::*field) {
            std::vector<double> values;
            for (const HostTimes &times : row.host) {
                values.push_back(times.*field);
            }
            return median(values);
        };
        std::cout << "| " << row.file << " (" << megabytes(row.inputBytes) << ") | " << row.command << " | "
                  << row.moved;
        part("read", hostMedian(&HostTimes::read), row.inputBytes, median(row.readNumbers), median(row.readDisk));
        std::cout << "| | |";
        // The command and the whole process have neither bytes nor a floor of their own in this
        // table, hence the zeros.
        part("command", hostMedian(&HostTimes::command), 0, 0.0, 0.0);
        std::cout << "| | |";
        part("write", hostMedian(&HostTimes::write), row.outputBytes, median(row.writeNumbers), median(row.writeDisk));
        std::cout << "| | |";
        part("whole process", hostMedian(&HostTimes::whole), 0, 0.0, 0.0);
    }
}

// The same gathering as hostMedian in printTable, for a row passed in; needs at least one run.
double medianOf(const Row &row, double HostTimes::*field) {
    std::vector<double> values;
    for (const HostTimes &times : row.host) {
        values.push_back(times.*field);
    }
    return median(values);
}

// The issue's figures for each row: the whole run against cp, reading against its floor, the peak memory
// against the file, and the command's cost per point (per edge for an edge selection).
void printSummary(const std::vector<Row> &rows, const Grid &grid) {
    std::cout << "\n### " << grid.points()
              << " points: the whole run against cp, the peak memory, and the command in process\n\n"
              << "| file | command | whole s | cp s | whole / cp | read / floor | peak RSS MiB | RSS / file "
                 "| command ns per point (edge) |\n"
              << "|---|---|---|---|---|---|---|---|---|\n";
    for (const Row &row : rows) {
        const double whole = medianOf(row, &HostTimes::whole);
        const double copy = median(row.copy);
        // The two medians are added, not the sums of each round. For an LWO2 the first is 0, which
        // leaves the disk alone.
        const double readFloor = median(row.readNumbers) + median(row.readDisk);
        const double peak = medianOf(row, &HostTimes::peakBytes);
        // An edge selection is divided by the grid's edges and all else by its points, so the last
        // column has two units.
        const double units = static_cast<double>(row.edges ? row.edgeCount : grid.points());
        std::cout << "| " << row.file << " | " << row.command << " | " << fixed(whole, 3) << " | " << fixed(copy, 3)
                  << " | " << fixed(whole / copy, 1) << " | " << fixed(medianOf(row, &HostTimes::read) / readFloor, 2)
                  << " | " << fixed(peak / 1048576.0, 0) << " | "
                  << fixed(peak / static_cast<double>(row.inputBytes), 2) << " | "
                  << fixed(medianOf(row, &HostTimes::command) * 1e9 / units, 0) << " |\n";
    }
}

// GetLength's sum of every row's edges, run in this process on the stand-in host serving the file's arrays: the
// host and the module alone, without the tool's reading, selection parsing or writing.
struct EdgeRun {
    long long edges = 0;
    double served = 0.0;    // seconds, calls not recorded, as the tool runs
    double recorded = 0.0;  // seconds, every call recorded, as the tests run
};

// Reads the file and builds the edges once, then times just the host's run of the command. The
// medians for the two recording modes come from the same data.
EdgeRun edgesInProcess(const fs::path &mesh, const Grid &grid, int repetitions) {
    const quorbel::meshio::MeshFile file = quorbel::meshio::MeshFile::read(mesh);
    std::vector<std::pair<int, int>> edges;
    edges.reserve(static_cast<std::size_t>(quorbel::bench::gridEdgeCount(grid)));
    // Joins neighbours along each row of the grid, point (i, j) having the index j * side + i. A
    // side of 4 gives (0,1), (1,2), (2,3), then (4,5) and so on, 4 * 3 = 12 edges. No edge runs
    // from the end of one row to the start of the next.
    for (int j = 0; j < grid.side; ++j) {
        for (int i = 0; i + 1 < grid.side; ++i) {
            edges.emplace_back(j * grid.side + i, j * grid.side + i + 1);
        }
    }
    const quorbel::standin::LoadedModule module(QUORBEL_MODULE_PATH);
    const quorbel::meshio::PolygonArrays &polygons = file.polygonArrays();
    EdgeRun run;
    run.edges = static_cast<long long>(edges.size());
    // Each mode gets a host of its own, so nothing recorded in one is carried into the other.
    // Serving the arrays and setting the mode happen before the clock starts.
    for (const bool record : {false, true}) {
        quorbel::standin::Host host;
        host.serve({file.points(), polygons.points, polygons.starts, polygons.types, polygons.flags, {}, {}, edges});
        host.setRecordCalls(record);
        host.setSelectionMode(QB_MODE_EDGES);
        std::vector<double> seconds;
        for (int r = 0; r < repetitions; ++r) {
            const Clock::time_point start = Clock::now();
            host.run(module, quorbel::factsOf(quorbel::CommandId::GetLength).name);
            seconds.push_back(secondsSince(start));
            // Checked after the clock has stopped. A run without any message counts as failed too,
            // since GetLength is expected to report its sum.
            if (!host.faults().empty() || host.messages().empty()) {
                throw std::runtime_error("GetLength on the served edges did not run cleanly");
            }
        }
        (record ? run.recorded : run.served) = median(seconds);
    }
    return run;
}

// A whole run as the tool makes it, in this process, so that its cost per point can be compared across grid
// sizes without the process's start-up or the 1 ms steps of --timings: read, serve and run, then write the moves.
struct InProcess {
    double readAndCommand = 0.0;  // seconds
    double write = 0.0;           // seconds, the fsync's wait included
};

// Each repetition reads the file again, because the moves of the run before have changed the one
// in memory. The module is loaded once, outside the times.
InProcess runInProcess(const fs::path &mesh, const Scenario &scenario, const fs::path &scratch, int repetitions) {
    const quorbel::standin::LoadedModule module(QUORBEL_MODULE_PATH);
    const fs::path output = scratch / ("inprocess" + mesh.extension().string());
    // Looks for the script after "--panel" in the options meant for the tool; it stays empty where
    // there is none. Other options have no effect here.
    std::string panel;
    for (std::size_t i = 0; i + 1 < scenario.options.size(); ++i) {
        if (scenario.options[i] == "--panel") {
            panel = scenario.options[i + 1];
        }
    }
    std::vector<double> readAndCommand;
    std::vector<double> write;
    for (int r = 0; r < repetitions; ++r) {
        // The first time covers reading, building the selection, setting up and serving the host,
        // the command, and taking over the moves.
        Clock::time_point start = Clock::now();
        quorbel::meshio::MeshFile file = quorbel::meshio::MeshFile::read(mesh);
        // Selects every point by its index, so scenarios on edges must not be passed here.
        std::vector<int> selection(file.points().size());
        for (std::size_t i = 0; i < selection.size(); ++i) {
            selection[i] = static_cast<int>(i);
        }
        const quorbel::meshio::PolygonArrays &polygons = file.polygonArrays();
        quorbel::standin::Host host;
        host.setRecordCalls(false);
        host.serve(
            {file.points(), polygons.points, polygons.starts, polygons.types, polygons.flags, selection, {}, {}});
        host.setPanelScript(std::string_view(panel));
        host.run(module, quorbel::factsOf(scenario.command).name);
        const std::vector<int> codes = host.doneCodes();
        // The moves go into the file only if the command's last done code asks to keep them.
        // Otherwise the file is written with the positions it was read with.
        if (!codes.empty() && codes.back() == QB_DONE_KEEP) {
            for (const quorbel::standin::Move &move : host.takeMoves()) {
                file.setPosition(move.point, move.position);
            }
        }
        readAndCommand.push_back(secondsSince(start));
        // The clock starts anew, so the second time holds the writing alone.
        start = Clock::now();
        file.write(output);
        write.push_back(secondsSince(start));
    }
    std::error_code ignored;
    fs::remove(output, ignored);
    return {median(readAndCommand), median(write)};
}

// How a run's cost per point, in process, changes from the smallest grid to the largest.
void printFlatness(const std::vector<std::vector<InProcess>> &runs, const std::vector<std::string> &names,
                   const std::vector<Grid> &grids) {
    // One grid gives nothing to compare.
    if (grids.size() < 2) {
        return;
    }
    std::cout << "\n### A run in process, ns per point by grid size: read and command, and write (with its fsync)\n\n"
              << "| file | command | part |";
    for (const Grid &grid : grids) {
        std::cout << " " << grid.points() << " |";
    }
    std::cout << " largest / smallest |\n|---|---|---|";
    // One cell more than there are grids, for the ratio at the end; the first three columns are
    // already printed. Two grids thus make six columns.
    for (std::size_t i = 0; i <= grids.size(); ++i) {
        std::cout << "---|";
    }
    std::cout << "\n";
    for (std::size_t r = 0; r < names.size(); ++r) {
        // Two lines per name. The name itself holds a " | " between file and command, and so fills
        // two cells.
        for (const bool writing : {false, true}) {
            std::cout << "| " << names[r] << " | " << (writing ? "write" : "read and command") << " |";
            double low = 0.0;
            double high = 0.0;
            for (std::size_t g = 0; g < grids.size(); ++g) {
                const double seconds = writing ? runs[g][r].write : runs[g][r].readAndCommand;
                const double value = seconds * 1e9 / static_cast<double>(grids[g].points());
                // The first grid sets both bounds and the later ones widen them. The last column
                // is the highest cost over the lowest, whichever grids they belong to: 200, 250
                // and 220 ns give 1.25.
                low = g == 0 ? value : std::min(low, value);
                high = g == 0 ? value : std::max(high, value);
                std::cout << " " << fixed(value, 0) << " |";
            }
            std::cout << " " << fixed(high / low, 2) << " |\n";
        }
    }
}

// The link in /proc names the running program even when it was found through PATH and argv[0] has
// no directory. argv[0] is the fallback where the link cannot be read.
fs::path executableDirectory(const char *argv0) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::absolute(argv0).parent_path() : self.parent_path();
}

// Reads the options, then for each grid writes its files, measures, and prints the tables. The
// comparison across grids comes last, as it needs the results of all of them.
int run(int argc, char **argv) {
    // First of all, while this process still holds little memory; the runs below depend on it.
    startSpawner();
    const fs::path here = executableDirectory(argv[0]);
    std::vector<Grid> grids;
    int repetitions = 5;
    fs::path directory = here.parent_path() / "scale";
    fs::path host = here / "quorbel-host";
    bool floorOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Tested before argv[++i] is read. An option that lacks its value falls through to the
        // usage message.
        const bool valued = i + 1 < argc;
        if (option == "--side" && valued) {
            // One side or several, "100,1000"; each grid is measured in turn.
            std::string_view sides = argv[++i];
            // Cuts the list at its commas: "100,1000" gives sides 100 and 1000. A piece that is
            // not a number makes stoi throw, which main reports.
            while (!sides.empty()) {
                const std::size_t comma = sides.find(',');
                grids.push_back(Grid{std::stoi(std::string(sides.substr(0, comma)))});
                sides.remove_prefix(comma == std::string_view::npos ? sides.size() : comma + 1);
            }
        } else if (option == "--repetitions" && valued) {
            repetitions = std::stoi(argv[++i]);
        } else if (option == "--dir" && valued) {
            directory = argv[++i];
        } else if (option == "--host" && valued) {
            host = argv[++i];
        } else if (option == "--floor-only") {
            floorOnly = true;
        } else {
            std::cerr << "usage: quorbel_scale [--side N[,N...] (1000: 10^6 points)] [--repetitions N (5)] [--dir DIR "
                         "(build/bench/scale)] [--host FILE] [--floor-only]\n";
            return 1;
        }
    }
    // Without --side the grid's own default size is measured.
    if (grids.empty()) {
        grids.push_back(Grid{});
    }
    // With no repetition, the medians would have nothing to work on.
    if (std::any_of(grids.begin(), grids.end(), [](const Grid &g) { return g.side < 4; }) || repetitions < 1) {
        std::cerr << "quorbel_scale: the grid needs a side of 4 or more, and one repetition or more\n";
        return 1;
    }

    fs::create_directories(directory);
    // Every second point moved, none, and all but four; and a sum of a million edges.
    const std::vector<Scenario> scenarios = {
        {quorbel::CommandId::SetQuorbel, {"--panel", "set:Length=0.004"}},
        {quorbel::CommandId::GetLength, {}},
        {quorbel::CommandId::MovPntCrvInterpPos, {}},
        {quorbel::CommandId::GetLength, {}, true},
    };
    // Gathers the in-process results over all grids, one inner list per grid, for printFlatness.
    std::vector<std::vector<InProcess>> inProcess;
    std::vector<std::string> inProcessNames;
    for (const Grid &grid : grids) {
        std::cout << "generating a grid of " << grid.points() << " points in " << directory.string() << "\n";
        // The file names are the same for every grid, so each grid overwrites the files of the one
        // before and must be fully measured before the next begins.
        const fs::path obj = directory / "grid.obj";
        const fs::path lwo = directory / "grid.lwo";
        quorbel::bench::writeFile(obj, quorbel::bench::gridObj(grid));
        quorbel::bench::writeFile(lwo, quorbel::bench::gridLwo2(grid));
        quorbel::bench::writeFile(directory / "all.txt", quorbel::bench::gridSelection(grid));
        quorbel::bench::writeFile(directory / "edges.txt", quorbel::bench::gridEdges(grid));
        const std::string list = "@" + (directory / "all.txt").string();
        // Each entry gives the selection twice, in the tool's syntax and in that of
        // quorbel_floor_run. The list file serves both formats.
        const std::vector<FloorScenario> floorScenarios = {
            {"every point (all)", ".obj", {"--select", "all"}, "all"},
            {"@FILE list", ".obj", {"--select", list}, list},
            {"selection set", ".lwo", {"--select-set", "all"}, "set:all"},
            {"@FILE list", ".lwo", {"--select", list}, list},
        };
        std::vector<FloorRow> floorRows;
        for (const FloorScenario &scenario : floorScenarios) {
            std::cout << "running SetQuorbel and its floor on grid" << scenario.extension << ", " << scenario.name
                      << "\n"
                      << std::flush;
            // The extension is a char pointer; the string_view on the other side makes the
            // comparison one of text, not of addresses.
            floorRows.push_back(measureAgainstFloor(host, here / "quorbel_floor_run", directory,
                                                    scenario.extension == std::string_view(".obj") ? obj : lwo,
                                                    scenario, repetitions));
        }
        printFloorTable(floorRows, grid, repetitions);
        // Leaves inProcess empty, which is why printFlatness is skipped at the end under the same
        // flag.
        if (floorOnly) {
            continue;
        }
        std::vector<Row> rows;
        for (const fs::path &mesh : {obj, lwo}) {
            for (const Scenario &scenario : scenarios) {
                std::cout << "running " << quorbel::factsOf(scenario.command).name << (scenario.edges ? " (edges)" : "")
                          << " on " << mesh.filename().string() << "\n"
                          << std::flush;
                rows.push_back(measure(host, directory, mesh, scenario, grid, repetitions));
            }
        }
        printTable(rows, grid, repetitions);
        printSummary(rows, grid);
        // Runs on the OBJ alone, in this process and not through the spawner.
        const EdgeRun edgeRun = edgesInProcess(obj, grid, repetitions);
        const auto edgeCount = static_cast<double>(edgeRun.edges);
        std::cout << "\nGetLength on " << edgeRun.edges << " edges in process (the stand-in host serving the file's "
                  << "arrays, the module): " << fixed(edgeRun.served * 1e9 / edgeCount, 0)
                  << " ns per edge; with every call recorded " << fixed(edgeRun.recorded * 1e9 / edgeCount, 0)
                  << " ns per edge\n";
        std::vector<InProcess> perPoint;
        // Cleared for each grid, so that the list holds one name per run and not one per run and
        // grid. The scenarios are the same each time, so the last grid's names fit all.
        inProcessNames.clear();
        for (const fs::path &mesh : {obj, lwo}) {
            for (const Scenario &scenario : scenarios) {
                // runInProcess selects points, so the edge scenario has no place here;
                // edgesInProcess covers it.
                if (!scenario.edges) {
                    perPoint.push_back(runInProcess(mesh, scenario, directory, repetitions));
                    inProcessNames.push_back(mesh.filename().string() + " | " +
                                             quorbel::factsOf(scenario.command).name);
                }
            }
        }
        inProcess.push_back(std::move(perPoint));
    }
    if (!floorOnly) {
        printFlatness(inProcess, inProcessNames, grids);
    }
    return 0;
}

}  // namespace

// Any exception from the run, such as a failed child or an unreadable file, ends here as a message
// and exit code 1. The spawner needs no call to stop it: it ends when this process exits and its
// pipe closes.
int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        std::cerr << "quorbel_scale: " << error.what() << '\n';
        return 1;
    }
}
