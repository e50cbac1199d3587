// quorbel-host: runs the module's commands through the stand-in host, on mesh files.
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cli/tool.h"

#if defined(_WIN32)
#include "interface/windows_api.h"
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using quorbel::cli::RunOptions;
using quorbel::cli::UsageError;

constexpr const char *kUsage = R"(usage:
  quorbel-host list [--json] [--module FILE]
  quorbel-host run COMMAND --mesh FILE [options] [--module FILE]
  quorbel-host demo [--out DIR] [--examples DIR] [--module FILE]
  quorbel-host validate [--runs N] [--seed S] [--only REGEX] [--case K] [--timeout SECONDS]
                        [--json] [--module FILE]

run options:
  --select I,J,...           select points by 0-based index, in that order
  --select-set NAME          select the points of the mesh's selection set NAME
  --select-polygons I,J,...  select polygons
  --select-edges A-B,...     select edges by their two point indices
  --mode points|polygons|volume|edges
  --build N                  the host build (default 2000)
  --arg TEXT                 the command argument
  --panel "ACTION;..."       key:C, set:LABEL=VALUE, press:LABEL, cancel
  --output FILE              write the mesh after the command (.obj or .lwo)
  --convert                  let --output be of the other format; what it cannot hold is listed
  --svg FILE                 draw a before-and-after picture
  --view xy|xz|yz|auto       the picture's view (default: the one facing the selection)
  --json                     print the whole result as one JSON object
  --timings                  print the wall time of reading, the command and writing on stderr
A list of indices or edges may also be given as @FILE, a file that holds it (its items
separated by commas, spaces or line ends).

validate options:
  --runs N                   seeded random cases per command (default 2000, about a minute)
  --seed S                   the seed of the cases (default: a new one, printed)
  --only REGEX               validate only the commands whose names it matches (one at least)
  --case K                   run only case K, as a failure's replay command does
  --timeout SECONDS          the time limit of each case, 0.1 to 3600 (default 10); under Wine
                             it counts from when the case's worker process is running

exit status: 0 when the command ran, 2 when its activation returned 2, 1 for bad input;
validate: 0 when every check held, 3 when one failed, 4 when none failed but a check's
child process could not be started (a fault of the validator's machinery, not the module's).
)";

std::filesystem::path executableDirectory(const char *argv0) {
#if defined(_WIN32)
    wchar_t path[4096];
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    if (length > 0 && length < 4096) {
        return std::filesystem::path(path).parent_path();
    }
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        return self.parent_path();
    }
#endif
    return std::filesystem::absolute(argv0).parent_path();
}

// The arguments after the verb, taken one option at a time.
class Arguments {
  public:
    Arguments(int argc, char **argv, int first) : items_(argv + first, argv + argc) {}

    bool done() const { return next_ >= items_.size(); }
    std::string_view take() { return items_[next_++]; }
    std::string value(std::string_view option) {
        if (done()) {
            throw UsageError(std::string(option) + " needs a value");
        }
        return std::string(take());
    }
    std::filesystem::path path(std::string_view option) { return quorbel::cli::pathArgument(value(option)); }

  private:
    std::vector<std::string_view> items_;
    std::size_t next_ = 0;
};

int parseMode(const std::string &text) {
    if (text == "points") {
        return QB_MODE_POINTS;
    }
    if (text == "polygons") {
        return QB_MODE_POLYGONS;
    }
    if (text == "volume") {
        return QB_MODE_VOLUME;
    }
    if (text == "edges") {
        return QB_MODE_EDGES;
    }
    throw UsageError("--mode: \"" + text + "\" is not points, polygons, volume or edges");
}

unsigned parseBuild(const std::string &text) {
    unsigned build = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), build);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || build > 4095) {
        throw UsageError("--build: \"" + text + "\" is not a build from 0 to 4095");
    }
    return build;
}

template <class T>
T parseNumber(std::string_view option, const std::string &text, T low, T high, const char *what) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads "nan" and "inf": NaN fails every comparison, so the range is
    // asked of it as a positive test, and a number must be finite besides.
    bool inRange = low <= value && value <= high;
    if constexpr (std::is_floating_point_v<T>) {
        inRange = inRange && std::isfinite(value);
    }
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !inRange) {
        throw UsageError(std::string(option) + ": \"" + text + "\" is not " + what);
    }
    return value;
}

