// quorbel-host: runs the module's commands through the stand-in host, on mesh files.
#include <CLI/CLI.hpp>
#include <algorithm>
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
#include "meshio/output_file.h"
#include "meshio/read_file.h"
#include "text/visible.h"

#if defined(_WIN32)
#include "interface/windows_api.h"
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <winver.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using quorbel::cli::RunOptions;
using quorbel::cli::UsageError;

// Turns a command line into the work of one verb and an exit status. The platform's main passes
// UTF-8 arguments to mainUtf8, which prepares the standard streams, calls run and turns the
// exceptions that come out of it into a message and status 1. There CLI11 fills a single
// Arguments, whose fields stay text, with empty meaning not given, until the chosen verb parses
// them. A verb that can write a report declares its files in an OutputSet and has them checked
// before its main work, then puts its output there and commits last. Text sent to standard output
// is flushed and tested at the very end, so a failed write changes the status.
constexpr const char *kFooter = R"(
Points and polygons are numbered from 0 across the file's layers, in file order;
"quorbel-host info FILE" shows each layer's range. A list of indices is items separated
by commas (spaces after them are fine): an index, a range A-B (run in its order, so 5-1
is reversed), or all; or @FILE, a file holding the list. --layer N,M restricts a run to
those layers, by their numbers in the file (OBJ has one, 0); by default every layer is used.

--panel "ACTION;...": key:C, set:CONTROL=VALUE, press:CONTROL, cancel. A CONTROL is its
label, #N counted from 0, or, for a control without a label, its type ("choice"). A
choice's VALUE is an item's text or its index, counted from 0, as everything here is.
"quorbel-host panel COMMAND" lists a command's controls, items and keys.

- in place of a file: --mesh - and info - read standard input (give --format obj|lwo);
--output -, --svg - and --json - write standard output (then run tells its text on
standard error). --json alone is --json=-. The files a run writes are put in place only
when it succeeds; none when it refuses or is cancelled.

exit status:
  0  done: the command kept its edit or reported a measured value; the other verbs did their work
  1  bad input (an option, a file, a panel action), or a file that cannot be written: no file written
  2  the command's activation returned 2: a host service it needs is missing
  3  validate: a check failed against the module
  4  validate: no check failed, but a check's child process could not be started
  5  the command refused (its message says why) or was cancelled: nothing changed, no file written
)";

// Asks the system for the running program's own path; argv0, made absolute against the current
// directory, is the last resort when that fails. The default module and the examples are looked up
// from this folder.
std::filesystem::path executableDirectory(const char *argv0) {
#if defined(_WIN32)
    wchar_t path[4096];
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    // A length of 0 means the call failed, and 4096 means the path did not fit and was cut, so
    // either one falls through to argv0.
    if (length > 0 && length < 4096) {
        return std::filesystem::path(path).parent_path();
    }
#else
    // The error_code form does not throw for a failed lookup, so a system without /proc goes on to
    // argv0 instead of ending here.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        return self.parent_path();
    }
#endif
    return std::filesystem::absolute(argv0).parent_path();
}

// Where the demo looks for its examples: the folder shipped beside the tool, then, in a
// native build, the source tree's, so that the build tree's tool finds them too.
std::vector<std::filesystem::path> examplePlaces(const std::filesystem::path &toolDirectory) {
    std::vector<std::filesystem::path> places{toolDirectory / "examples"};
#if defined(QUORBEL_SOURCE_EXAMPLES_DIR)
    places.emplace_back(QUORBEL_SOURCE_EXAMPLES_DIR);
#endif
    return places;
}

// Matching is exact, so "Points" is refused. runVerb calls this only for a text that is not empty;
// without --mode the run's mode is left as it was.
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
    throw UsageError("--mode: \"" + quorbel::text::visible(text) + "\" is not points, polygons, volume or edges");
}

// Accepts a text only when the whole of it is one number between low and high, both included.
// from_chars ignores the locale and skips no leading space or plus sign, so " 5" and "+5" are
// refused, as "-1" is for an unsigned type. The phrase in what completes the message after "is
// not".
template <class T>
T parseNumber(std::string_view option, const std::string &text, T low, T high, const char *what) {
    // A failed or overflowing parse leaves this zero in place, and zero may lie inside the range,
    // so the range test cannot stand in for the test of error below.
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads "nan" and "inf": NaN fails every comparison, so the range is
    // asked of it as a positive test, and a number must be finite besides.
    bool inRange = low <= value && value <= high;
    if constexpr (std::is_floating_point_v<T>) {
        inRange = inRange && std::isfinite(value);
    }
    // The comparison of end catches trailing text: "12x" parses as 12 but stops at the x. A build
    // of 4096 parses whole and fails on the range 0 to 4095 instead.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !inRange) {
        throw UsageError(std::string(option) + ": \"" + quorbel::text::visible(text) + "\" is not " + what);
    }
    return value;
}

