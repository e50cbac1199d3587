// quorbel-host: runs the module's commands through the stand-in host, on mesh files.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tool.h"

#if defined(_WIN32)
#include "interface/windows_api.h"
#endif

namespace {

using quorbel::cli::RunOptions;
using quorbel::cli::UsageError;

constexpr const char *kUsage = R"(usage:
  quorbel-host list [--json] [--module FILE]
  quorbel-host run COMMAND --mesh FILE [options] [--module FILE]
  quorbel-host demo [--out DIR] [--examples DIR] [--module FILE]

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
  --svg FILE                 draw a before-and-after picture
  --view xy|xz|yz|auto       the picture's view (default: the one facing the selection)
  --json                     print the whole result as one JSON object
  --timings                  print the wall time of reading, the command and writing on stderr
A list of indices or edges may also be given as @FILE, a file that holds it (its items
separated by commas, spaces or line ends).

exit status: 0 when the command ran, 2 when its activation returned 2, 1 for bad input.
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

    Arguments arguments(argc, argv, 2);
    if (verb == "run") {
        if (arguments.done() || arguments.take().starts_with("--")) {
            throw UsageError("run needs a COMMAND");
        }
        options.command = argv[2];
    } else if (verb != "list" && verb != "demo") {
        throw UsageError("unknown verb \"" + std::string(verb) + "\" (list, run or demo)");
    }
    while (!arguments.done()) {
        const std::string_view option = arguments.take();
        if (option == "--module") {
            module = arguments.value(option);
        } else if (option == "--json" && verb != "demo") {
            json = true;
        } else if (verb == "demo" && option == "--out") {
            out = arguments.value(option);
        } else if (verb == "demo" && option == "--examples") {
            examples = arguments.value(option);
        } else if (verb != "run") {
            throw UsageError("unknown option \"" + std::string(option) + "\" for " + std::string(verb));
        } else if (option == "--mesh") {
            options.mesh = arguments.value(option);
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
            options.output = arguments.value(option);
        } else if (option == "--timings") {
            timings = true;
        } else if (option == "--svg") {
            options.svg = arguments.value(option);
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
    if (timings) {
        std::cerr << quorbel::cli::describeTimings(report.timings);
    }
    return report.result == QB_RESULT_MISSING_SERVICE ? 2 : 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError &error) {
        std::cerr << "quorbel-host: " << error.what() << '\n';
    } catch (const quorbel::standin::ModuleError &error) {
        std::cerr << "quorbel-host: " << error.what() << '\n';
    } catch (const std::exception &error) {
        std::cerr << "quorbel-host: " << error.what() << '\n';
    }
    return 1;
}
