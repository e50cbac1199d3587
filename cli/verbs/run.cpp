// quorbel-host run: one command on a mesh file.
#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/exit_status.h"
#include "cli/run_command.h"
#include "cli/verbs/options.h"
#include "cli/verbs/verb.h"
#include "host/services.h"

namespace quorbel::cli::verbs {

namespace {

// The options as typed; RunOptions holds them read. The argument, the panel script and
// --convert are read as they are.
struct RunArguments {
    // The parser fills the command, the argument, the panel script and --convert in here directly;
    // runOptions() copies it and adds the rest.
    RunOptions run;
    // An empty string means the option was not given. Kept as text, so that a bad value is refused
    // by the verb's own message, which names the option.
    std::string mesh, format, inputLimit, layers, select, selectSet, selectPolygons, selectEdges, mode, build, output,
        svg, view, json, module;
    bool timings = false;
};

// The words must match exactly, case included: "Points" is refused. The caller leaves out an empty
// text, which would be refused too.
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
    throw UsageError("--mode: " + text::quoted(text) + " is not points, polygons, volume or edges");
}

// An option that changes nothing without another is an error naming both.
void checkEveryOptionTakesEffect(const RunArguments &arguments) {
    // These checks look only at the typed text, so they need neither the module nor a file.
    if (arguments.run.convert && arguments.output.empty()) {
        throw UsageError("--convert: there is no --output to write in the other format");
    }
    if (arguments.run.convert && arguments.output == "-") {
        throw UsageError("--convert: --output - writes the mesh in its own format");
    }
    if (!arguments.view.empty() && arguments.svg.empty()) {
        throw UsageError("--view: there is no --svg to draw");
    }
    // A leading @ makes a selection a file's name. --select-set is not asked, as its value is the
    // name of a set and not a list of indices.
    const bool listFile = arguments.select.starts_with('@') || arguments.selectPolygons.starts_with('@') ||
                          arguments.selectEdges.starts_with('@');
    // So --input-limit 1000 with --mesh a.obj passes beside --select @points.txt, and throws
    // beside --select 0-3.
    if (!arguments.inputLimit.empty() && arguments.mesh != "-" && !listFile) {
        throw UsageError("--input-limit: there is no standard input (--mesh -) or @FILE list to bound");
    }
}

// A picture is written under an SVG name alone, as a mesh is under a mesh file's.
void checkPictureName(const std::filesystem::path &svg) {
    // The ending is compared in lower case, so corner.SVG passes. The lambda takes an unsigned
    // char because tolower() is undefined for negative values other than EOF.
    std::string extension = svg.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "-" has no extension and is let through as a stream. A name with another ending, or with
    // none, is refused.
    if (!isStandardStream(svg) && extension != ".svg") {
        throw UsageError("--svg: " + text::visible(svg) + ": not a picture file name (it must end in .svg)");
    }
}

// Makes "not given" an empty optional, so that later code asks the optional and never meets an
// empty path.
std::optional<std::filesystem::path> pathGiven(const std::string &text) {
    return text.empty() ? std::nullopt : std::optional(pathArgument(text));
}

// Reads the typed text into values. run() calls it ahead of loading the module, so a bad mode,
// build or view is told before any work starts.
RunOptions runOptions(const RunArguments &arguments) {
    // Starts from what the parser stored directly. A field not assigned below keeps the default
    // that RunOptions gives it.
    RunOptions options = arguments.run;
    options.inputLimit = inputLimit(arguments.inputLimit);
    options.mesh = pathArgument(arguments.mesh);
    // Like pathGiven(), for options that stay text: an empty string becomes an empty optional.
    const auto given = [](const std::string &text) { return text.empty() ? std::nullopt : std::optional(text); };
    if (!arguments.format.empty()) {
        options.format = parseFormat(arguments.format);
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
        // Both ends are allowed: 0 and 4095 pass, 4096 does not. "-1" fails as well, since
        // from_chars() reads no minus sign for an unsigned type.
        options.build = parseNumber<unsigned>("--build", arguments.build, 0, 4095, "a build from 0 to 4095");
    }
    options.output = pathGiven(arguments.output);
    options.svg = pathGiven(arguments.svg);
    if (!arguments.view.empty()) {
        // An unknown word gives no view, and is told here with the option's name. Without --view
        // the default stays, and this block is skipped.
        const std::optional<View> view = parseView(arguments.view);
        if (!view) {
            throw UsageError("--view: " + text::quoted(arguments.view) + " is not xy, yz, zx or auto");
        }
        options.view = *view;
    }
    // "-" is kept as a path here. report() therefore tells standard output from a file by the
    // typed text, not by this field.
    options.json = pathGiven(arguments.json);
    // The callback holds its own copy of the argument, so it does not depend on how long
    // `arguments` lives. It names the input by the same table as the errors do.
    options.note = [argument = arguments.run.argument](Input input, const std::string &text) {
        std::cerr << "quorbel-host: note: " + std::string(optionName(kRunInputs, input)) + " " +
                         text::quoted(argument) + ": " + text + '\n';
    };
    return options;
}

// The files a run reads and writes, as the options name them: the mesh, @FILE lists and
// the module; --svg, --output and --json, in that order.
void declareRunFiles(OutputSet &files, const standin::LoadedModule &module, const RunOptions &options) {
    // The mesh is declared even when it is standard input, with words that tell the user which
    // option claimed the stream.
    files.reads(
        options.mesh,
        isStandardStream(options.mesh) ? "standard input, which holds the mesh (--mesh -)" : "the mesh file (--mesh)",
        true);
    // The first pair fixes the element type, and the braced ones after it are converted to it. The
    // pairs hold pointers, so the lists are not copied.
    for (const auto &[option, list] : {std::pair{"--select", &options.selectPoints},
                                       {"--select-polygons", &options.selectPolygons},
                                       {"--select-edges", &options.selectEdges}}) {
        // The optional is tested first because value() throws on an empty one. substr(1) drops the
        // @, so "@points.txt" declares points.txt; a plain list such as 0-3 names no file.
        if (*list && list->value().starts_with('@')) {
            files.reads(pathArgument(list->value().substr(1)), std::string("the list of ") + option + " (@FILE)");
        }
    }
    // The module is an input as well, so it takes part in the check against the files to be
    // written.
    files.reads(module.path(), "the module (--module)");
    if (options.svg) {
        files.writes("--svg", *options.svg);
    }
    if (options.output) {
        files.writes("--output", *options.output, OutputSet::Kind::InPlace);
    }
    if (options.json) {
        files.writes("--json", *options.json, OutputSet::Kind::Report);
    }
}

// The report on standard output (standard error when a file takes it) and the JSON
// where --json names, staged with the files and put out with them; then the notes on
// standard error, after the report.
int report(const RunArguments &arguments, const RunOptions &options, const RunReport &report, OutputSet &files) {
    const bool done = report.outcome == RunOutcome::Done;
    // With --json - the JSON takes the place of the text, and is written whatever the outcome. The
    // optional is set here, since `arguments.json` is not empty.
    if (arguments.json == "-") {
        files.put(*options.json, runJson(report));
    } else {
        files.report(describeRun(report));
        // A JSON file is written only for a run that is done. A refused or cancelled run still
        // gets its text report, but leaves no file.
        if (!arguments.json.empty() && done) {
            files.put(*options.json, runJson(report));
        }
    }
    // Comes before the lines for standard error, so that the notes follow the report. If it
    // throws, none of them is printed.
    files.commit();
    if (report.note) {
        std::cerr << "quorbel-host: note: " + *report.note + '\n';
    }
    // Told only when an output option was given. --json - does not count, because its JSON was put
    // out above even though the run was not done.
    if (!done && (options.svg || options.output || (options.json && arguments.json != "-"))) {
        std::cerr << std::string("quorbel-host: ") +
                         (report.outcome == RunOutcome::Cancelled ? "the run was cancelled" : "the command refused") +
                         ": no file written\n";
    }
    for (const std::string &loss : report.conversionLosses) {
        std::cerr << "quorbel-host: --convert: " + loss + '\n';
    }
    if (arguments.timings) {
        std::cerr << describeTimings(report.timings);
    }
    return exitStatus(report);
}

// The order matters: option checks first, then the values, then the module, whose path
// declareRunFiles() needs. The files are checked and locked before the command runs, so that a
// clash between them is found before any work.
int run(const RunArguments &arguments, const Context &context) {
    checkEveryOptionTakesEffect(arguments);
    const RunOptions options = runOptions(arguments);
    const standin::LoadedModule loaded(context.module(arguments.module));
    OutputSet files;
    declareRunFiles(files, loaded, options);
    files.check();
    // After the check of every file, which tells a picture named as another of the run's
    // files (or a stream) by what it would overwrite.
    if (options.svg) {
        checkPictureName(*options.svg);
    }
    // Comes after check(), so a set of files that is refused is never locked, and before
    // runCommand(), which does the reading and the work.
    files.lockFileWrittenInPlace();
    // An input that runCommand() finds at fault comes out as a UsageError led by its option:
    // Input::Layers, for one, is told as "--layer: " and the message.
    const RunReport done = namingOptions(kRunInputs, [&] { return runCommand(loaded, options, files); });
    return report(arguments, options, done, files);
}

// One selection option at most: the host has one selection.
void excludeEachOther(const std::vector<CLI::Option *> &selections) {
    for (CLI::Option *one : selections) {
        for (CLI::Option *other : selections) {
            // Four options make 12 ordered pairs. The pair of an option with itself is left out,
            // as CLI11 refuses an option that excludes itself.
            if (one != other) {
                one->excludes(other);
            }
        }
    }
}

// The order of indices in --select is kept, as its help says. The four options go into one list so
// that each excludes the other three.
void addSelections(CLI::App &verb, RunArguments &arguments) {
    excludeEachOther({
        once(verb.add_option("--select", arguments.select, "select points, in this order"))->type_name("LIST"),
        once(verb.add_option("--select-set", arguments.selectSet, "select the points of the mesh's selection set"))
            ->type_name("NAME"),
        once(verb.add_option("--select-polygons", arguments.selectPolygons, "select polygons"))->type_name("LIST"),
        once(verb.add_option("--select-edges", arguments.selectEdges, "select edges by their two point indices"))
            ->type_name("A-B,..."),
    });
    once(verb.add_option("--mode", arguments.mode, "the selection mode (default: from the selection given)"))
        ->type_name("points|polygons|volume|edges");
}

void addInput(CLI::App &verb, RunArguments &arguments) {
    verb.add_option("COMMAND", arguments.run.command, "the command's name, as list shows it")->required();
    // meshFile() adds a mark and refuses nothing, so a missing file or an odd name passes the
    // parser and is left to the run.
    meshFile(once(verb.add_option("--mesh", arguments.mesh, "the mesh file (.obj or .lwo), or - for standard input")))
        ->required()
        ->type_name("FILE");
    once(verb.add_option("--format", arguments.format, "the format of --mesh -"))
        ->check(CLI::IsMember({"obj", "lwo"}).description(""))
        ->type_name("obj|lwo");
    // `true` because this verb also takes @FILE lists, which the same limit bounds.
    addInputLimit(verb, arguments.inputLimit, true);
    once(verb.add_option("--layer", arguments.layers, "work on these layers alone, by their numbers in the file"))
        ->type_name("N,M,...");
}

void addOutputs(CLI::App &verb, RunArguments &arguments) {
    meshFile(once(verb.add_option("--output", arguments.output, "write the mesh after the command (.obj, .lwo, or -)")))
        ->type_name("FILE");
    // Binds to `run` directly. checkEveryOptionTakesEffect() later refuses it without --output, or
    // with --output -.
    once(verb.add_flag("--convert", arguments.run.convert,
                       "let --output be of the other format; what it cannot hold is listed"));
    once(verb.add_option("--svg", arguments.svg, "draw a before-and-after picture (or - for standard output)"))
        ->type_name("FILE");
    once(verb.add_option("--view", arguments.view, "the picture's view (default: the one facing the selection)"))
        ->type_name("xy|yz|zx|auto");
    addJson(verb, arguments.json);
    once(verb.add_flag("--timings", arguments.timings,
                       "print the wall time of reading, the command and writing on standard error"));
}

}  // namespace