// The module's file version: the version resource on Windows; a native build's module
// has none, and its descriptor's interface version is told instead.
std::string moduleVersion(const std::filesystem::path &module) {
    std::string text = "module " + quorbel::text::visible(module) + ": ";
#if defined(_WIN32)
    DWORD ignored = 0;
    // The size is 0 when the file is absent or carries no version resource; the test of size below
    // then skips the two calls that need the data.
    const DWORD size = GetFileVersionInfoSizeW(module.c_str(), &ignored);
    std::vector<char> data(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The order matters: the data must be loaded before VerQueryValueW can look in it. The pointer
    // it gives points into data, so data has to outlive the reading of fixed.
    if (size != 0 && GetFileVersionInfoW(module.c_str(), 0, size, data.data()) &&
        VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed != nullptr) {
        // Each 32-bit half packs two numbers, the earlier one in its high word: 0x00010002
        // followed by 0x00030004 reads 1.2.3.4.
        return text + "file version " + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
               std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) +
               "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
    }
    return text + "no file version can be read (" +
           (std::filesystem::exists(module) ? "no version resource" : "no such file") + ")";
#else
    // Here the module has to be loaded to learn its version. A failure becomes part of the answer,
    // so --version still prints the tool's own version when the module is missing or broken.
    try {
        const quorbel::standin::LoadedModule loaded(module);
        return text + "interface version " + std::to_string(loaded.descriptor().version) +
               "; a native build has no file version";
    } catch (const std::exception &error) {
        return text + "cannot be loaded: " + error.what();
    }
#endif
}

// The arguments CLI11 left over, in the order they were given (it tells them from the
// last), each shown as visible() shows text.
std::string unexpectedArguments(const CLI::App &app, int argc, char **argv) {
    // The true asks CLI11 for the leftovers of the subcommands too, since a stray word after a
    // verb is held by the verb and not by app.
    std::vector<std::string> left = app.remaining(true);
    std::vector<bool> taken(static_cast<std::size_t>(argc), false);
    std::vector<std::pair<int, std::string>> placed;
    for (std::string &argument : left) {
        // argc stands for not found: it is past the last real index, so such an argument sorts to
        // the end.
        int at = argc;
        // The scan runs downwards without stopping, so it settles on the first free match, and
        // taken gives repeated words a place each. With "list a b a" the first "a" takes index 2
        // and the second takes 4. Index 0, the program's name, is left out.
        for (int i = argc - 1; i > 0; --i) {
            if (!taken[static_cast<std::size_t>(i)] && argument == argv[i]) {
                at = i;
            }
        }
        if (at < argc) {
            taken[static_cast<std::size_t>(at)] = true;
        }
        placed.emplace_back(at, std::move(argument));
    }
    // Being stable keeps arguments that were not found, which share the place argc, in the order
    // CLI11 gave them.
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string text =
        placed.size() > 1 ? "The following arguments were not expected:" : "The following argument was not expected:";
    for (const auto &[at, argument] : placed) {
        text += " " + quorbel::text::visible(argument);
    }
    return text;
}

// CLI11 tells a repeated option as "At Most 1 required but received 2". Its messages
// quote the arguments as they are: they are shown as visible() shows text.
std::string parseErrorText(const CLI::ParseError &error) {
    std::string text = quorbel::text::visible(std::string_view(error.what()));
    const std::string repeated = ": At Most 1 required but received ";
    // "--mesh: At Most 1 required but received 2" becomes "--mesh is given 2 times; give it once".
    // A message without that phrase, from another kind of error or another wording in CLI11, is
    // passed on as it is.
    if (const std::size_t at = text.find(repeated); at != std::string::npos) {
        return text.substr(0, at) + " is given " + text.substr(at + repeated.size()) + " times; give it once";
    }
    return text;
}

// --json's help shows its optional value as such, not as CLI11's default "{-}".
class Formatter : public CLI::Formatter {
  public:
    // Lets the base class build the name and then replaces the three characters of the default, so
    // "--json{-}" is shown as "--json[=FILE]". Names without that mark are left as the base class
    // made them.
    std::string make_option_name(const CLI::Option *option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        if (const std::size_t at = name.find("{-}"); at != std::string::npos) {
            name.replace(at, 3, "[=FILE]");
        }
        return name;
    }
};

