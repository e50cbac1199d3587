// quorbel-host demo: every registered command on a small example mesh, with pictures.
#include <cstdio>
#include <iostream>

#include "cli/tool.h"
#include "text/visible.h"

namespace quorbel::cli {

namespace {

// Runs the example scenarios of a module's commands, writes a picture for each and prints one line
// per command. The table row found by command name supplies the mesh, selection, panel input and
// argument, which become the options for runCommand. runDemo goes over the module's commands
// twice: first to declare every file to be read or written and check them together, then to run
// them. Pictures are committed only after the last run, and the folder guard is released after
// that.
struct Scenario {
    const char *command;
    const char *mesh;  // in the examples folder
    const char *points;
    const char *polygons;
    const char *edges;
    const char *panel;
    const char *argument;
    const char *story;  // what the picture shows
};

// One run per command, in registry order.
const Scenario kScenarios[] = {
    {"SetQuorbel", "pairs.obj", "0,1,2,3", nullptr, nullptr, "set:Length=1.5", "",
     "each pair's second point pulled to 1.5 from its first"},
    {"SetRightAngle", "corner.obj", "0,1,2", nullptr, nullptr, "key:1", "", "the corner at point 2 squared"},
    {"SetVecByEllipseAngle", "ellipse.obj", "0,1,2,3,4,5,6", nullptr, nullptr, "press:var", "",
     "four points laid on the quarter ellipse"},
    {"SetDivAngle", "fan.obj", "0,1,2,3,4,5", nullptr, nullptr, "", "", "three points spread over the angle"},
    {"GetLength", "curve.lwo", nullptr, "0", nullptr, "", "20", "the curve's length, 20 samples per span"},
    {"GetAngle", "corner.obj", nullptr, nullptr, "1-0,1-2", "", "", "the angle between two edges"},
    {"MovPntCrvInterpPos", "hermite.obj", "0,1,2,3,4,5,6,7", nullptr, nullptr, "", "",
     "four points moved onto the span from point 2 to point 3"},
};

}  // namespace

namespace {

// Compares by content, since the left side is a std::string. Null means the command has no row,
// which runDemo reports without failing.
const Scenario *scenarioOf(const std::string &command) {
    for (const Scenario &scenario : kScenarios) {
        if (command == scenario.command) {
            return &scenario;
        }
    }
    return nullptr;
}

// The output folder, made for the demo and removed again, if still empty, when the
// demo fails: a failed demo leaves nothing behind.
class MadeFolder {
  public:
    explicit MadeFolder(const std::filesystem::path &folder) : folder_(folder) {
        std::error_code error;
        // Gives false without an error when the folder already exists, so made_ stays false and
        // the destructor never removes a folder that was there before.
        made_ = std::filesystem::create_directories(folder, error);
        if (error) {
            throw UsageError("--out: " + text::visible(folder) + ": cannot be made: " + error.message());
        }
    }
    ~MadeFolder() {
        if (made_ && !kept_) {
            // The error_code form keeps a failing removal, such as of a folder with files in it,
            // from throwing out of the destructor.
            std::error_code ignored;
            std::filesystem::remove(folder_, ignored);
        }
    }
    MadeFolder(const MadeFolder &) = delete;
    MadeFolder &operator=(const MadeFolder &) = delete;
    void keep() { kept_ = true; }

  private:
    std::filesystem::path folder_;
    bool made_ = false;
    bool kept_ = false;
};

// A null selection leaves its option at the default, while panel and argument are set even when
// empty. The GetLength row gives selectPolygons "0", argument "20" and an empty panel.
RunOptions scenarioOptions(const Scenario &scenario, const std::filesystem::path &examples,
                           const std::filesystem::path &picture) {
    RunOptions options;
    options.command = scenario.command;
    options.mesh = examples / scenario.mesh;
    if (scenario.points != nullptr) {
        options.selectPoints = scenario.points;
    }
    if (scenario.polygons != nullptr) {
        options.selectPolygons = scenario.polygons;
    }
    if (scenario.edges != nullptr) {
        options.selectEdges = scenario.edges;
    }
    options.panel = scenario.panel;
    options.argument = scenario.argument;
    options.svg = picture;
    return options;
}

}  // namespace

int runDemo(const standin::LoadedModule &module, const std::filesystem::path &examples,
            const std::filesystem::path &outputDirectory) {
    std::error_code error;
    if (!std::filesystem::is_directory(examples, error)) {
        throw UsageError("--examples: " + text::visible(examples) + ": no such folder");
    }
    // Declared before files, so it is destroyed after it: on an exception the folder is tried for
    // removal last.
    MadeFolder folder(outputDirectory);
    // Every picture is checked before any command runs, and all are put in place together
    // once every command has run.
    OutputSet files;
    files.reads(module.path(), "the module (--module)");
    for (const standin::CommandRecord &command : module.commands()) {
        if (const Scenario *scenario = scenarioOf(command.name)) {
            files.reads(examples / scenario->mesh, std::string("the example ") + scenario->mesh + " (--examples)");
            // Must be the same path that scenarioOptions receives below, because files was checked
            // for this one.
            files.writes("--out", outputDirectory / (command.name + ".svg"));
        }
    }
    files.check();
    int status = 0;
    for (const standin::CommandRecord &command : module.commands()) {
        const Scenario *scenario = scenarioOf(command.name);
        if (scenario == nullptr) {
            std::cout << command.name << ": no example\n";
            continue;
        }
        const RunOptions options = scenarioOptions(*scenario, examples, outputDirectory / (command.name + ".svg"));
        const RunReport report = runCommand(module, options, files);
        std::string outcome;
        if (report.clipboard) {
            outcome = "measured " + *report.clipboard;
        } else {
            outcome = pointsMoved(report);
        }
        for (const standin::Message &message : report.messages) {
            // Only messages without a second part are added to the line.
            if (!message.second) {
                outcome += ", said \"" + message.first + "\"";
            }
        }
        std::cout << command.name << ": " << outcome << " (" << scenario->mesh << ": " << scenario->story << ") -> "
                  << (report.outcome == "done" ? options.svg->string() : "no picture: " + report.outcome) << '\n';
        // A failed command does not stop the demo: later commands still run and the commit still
        // happens, but the status stays 2.
        if (report.result != QB_RESULT_OK) {
            status = 2;
        }
    }
    files.commit();
    // Reached only when nothing threw; a status of 2 keeps the folder too.
    folder.keep();
    return status;
}

}  // namespace quorbel::cli