Run setupRun(CLI::App &verb, const Context &context) {
    // Shared for the same reason as in setupPanel(): the options refer to its fields, and parsing
    // happens after this function returns.
    auto arguments = std::make_shared<RunArguments>();
    addInput(verb, *arguments);
    addSelections(verb, *arguments);
    // The builds that differ: the last legacy one, the first newer one, and the default.
    const std::string builds = std::to_string(kFirstSelectionScanBuild - 1) + "|" +
                               std::to_string(kFirstSelectionScanBuild) + "|" +
                               std::to_string(standin::Host::kDefaultBuild) + "|N";
    // The numbers in the help and in the type name come from the same constants, so they change
    // together. The type name's last word, N, is a capital and is not offered as a value; any
    // build from 0 to 4095 is still accepted.
    once(verb.add_option("--build", arguments->build,
                         "the host build, 0 to 4095: " + std::to_string(kFirstSelectionScanBuild - 1) +
                             " is a legacy one, " + std::to_string(kFirstSelectionScanBuild) +
                             " the first newer one (default " + std::to_string(standin::Host::kDefaultBuild) + ")"))
        ->type_name(builds);
    once(verb.add_option("--arg", arguments->run.argument,
                         "the command argument: GetLength's curve samples per span, in polygons mode"))
        ->type_name("TEXT");
    // Taken as one string and not split here. The type name has quotes because a shell would
    // otherwise end the command at the semicolon.
    once(verb.add_option("--panel", arguments->run.panel,
                         "the panel's user: key:C, set:CONTROL=VALUE, press:CONTROL, cancel"))
        ->type_name("\"ACTION;...\"");
    addOutputs(verb, *arguments);
    addModule(verb, arguments->module);
    // The copy of the pointer keeps the arguments alive until the verb runs. The context is only
    // referred to, so it must outlive the returned function.
    return [arguments, &context] { return run(*arguments, context); };
}

}  // namespace quorbel::cli::verbs