// Every option is given at most once: a second value would silently replace the first.
template <class Option>
Option *once(Option *option) {
    // With this policy CLI11 throws a ParseError for the repeat, which parseErrorText puts into
    // plainer words. The option is handed back so that type_name, check and the like can be
    // chained on.
    return option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

// A verb's files: its report's, when --json names a file, checked against the files the
// verb reads before the verb does anything.
quorbel::cli::OutputSet reportFiles(const std::string &json,
                                    const std::vector<std::pair<std::filesystem::path, std::string>> &reads) {
    quorbel::cli::OutputSet files;
    for (const auto &[path, what] : reads) {
        files.reads(path, what);
    }
    // Neither an absent --json nor "-" names a file, so nothing is declared as written for them.
    // The check has to come after both the reads and the write are known, since it works on what
    // was declared.
    if (!json.empty() && json != "-") {
        files.writes("--json", quorbel::cli::pathArgument(json));
    }
    files.check();
    return files;
}

// A verb's report goes to standard output; the JSON one to --json's file when it names one.
void writeReport(quorbel::cli::OutputSet &files, const std::string &text, const std::string &jsonTarget) {
    // Standard output bypasses the OutputSet; a failure there shows in reported, after the verb
    // has returned. The commit comes after the put, so the text is already in the set by then.
    if (jsonTarget.empty() || jsonTarget == "-") {
        std::cout << text;
    } else {
        files.put(quorbel::cli::pathArgument(jsonTarget), text);
    }
    files.commit();
}

// About a minute of cases on a desktop machine.
constexpr int kDefaultRuns = 2000;

// Shared by all the verbs: CLI11 keeps references to these fields, so the object must stay in
// place from the declaring of the options until parsing is over. Several verbs bind the same
// field, such as module, json or command, which works because one verb is parsed per run. An empty
// string means not given, and checkEveryValueGiven keeps that true by refusing a visible option
// with an empty value.
struct Arguments {
    // When this is empty, run takes Quorbel.p from the tool's own folder.
    std::string module;
    std::string json;  // "" without --json, "-" for standard output, else a file
    // run
    RunOptions run;
    // Kept as text here and parsed in runVerb, so that a bad value is reported in the tool's own
    // words and an absent one can leave the run's default alone.
    std::string mesh, format, layers, select, selectSet, selectPolygons, selectEdges, mode, build, output, svg, view;
    bool timings = false;
    std::string inputLimit;  // run, info: the most bytes read of standard input
    // info, panel
    std::string file, command;
    // demo
    std::string out = "demo";
    std::string examples;  // "" to look for them where they are shipped
    // validate
    std::string runs, seed, only, caseIndex, timeout, workerCommand;
    bool worker = false;
    bool workerCommandGiven = false;  // empty names the checks of loading
    bool quiet = false;
};

// Called for the verbs that load a module; info reads just a mesh file and does without it.
void addModule(CLI::App &verb, Arguments &arguments) {
    once(verb.add_option("--module", arguments.module, "the module to load (default: Quorbel.p beside the tool)"))
        ->type_name("FILE");
}

void addJson(CLI::App &verb, Arguments &arguments) {
    // The "{-}" is CLI11's notation for the value a flag stores when it stands alone, so --json
    // gives "-". A flag takes no separate word as its value, which is why a file has to be joined
    // to it with an equals sign.
    once(verb.add_flag("--json{-}", arguments.json,
                       "print the report as one JSON object (docs/json.md); --json=FILE writes it to FILE"));
}

// Parses all its options first, then either runs the one case of a worker process or carries out
// the whole validation. The worker leaves before any report file is declared, so it touches none.
int validate(Arguments &arguments, const std::filesystem::path &module, const char *program) {
    quorbel::validator::Options options;
    options.runs = kDefaultRuns;
    options.program = program;
    if (!arguments.runs.empty()) {
        options.runs = parseNumber<int>("--runs", arguments.runs, 1, 1000000, "a count from 1 to 1000000");
    }
    // An optional keeps a given seed of 0 apart from no seed at all, which gets a random one
    // below.
    std::optional<std::uint64_t> seed;
    if (!arguments.seed.empty()) {
        seed = parseNumber<std::uint64_t>("--seed", arguments.seed, 0, UINT64_MAX, "a whole number");
    }
    if (!arguments.only.empty()) {
        options.only = arguments.only;
        try {
            // The compiled expression is thrown away: it is built here so that a bad pattern is
            // told as a mistake in --only before any case is run.
            static_cast<void>(std::regex(*options.only, std::regex::ECMAScript));
        } catch (const std::regex_error &error) {
            throw UsageError("--only: \"" + *options.only + "\" is not a regular expression: " + error.what());
        }
    }
    if (!arguments.caseIndex.empty()) {
        options.caseIndex = parseNumber<int>("--case", arguments.caseIndex, 0, INT_MAX, "a case number from 0");
    }
    if (!arguments.timeout.empty()) {
        const double seconds =
            parseNumber<double>("--timeout", arguments.timeout, 0.1, 3600.0, "a time from 0.1 to 3600 seconds");
        // The cast drops what is left below a millisecond: 0.1 seconds gives 100 ms and 1.2345
        // gives 1234. The lower bound of 0.1 keeps the limit from becoming zero.
        options.timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
    }
    if (arguments.worker) {
        // The flag is tested and not the text, because an empty --command is a valid choice here.
        if (!arguments.workerCommandGiven) {
            throw UsageError("validate --worker needs --command NAME");
        }
        return quorbel::validator::runWorker(module, seed.value_or(0), arguments.workerCommand,
                                             options.caseIndex.value_or(0));
    }
    // A file that is not there is a mistake in the command line, not a finding.
    std::error_code error;
    // With the error_code form a path that cannot be examined counts as no regular file, and so
    // gets the same message as a missing one.
    if (!std::filesystem::is_regular_file(module, error)) {
        throw UsageError(quorbel::text::visible(module) + ": no such module file");
    }
    options.module = module;
    // Declared and checked before validation starts, so a --json that would overwrite the module
    // is refused before time is spent on the cases.
    quorbel::cli::OutputSet files = reportFiles(arguments.json, {{module, "the module (--module)"}});
    // random_device yields an unsigned int, which is widened here, while a seed given on the
    // command line may use all 64 bits.
    options.seed = seed ? *seed : std::random_device{}();
    if (!arguments.quiet) {
        // Called with the count of cases done so far, it prints once that count reaches the total,
        // giving one line for a command instead of one for each case. Standard error keeps the
        // lines out of a report on standard output.
        options.progress = [](const std::string &command, int done, int total) {
            if (done == total) {
                std::cerr << "validate: " << command << ": " << done << " of " << total << " cases done" << std::endl;
            }
        };
    }
    quorbel::validator::Report report;
    try {
        report = quorbel::validator::validate(options);
    } catch (const quorbel::validator::NoCommandMatched &unmatched) {
        throw UsageError(unmatched.what());
    }
    // With --json=FILE the text report still appears on standard output beside the JSON file. With
    // "-" it is left out, so that standard output holds the JSON and nothing else.
    if (!arguments.json.empty() && arguments.json != "-") {
        std::cout << quorbel::cli::describeValidation(report);
    }
    writeReport(
        files, arguments.json.empty() ? quorbel::cli::describeValidation(report) : quorbel::cli::validationJson(report),
        arguments.json);
    // Asked before passed(), so a validation with both a failed check and one that could not be
    // carried out ends with the status for the failure.
    if (report.moduleFailed()) {
        return quorbel::cli::kExitCheckFailed;
    }
    return report.passed() ? quorbel::cli::kExitDone : quorbel::cli::kExitNotChecked;
}

std::uint64_t inputLimit(const Arguments &arguments) {
    if (arguments.inputLimit.empty()) {
        return quorbel::meshio::kStreamLimit;
    }
    // The braces make the 1 a 64-bit value before the shift; shifting a plain int by 62 would be
    // undefined.
    return parseNumber<std::uint64_t>("--input-limit", arguments.inputLimit, 1, std::uint64_t{1} << 62,
                                      "a count of bytes from 1");
}

void addInputLimit(CLI::App &verb, Arguments &arguments) {
    once(verb.add_option("--input-limit", arguments.inputLimit,
                         "the most bytes read of standard input (default 4294967296, 4 GiB)"))
        ->type_name("BYTES");
}

// Turns the texts into RunOptions, loads the module, declares and checks the files, runs the
// command, and then reports and commits. All option values are parsed before the module is loaded,
// so a mistyped one stops the run early. The argument, the panel script and the convert flag need
// no copying here, since CLI11 writes them straight into arguments.run.
int runVerb(Arguments &arguments, const std::filesystem::path &module) {
    RunOptions &options = arguments.run;
    options.inputLimit = inputLimit(arguments);
    options.command = arguments.command;
    options.mesh = quorbel::cli::pathArgument(arguments.mesh);
    // Turns the empty string that stands for not given into an empty optional, so that RunOptions
    // tells an absent selection from a present one.
    const auto given = [](const std::string &text) { return text.empty() ? std::nullopt : std::optional(text); };
    if (!arguments.format.empty()) {
        options.format = quorbel::cli::parseFormat(arguments.format);
    }
    options.layers = given(arguments.layers);
    options.selectPoints = given(arguments.select);
    options.selectSet = given(arguments.selectSet);
    options.selectPolygons = given(arguments.selectPolygons);
    options.selectEdges = given(arguments.selectEdges);
    if (!arguments.mode.empty()) {
        options.mode = parseMode(arguments.mode);
    }
    if (!arguments.build.empty()) {
        // Parsing happens only for a build that was given; otherwise the default held in
        // RunOptions stays.
        options.build = parseNumber<unsigned>("--build", arguments.build, 0, 4095, "a build from 0 to 4095");
    }
    if (!arguments.output.empty()) {
        options.output = quorbel::cli::pathArgument(arguments.output);
    }
    if (!arguments.svg.empty()) {
        options.svg = quorbel::cli::pathArgument(arguments.svg);
    }
    if (!arguments.view.empty()) {
        const std::optional<quorbel::cli::View> view = quorbel::cli::parseView(arguments.view);
        if (!view) {
            throw UsageError("--view: \"" + quorbel::text::visible(arguments.view) + "\" is not xy, yz, zx or auto");
        }
        options.view = *view;
    }
    if (!arguments.json.empty()) {
        options.json = quorbel::cli::pathArgument(arguments.json);
    }
    const quorbel::standin::LoadedModule loaded(module);
    quorbel::cli::OutputSet files;
    quorbel::cli::declareRunFiles(files, loaded, options);
    // The check comes before runCommand, so files that clash stop the run before the command has
    // done anything.
    files.check();
    const quorbel::cli::RunReport report = quorbel::cli::runCommand(loaded, options, files);
    const bool done = report.outcome == quorbel::cli::RunOutcome::Done;
    const std::string unwritten = files.staged();
    // JSON for standard output is printed whatever the outcome, so a refusal can be read from it
    // too. A JSON file is different: it is put into the set only when the run is done.
    if (arguments.json == "-") {
        std::cout << quorbel::cli::runJson(report);
    } else {
        (files.writesStandardOutput() ? std::cerr : std::cout) << quorbel::cli::describeRun(report);
        if (!arguments.json.empty() && done) {
            files.put(*options.json, quorbel::cli::runJson(report));
        }
    }
    // Says why a file that was asked for is absent. JSON sent to standard output does not count as
    // one, because it was printed above even for a refused or cancelled run.
    if (!done && (options.svg || options.output || (options.json && arguments.json != "-"))) {
        std::cerr << "quorbel-host: "
                  << (report.outcome == quorbel::cli::RunOutcome::Cancelled ? "the run was cancelled"
                                                                            : "the command refused")
                  << ": no file written\n";
    }
    static_cast<void>(unwritten);
    files.commit();
    // The losses go to standard error, so they cannot mix with a mesh, a picture or JSON on
    // standard output.
    for (const std::string &loss : report.conversionLosses) {
        std::cerr << "quorbel-host: --convert: " << loss << '\n';
    }
    if (arguments.timings) {
        std::cerr << quorbel::cli::describeTimings(report.timings);
    }
    return quorbel::cli::exitStatus(report);
}

// An option given an empty value names nothing: it would be passed over without a word.
// The hidden options of validate's worker are the exception: --command "" names the
// checks of loading.
void checkEveryValueGiven(const CLI::App &verb) {
    for (const CLI::Option *option : verb.get_options()) {
        // A count of 0 means the option was not given. An empty group is how CLI11 hides an option
        // from the help, and it is what marks the worker's options here.
        if (option->count() == 0 || option->get_group().empty()) {
            continue;
        }
        // These are the raw texts as given, before CLI11 converts them, so the test works alike
        // for options bound to strings and to other types.
        for (const std::string &value : option->results()) {
            if (value.empty()) {
                const std::string wanted = option->get_type_name().empty() ? "a value" : option->get_type_name();
                // For --module "" the message reads "--module: is empty; give FILE or leave the
                // option out", the type name serving as the hint.
                throw UsageError(option->get_name() + ": is empty; give " + wanted + " or leave the option out");
            }
        }
    }
}

// An option that changes nothing without another is an error naming both.
void checkEveryOptionTakesEffect(const Arguments &arguments, const std::string &verb, bool workerCommandGiven) {
    // Needs checkEveryValueGiven to have run first: an empty field is read here as an option left
    // out, and --svg "" would otherwise be told as a missing --svg.
    if (verb == "run") {
        if (arguments.run.convert && arguments.output.empty()) {
            throw UsageError("--convert: there is no --output to write in the other format");
        }
        if (arguments.run.convert && arguments.output == "-") {
            throw UsageError("--convert: --output - writes the mesh in its own format");
        }
        if (!arguments.view.empty() && arguments.svg.empty()) {
            throw UsageError("--view: there is no --svg to draw");
        }
    }
    // The flag is used because --command "" leaves the same empty text as no --command. The
    // opposite case, --worker without --command, is refused in validate.
    if (verb == "validate" && workerCommandGiven && !arguments.worker) {
        throw UsageError("--command: only validate --worker takes it; --only REGEX picks commands to validate");
    }
}

// Declares the verbs and their options, parses, checks the result as a whole, and then hands over
// to the one verb that was given. Usage mistakes leave as UsageError, while help and version
// return CLI11's own status.
int run(int argc, char **argv) {
    CLI::App app("quorbel-host: runs the Quorbel module's commands through the stand-in host, on mesh files",
                 "quorbel-host");
    // A subcommand takes over its parent's formatter when it is added, so this has to come before
    // the verbs are.
    app.formatter(std::make_shared<Formatter>());
    app.footer(kFooter);
    // Exactly one verb has to be given. The calls of front() after parsing and the final
    // fall-through to runVerb rely on it.
    app.require_subcommand(1);
    const std::filesystem::path toolDirectory = executableDirectory(argv[0]);
    const std::filesystem::path besideTheTool = toolDirectory / "Quorbel.p";
    // The function runs during parsing, while besideTheTool is still alive, so capturing it by
    // reference is enough. It tells the version of the module beside the tool, even when --module
    // names another.
    app.set_version_flag("--version", [&besideTheTool] {
        return std::string("quorbel-host ") + QUORBEL_VERSION + "\n" + moduleVersion(besideTheTool);
    });
    Arguments arguments;

    CLI::App *list = app.add_subcommand("list", "the module's descriptor and its commands");
    addJson(*list, arguments);
    addModule(*list, arguments);

    CLI::App *info = app.add_subcommand("info", "a mesh file's format, layers, selection sets and bounding box");
    info->add_option("FILE", arguments.file, "the mesh file, or - for standard input")->required();
    // CLI11 refuses any other word while parsing, so the code that reads the format meets obj, lwo
    // or an empty text.
    once(info->add_option("--format", arguments.format, "the format of standard input, or of FILE"))
        ->check(CLI::IsMember({"obj", "lwo"}));
    addInputLimit(*info, arguments);
    addJson(*info, arguments);

    CLI::App *panel = app.add_subcommand("panel", "a command's option panel: its controls, items, values and keys");
    panel->add_option("COMMAND", arguments.command, "the command's name, as list shows it")->required();
    addJson(*panel, arguments);
    addModule(*panel, arguments);

    CLI::App *run = app.add_subcommand("run", "runs one command on a mesh file");
    // This binds the same field as panel's COMMAND; with one verb to a run the two cannot
    // overwrite each other.
    run->add_option("COMMAND", arguments.command, "the command's name, as list shows it")->required();
    once(run->add_option("--mesh", arguments.mesh, "the mesh file (.obj or .lwo), or - for standard input"))
        ->required()
        ->type_name("FILE");
    once(run->add_option("--format", arguments.format, "the format of --mesh -"))->check(CLI::IsMember({"obj", "lwo"}));
    addInputLimit(*run, arguments);
    once(run->add_option("--layer", arguments.layers, "work on these layers alone, by their numbers in the file"))
        ->type_name("N,M,...");
    CLI::Option *select =
        once(run->add_option("--select", arguments.select, "select points, in this order"))->type_name("LIST");
    CLI::Option *selectSet =
        once(run->add_option("--select-set", arguments.selectSet, "select the points of the mesh's selection set"))
            ->type_name("NAME");
    CLI::Option *selectPolygons =
        once(run->add_option("--select-polygons", arguments.selectPolygons, "select polygons"))->type_name("LIST");
    CLI::Option *selectEdges =
        once(run->add_option("--select-edges", arguments.selectEdges, "select edges by their two point indices"))
            ->type_name("A-B,...");
    // Each selection option excludes the three others, so a run has at most one of them. The test
    // inside skips the pair of an option with itself, which CLI11 would reject as a construction
    // error.
    const std::vector<CLI::Option *> selections = {select, selectSet, selectPolygons, selectEdges};
    for (CLI::Option *one : selections) {
        for (CLI::Option *other : selections) {
            if (one != other) {
                one->excludes(other);
            }
        }
    }
    once(run->add_option("--mode", arguments.mode, "the selection mode (default: from the selection given)"))
        ->type_name("points|polygons|volume|edges");
    once(run->add_option("--build", arguments.build, "the host build (default 2000)"))->type_name("N");
    // Bound directly to a field of RunOptions, as --panel and --convert are, because the text
    // needs no parsing here.
    once(run->add_option("--arg", arguments.run.argument,
                         "the command argument: GetLength's curve samples per span, in polygons mode"))
        ->type_name("TEXT");
    once(run->add_option("--panel", arguments.run.panel,
                         "the panel's user: key:C, set:CONTROL=VALUE, press:CONTROL, cancel"))
        ->type_name("\"ACTION;...\"");
    once(run->add_option("--output", arguments.output, "write the mesh after the command (.obj, .lwo, or -)"))
        ->type_name("FILE");
    once(run->add_flag("--convert", arguments.run.convert,
                       "let --output be of the other format; what it cannot hold is listed"));
    once(run->add_option("--svg", arguments.svg, "draw a before-and-after picture (or - for standard output)"))
        ->type_name("FILE");
    once(run->add_option("--view", arguments.view, "the picture's view (default: the one facing the selection)"))
        ->type_name("xy|yz|zx|auto");
    addJson(*run, arguments);
    once(run->add_flag("--timings", arguments.timings,
                       "print the wall time of reading, the command and writing on standard error"));
    addModule(*run, arguments);

    CLI::App *demo = app.add_subcommand("demo", "runs every command on the shipped examples, with pictures");
    // Unlike most of the texts this one starts with a value, "demo", which stays when the option
    // is not given.
    once(demo->add_option("--out", arguments.out, "the folder for the pictures (default: demo)"))->type_name("DIR");
    once(demo->add_option("--examples", arguments.examples,
                          "the folder of the examples (default: the examples folder beside the tool)"))
        ->type_name("DIR");
    addModule(*demo, arguments);

    CLI::App *validateVerb = app.add_subcommand("validate", "checks the module against the host's protocol");
    once(validateVerb->add_option("--runs", arguments.runs, "seeded random cases per command (default 2000)"))
        ->type_name("N");
    once(validateVerb->add_option("--seed", arguments.seed, "the seed of the cases (default: a new one, printed)"))
        ->type_name("S");
    once(validateVerb->add_option("--only", arguments.only, "validate only the commands whose names it matches"))
        ->type_name("REGEX");
    once(validateVerb->add_option("--case", arguments.caseIndex, "run only case K, as a failure's replay does"))
        ->type_name("K");
    once(validateVerb->add_option("--timeout", arguments.timeout,
                                  "each case's time limit, 0.1 to 3600 (default 10); under Wine it counts from "
                                  "when the case's worker process is running"))
        ->type_name("SECONDS");
    once(validateVerb->add_flag("--quiet", arguments.quiet, "no progress lines on standard error"));
    addJson(*validateVerb, arguments);
    addModule(*validateVerb, arguments);
    // The program run again for one case, where there is no fork.
    once(validateVerb->add_flag("--worker", arguments.worker))->group("");
    // The empty group hides the option and exempts it from the check for empty values. The pointer
    // is kept because its count is what tells an empty --command from none.
    CLI::Option *workerCommand = once(validateVerb->add_option("--command", arguments.workerCommand))->group("");

    // CLI11 reads "--json=" as --json alone, which would print to standard output.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--json=") {
            throw UsageError("--json: is empty; give FILE, or - for standard output, or leave the = out");
        }
    }
    try {
        // CLI11 reports help and version by throwing, and those types derive from ParseError, so
        // their handlers must stand before the general one. Otherwise --help would end as a usage
        // error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion &version) {
        return app.exit(version);
    } catch (const CLI::ParseError &error) {
        // Without a recognised verb, CLI11's own message would say little, so the first word
        // decides: "lst" is told as an unknown verb, while a leading option or an empty command
        // line gets the request to give one.
        if (app.get_subcommands().empty()) {
            constexpr const char *verbs = "list, info, panel, run, demo or validate";
            if (argc > 1 && argv[1][0] != '-') {
                throw UsageError("unknown verb \"" + quorbel::text::visible(argv[1]) + "\" (" + verbs + ")");
            }
            throw UsageError(std::string("give a verb: ") + verbs + " (quorbel-host --help tells more)");
        }
        // Leftover arguments are listed anew from argv, in the order they were typed; other parse
        // errors keep CLI11's text, made visible. The pointer form of the cast gives null for
        // another type instead of throwing.
        if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
            throw UsageError(unexpectedArguments(app, argc, argv));
        }
        throw UsageError(parseErrorText(error));
    }
    arguments.workerCommandGiven = workerCommand->count() > 0;
    const std::filesystem::path module =
        arguments.module.empty() ? besideTheTool : quorbel::cli::pathArgument(arguments.module);
    checkEveryValueGiven(*app.get_subcommands().front());
    checkEveryOptionTakesEffect(arguments, app.get_subcommands().front()->get_name(), workerCommand->count() > 0);
    if (list->parsed()) {
        // In this verb the files are checked before the module is loaded, so a --json that names
        // the module itself is refused first.
        quorbel::cli::OutputSet files = reportFiles(arguments.json, {{module, "the module (--module)"}});
        const quorbel::standin::LoadedModule loaded(module);
        writeReport(files, quorbel::cli::describeModule(loaded, !arguments.json.empty()), arguments.json);
        return quorbel::cli::kExitDone;
    }
    if (info->parsed()) {
        const std::filesystem::path file = quorbel::cli::pathArgument(arguments.file);
        quorbel::cli::OutputSet files = reportFiles(
            arguments.json, {{file, quorbel::cli::isStandardStream(file) ? "standard input, which holds the mesh (-)"
                                                                         : "the mesh file (FILE)"}});
        const quorbel::meshio::MeshFile mesh =
            quorbel::cli::readMesh(file, quorbel::cli::parseFormat(arguments.format), inputLimit(arguments));
        // The JSON holds the name as it is; its own escapes keep it one line.
        const std::string name = arguments.json.empty() || quorbel::cli::isStandardStream(file)
                                     ? quorbel::cli::meshName(file)
                                     : file.string();
        writeReport(files, quorbel::cli::describeMesh(mesh, name, !arguments.json.empty()), arguments.json);
        return quorbel::cli::kExitDone;
    }
    if (panel->parsed()) {
        quorbel::cli::OutputSet files = reportFiles(arguments.json, {{module, "the module (--module)"}});
        const quorbel::standin::LoadedModule loaded(module);
        // An empty result means the command shows no panel. That is an answer and not an error: it
        // is reported in either form and the status is still done.
        const std::optional<quorbel::cli::PanelInfo> found =
            quorbel::cli::discoverPanel(loaded, arguments.command, true);
        writeReport(files,
                    !arguments.json.empty() ? quorbel::cli::panelJson(found, arguments.command)
                    : found                 ? quorbel::cli::describePanel(*found)
                                            : arguments.command + " shows no panel\n",
                    arguments.json);
        return quorbel::cli::kExitDone;
    }
    if (demo->parsed()) {
        const quorbel::standin::LoadedModule loaded(module);
        // A folder given with --examples is taken as it is, without searching the usual places.
        const std::filesystem::path examples = arguments.examples.empty()
                                                   ? quorbel::cli::findExamples(examplePlaces(toolDirectory))
                                                   : quorbel::cli::pathArgument(arguments.examples);
        return quorbel::cli::runDemo(loaded, examples, quorbel::cli::pathArgument(arguments.out));
    }
    if (validateVerb->parsed()) {
        return validate(arguments, module, argv[0]);
    }
    // One verb is required and the five others have returned above, so this is run.
    return runVerb(arguments, module);
}