// About a minute of cases on a desktop machine.
constexpr int kDefaultRuns = 2000;

int validate(int argc, char **argv, std::filesystem::path module) {
    quorbel::validator::Options options;
    options.runs = kDefaultRuns;
    options.program = argv[0];
    bool json = false;
    bool worker = false;
    std::optional<std::uint64_t> seed;
    std::optional<std::string> command;
    Arguments arguments(argc, argv, 2);
    while (!arguments.done()) {
        const std::string_view option = arguments.take();
        if (option == "--module") {
            module = arguments.path(option);
        } else if (option == "--json") {
            json = true;
        } else if (option == "--runs") {
            options.runs = parseNumber<int>(option, arguments.value(option), 1, 1000000, "a count from 1 to 1000000");
        } else if (option == "--seed") {
            seed = parseNumber<std::uint64_t>(option, arguments.value(option), 0, UINT64_MAX, "a whole number");
        } else if (option == "--only") {
            options.only = arguments.value(option);
            try {
                static_cast<void>(std::regex(*options.only, std::regex::ECMAScript));
            } catch (const std::regex_error &error) {
                throw UsageError("--only: \"" + *options.only + "\" is not a regular expression: " + error.what());
            }
        } else if (option == "--case") {
            options.caseIndex = parseNumber<int>(option, arguments.value(option), 0, INT_MAX, "a case number from 0");
        } else if (option == "--timeout") {
            const double seconds =
                parseNumber<double>(option, arguments.value(option), 0.1, 3600.0, "a time from 0.1 to 3600 seconds");
            options.timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
        } else if (option == "--worker") {
            worker = true;  // the program run again for one case, where there is no fork
        } else if (option == "--command") {
            command = arguments.value(option);
        } else {
            throw UsageError("unknown option \"" + std::string(option) + "\" for validate");
        }
    }
    if (worker) {
        if (!command) {
            throw UsageError("validate --worker needs --command NAME");
        }
        return quorbel::validator::runWorker(module, seed.value_or(0), *command, options.caseIndex.value_or(0));
    }
    // A file that is not there is a mistake in the command line, not a finding.
    std::error_code error;
    if (!std::filesystem::is_regular_file(module, error)) {
        throw UsageError(module.string() + ": no such module file");
    }
    options.module = module;
    options.seed = seed ? *seed : std::random_device{}();
    quorbel::validator::Report report;
    try {
        report = quorbel::validator::validate(options);
    } catch (const quorbel::validator::NoCommandMatched &unmatched) {
        throw UsageError(unmatched.what());
    }
    std::cout << (json ? quorbel::cli::validationJson(report) : quorbel::cli::describeValidation(report));
    if (report.moduleFailed()) {
        return 3;
    }
    return report.passed() ? 0 : 4;
}

