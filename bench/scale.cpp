// quorbel_scale: quorbel-host run on an OBJ and an LWO2 of 10^6 points, its reading, command and writing timed
// apart, each beside its floor run by turns with it: std::from_chars of the same number texts, std::to_chars of
// the same doubles, and the disk reading and writing the same bytes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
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

namespace {

namespace fs = std::filesystem;
using quorbel::bench::Grid;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Keeps a computed value alive, so that the work that made it is not optimised away.
volatile double gSink = 0.0;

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
    double whole = 0.0;  // the process from start to exit, as its parent sees it
    long long moved = 0;
};

HostTimes runHost(const fs::path &host, const std::vector<std::string> &arguments, const fs::path &scratch) {
    const fs::path out = scratch / "host.stdout";
    const fs::path err = scratch / "host.stderr";
    std::vector<std::string> all = {host.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    argv.reserve(all.size() + 1);
    for (std::string &argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, host.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error(host.string() + ": cannot be started: " + std::strerror(spawned));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        throw std::runtime_error("waiting for " + host.string() + " failed");
    }
    HostTimes times;
    times.whole = secondsSince(start);

    const std::string said = slurp(err);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("quorbel-host failed: " + said);
    }
    const std::size_t line = said.rfind("timings: ");
    if (line == std::string::npos || std::sscanf(said.c_str() + line, "timings: read %lf s, command %lf s, write %lf s",
                                                 &times.read, &times.command, &times.write) != 3) {
        throw std::runtime_error("quorbel-host printed no timings: " + said);
    }
    const std::string report = slurp(out);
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
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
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

NumberTexts numberTexts(const std::string &text) {
    NumberTexts texts;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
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

double toCharsFloor(const std::vector<double> &values) {
    const Clock::time_point start = Clock::now();
    const std::unique_ptr<char[]> text(new char[values.size() * 25 + 1]);
    char *at = text.get();
    for (const double value : values) {
        at = std::to_chars(at, at + 25, value).ptr;
        *at++ = ' ';
    }
    const double seconds = secondsSince(start);
    gSink = gSink + static_cast<double>(at - text.get());
    return seconds;
}

// ---- The runs ----

struct Scenario {
    std::string command;
    std::vector<std::string> options;  // the panel, the argument
};

struct Row {
    std::string file;
    std::string command;
    long long moved = 0;
    std::size_t inputBytes = 0;
    std::size_t outputBytes = 0;
    std::vector<HostTimes> host;
    std::vector<double> readNumbers, readDisk, writeNumbers, writeDisk;
};

Row measure(const fs::path &host, const fs::path &directory, const fs::path &mesh, const Scenario &scenario,
            int repetitions) {
    const bool obj = mesh.extension() == ".obj";
    const fs::path output = directory / ("out" + mesh.extension().string());
    std::vector<std::string> arguments = {"run", scenario.command, "--mesh", mesh.string()};
    if (obj) {
        arguments.insert(arguments.end(), {"--select", "@" + (directory / "all.txt").string()});
    } else {
        arguments.insert(arguments.end(), {"--select-set", "all"});
    }
    arguments.insert(arguments.end(), scenario.options.begin(), scenario.options.end());
    arguments.insert(arguments.end(), {"--output", output.string(), "--timings"});

    Row row;
    row.file = mesh.filename().string();
    row.command = scenario.command;
    const std::string input = slurp(mesh);
    row.inputBytes = input.size();
    const NumberTexts inputNumbers = obj ? numberTexts(input) : NumberTexts{};

    // One run first, for the bytes it writes; the floors then write the same bytes.
    row.moved = runHost(host, arguments, directory).moved;
    const std::string written = slurp(output);
    row.outputBytes = written.size();
    const std::vector<double> printed = obj ? rewrittenCoordinates(input, written) : std::vector<double>{};
    const fs::path floorTarget = directory / ("floor" + mesh.extension().string());

    for (int i = 0; i < repetitions; ++i) {
        row.host.push_back(runHost(host, arguments, directory));
        row.readNumbers.push_back(obj ? fromCharsFloor(inputNumbers) : 0.0);
        row.readDisk.push_back(diskRead(mesh, input.size()));
        row.writeNumbers.push_back(obj ? toCharsFloor(printed) : 0.0);
        row.writeDisk.push_back(diskWrite(floorTarget, written));
    }
    std::error_code ignored;
    fs::remove(floorTarget, ignored);
    return row;
}

std::string fixed(double value, int decimals) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    static_cast<void>(error);  // 32 characters hold any figure here
    return {text, end};
}

std::string megabytes(std::size_t bytes) { return fixed(static_cast<double>(bytes) / 1e6, 1) + " MB"; }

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
        part("command", hostMedian(&HostTimes::command), 0, 0.0, 0.0);
        std::cout << "| | |";
        part("write", hostMedian(&HostTimes::write), row.outputBytes, median(row.writeNumbers), median(row.writeDisk));
        std::cout << "| | |";
        part("whole process", hostMedian(&HostTimes::whole), 0, 0.0, 0.0);
    }
}

fs::path executableDirectory(const char *argv0) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::absolute(argv0).parent_path() : self.parent_path();
}

int run(int argc, char **argv) {
    const fs::path here = executableDirectory(argv[0]);
    Grid grid;
    int repetitions = 5;
    fs::path directory = here.parent_path() / "scale";
    fs::path host = here / "quorbel-host";
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool valued = i + 1 < argc;
        if (option == "--side" && valued) {
            grid.side = std::stoi(argv[++i]);
        } else if (option == "--repetitions" && valued) {
            repetitions = std::stoi(argv[++i]);
        } else if (option == "--dir" && valued) {
            directory = argv[++i];
        } else if (option == "--host" && valued) {
            host = argv[++i];
        } else {
            std::cerr << "usage: quorbel_scale [--side N (1000: 10^6 points)] [--repetitions N (5)] [--dir DIR "
                         "(build/bench/scale)] [--host FILE]\n";
            return 1;
        }
    }
    if (grid.side < 4 || repetitions < 1) {
        std::cerr << "quorbel_scale: the grid needs a side of 4 or more, and one repetition or more\n";
        return 1;
    }

    fs::create_directories(directory);
    std::cout << "generating a grid of " << grid.points() << " points in " << directory.string() << "\n";
    const fs::path obj = directory / "grid.obj";
    const fs::path lwo = directory / "grid.lwo";
    quorbel::bench::writeFile(obj, quorbel::bench::gridObj(grid));
    quorbel::bench::writeFile(lwo, quorbel::bench::gridLwo2(grid));
    quorbel::bench::writeFile(directory / "all.txt", quorbel::bench::gridSelection(grid));

    // Every second point moved, none, and all but four.
    const std::vector<Scenario> scenarios = {
        {"SetQuorbel", {"--panel", "set:Length=0.004"}},
        {"GetLength", {}},
        {"MovPntCrvInterpPos", {}},
    };
    std::vector<Row> rows;
    for (const fs::path &mesh : {obj, lwo}) {
        for (const Scenario &scenario : scenarios) {
            std::cout << "running " << scenario.command << " on " << mesh.filename().string() << "\n" << std::flush;
            rows.push_back(measure(host, directory, mesh, scenario, repetitions));
        }
    }
    printTable(rows, grid, repetitions);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        std::cerr << "quorbel_scale: " << error.what() << '\n';
        return 1;
    }
}