#if !defined(_WIN32)
// Standard streams that were closed are held open on /dev/null, so that no file the tool
// opens takes their number and receives their text. Gives whether standard output was.
bool holdClosedStreams() {
    bool outputClosed = false;
    // The order has to be ascending. With streams 0 and 1 both closed, the first open returns 0
    // and the next returns 1; going downwards, the first would land on 0 while 1 was meant.
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            // Remembered now, because once /dev/null is in its place writing to standard output
            // succeeds and the loss would go unseen. Only number 1 counts; a closed standard input
            // or standard error is held open without being reported.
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
    // Output may still sit in the stream's buffer, so a full disk can show itself only at this
    // flush. The test has to follow it, and a failure replaces the verb's status, even a
    // successful one, with 1.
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
    // Comes before anything else is opened, since a file opened earlier could already have taken a
    // standard stream's number.
    outputClosed = holdClosedStreams();
    // A closed pipe is a write error to report, not a signal that ends the program silently.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#endif
    try {
        if (outputClosed) {
            // Every verb reports there, so none would tell what it did.
            throw UsageError("standard output: cannot be written: it is closed");
        }
        // run has returned by now, so its own objects are destroyed and its text is all in the
        // stream before the final flush.
        return reported(run(argc, argv), outputClosed);
    } catch (const UsageError &error) {
        std::cerr << "quorbel-host: " << error.what() << '\n';
    } catch (const quorbel::standin::ModuleError &error) {
        std::cerr << "quorbel-host: " << error.what() << '\n';
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its handler must stand before that one for
        // this plainer message to be used. All the handlers go on to the same status 1.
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
    // The array and its strings are one block owned by this function; LocalFree releases it once
    // the texts have been copied out.
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == nullptr) {
        std::cerr << "quorbel-host: the command line cannot be read\n";
        return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        // A length of -1 makes the call go by the terminating null and count it too, so a
        // one-letter argument "é" needs 3 bytes: two for the letter and one for the null. A result
        // of 0 means failure.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // At least one byte is kept, so that after a failed conversion the text is still a null
        // and becomes an empty argument, leaving the later ones at their places.
        std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), bytes, nullptr, nullptr);
        // Cuts off the terminating null that the conversion wrote into the string, so the 3 bytes
        // of the example become 2.
        text.resize(std::char_traits<char>::length(text.c_str()));
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    // The pointers are taken only when arguments is complete: adding a string could move the
    // earlier ones and leave their pointers dangling. The vector must also outlive the call of
    // mainUtf8.
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    // Ends the array with a null as a C argv has it; argc does not count it.
    argv.push_back(nullptr);
    // Messages name files in UTF-8, as the paths are.
    SetConsoleOutputCP(CP_UTF8);
    return mainUtf8(argc, argv.data());
}
#else
int main(int argc, char **argv) { return mainUtf8(argc, argv); }
#endif