int run(int argc, char **argv) {
    if (argc < 2 || std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h") {
        std::cout << kUsage;
        return argc < 2 ? 1 : 0;
    }
    const std::string_view verb = argv[1];
    std::filesystem::path module = executableDirectory(argv[0]) / "Quorbel.p";
    bool json = false;
    bool timings = false;
    RunOptions options;
    std::filesystem::path out = "demo";
    std::filesystem::path examples = QUORBEL_EXAMPLES_DIR;

    if (verb == "validate") {
        return validate(argc, argv, module);
    }
    Arguments arguments(argc, argv, 2);
    if (verb == "run") {
        if (arguments.done() || arguments.take().starts_with("--")) {
            throw UsageError("run needs a COMMAND");
        }
        options.command = argv[2];
    } else if (verb != "list" && verb != "demo") {
        throw UsageError("unknown verb \"" + std::string(verb) + "\" (list, run, demo or validate)");
    }
    while (!arguments.done()) {
        const std::string_view option = arguments.take();
        if (option == "--module") {
            module = arguments.path(option);
        } else if (option == "--json" && verb != "demo") {
            json = true;
        } else if (verb == "demo" && option == "--out") {
            out = arguments.path(option);
        } else if (verb == "demo" && option == "--examples") {
            examples = arguments.path(option);
        } else if (verb != "run") {
            throw UsageError("unknown option \"" + std::string(option) + "\" for " + std::string(verb));
        } else if (option == "--mesh") {
            options.mesh = arguments.path(option);
        } else if (option == "--select") {
            options.selectPoints = arguments.value(option);
        } else if (option == "--select-set") {
            options.selectSet = arguments.value(option);
        } else if (option == "--select-polygons") {
            options.selectPolygons = arguments.value(option);
        } else if (option == "--select-edges") {
            options.selectEdges = arguments.value(option);
        } else if (option == "--mode") {
            options.mode = parseMode(arguments.value(option));
        } else if (option == "--build") {
            options.build = parseBuild(arguments.value(option));
        } else if (option == "--arg") {
            options.argument = arguments.value(option);
        } else if (option == "--panel") {
            options.panel = arguments.value(option);
        } else if (option == "--output") {
            options.output = arguments.path(option);
        } else if (option == "--convert") {
            options.convert = true;
        } else if (option == "--timings") {
            timings = true;
        } else if (option == "--svg") {
            options.svg = arguments.path(option);
        } else if (option == "--view") {
            const std::string text = arguments.value(option);
            const std::optional<quorbel::cli::View> view = quorbel::cli::parseView(text);
            if (!view) {
                throw UsageError("--view: \"" + text + "\" is not xy, xz, yz or auto");
            }
            options.view = *view;
        } else {
            throw UsageError("unknown option \"" + std::string(option) + "\" for run");
        }
    }
    if (verb == "run" && options.mesh.empty()) {
        throw UsageError("run needs --mesh FILE");
    }

    const quorbel::standin::LoadedModule loaded(module);
    if (verb == "list") {
        std::cout << quorbel::cli::describeModule(loaded, json);
        return 0;
    }
    if (verb == "demo") {
        return quorbel::cli::runDemo(loaded, examples, out);
    }
    options.json = json;
    const quorbel::cli::RunReport report = quorbel::cli::runCommand(loaded, options);
    std::cout << (json ? quorbel::cli::runJson(report) : quorbel::cli::describeRun(report));
    for (const std::string &loss : report.conversionLosses) {
        std::cerr << "quorbel-host: --convert: " << loss << '\n';
    }
    if (timings) {
        std::cerr << quorbel::cli::describeTimings(report.timings);
    }
    return report.result == QB_RESULT_MISSING_SERVICE ? 2 : 0;
}

#if !defined(_WIN32)
// Standard streams that were closed are held open on /dev/null, so that no file the tool
// opens takes their number and receives their text. Gives whether standard output was.
bool holdClosedStreams() {
    bool outputClosed = false;
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            outputClosed = outputClosed || stream == 1;
            // The lowest free number is this one, the ones below being open.
            static_cast<void>(::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY));
        }
    }
    return outputClosed;
}
#endif

// A report that did not reach standard output (a full disk, a closed pipe) is a failure.
int reported(int status, bool outputClosed) {
    std::cout.flush();
    if (outputClosed || !std::cout) {
        std::cerr << "quorbel-host: standard output: cannot be written: "
                  << (outputClosed ? "it is closed" : std::strerror(errno)) << '\n';
        return 1;
    }
    return status;
}

// The arguments as UTF-8 text: on Windows from the wide command line, so that a name
// outside the ANSI code page arrives whole; elsewhere as they are.
int mainUtf8(int argc, char **argv) {
    bool outputClosed = false;
#if !defined(_WIN32)
    outputClosed = holdClosedStreams();
    // A closed pipe is a write error to report, not a signal that ends the program silently.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#endif
    try {
        return reported(run(argc, argv), outputClosed);
    } catch (const UsageError &error) {
        std::cerr << "quorbel-host: " << error.what() << '\n';
    } catch (const quorbel::standin::ModuleError &error) {
        std::cerr << "quorbel-host: " << error.what() << '\n';
    } catch (const std::bad_alloc &) {
        std::cerr << "quorbel-host: out of memory\n";
    } catch (const std::exception &error) {
        std::cerr << "quorbel-host: " << error.what() << '\n';
    }
    return 1;
}

}  // namespace

#if defined(_WIN32)
int main() {
    int argc = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == nullptr) {
        std::cerr << "quorbel-host: the command line cannot be read\n";
        return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), bytes, nullptr, nullptr);
        text.resize(std::char_traits<char>::length(text.c_str()));
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Messages name files in UTF-8, as the paths are.
    SetConsoleOutputCP(CP_UTF8);
    return mainUtf8(argc, argv.data());
}
#else
int main(int argc, char **argv) { return mainUtf8(argc, argv); }
#endif
