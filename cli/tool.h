// quorbel-host's verbs: what they take, what a run gives, and how it is told.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/svg.h"
#include "meshio/mesh_file.h"
#include "standin/host.h"
#include "standin/module.h"
#include "validator/validate.h"

namespace quorbel::cli {

// Bad input from the user: an argument, a file, a panel action. what() is one line
// naming the argument or the file at fault; the program exits with status 1.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A path as the user typed it: UTF-8 text on every system, so that on Windows a name
// outside the ANSI code page names the file it spells.
std::filesystem::path pathArgument(const std::string &text);

struct RunOptions {
    std::string command;
    std::filesystem::path mesh;
    // Each list as given, or "@FILE" for a file that holds it.
    std::optional<std::string> selectPoints;    // "I,J,..."
    std::optional<std::string> selectPolygons;  // "I,J,..."
    std::optional<std::string> selectEdges;     // "A-B,C-D,..."
    std::optional<std::string> selectSet;       // a point selection set's name
    std::optional<int> mode;                    // QB_MODE_*; else from the selection given
    unsigned build = standin::Host::kDefaultBuild;
    std::string argument;
    std::string panel;
    std::optional<std::filesystem::path> output;
    bool convert = false;  // --output may be of the other format, losing what it cannot hold
    std::optional<std::filesystem::path> svg;
    View view = View::Auto;
    bool json = false;
};

struct RunMove {
    int point;
    meshio::Position from;
    meshio::Position to;
};

struct PanelControlValue {
    std::string label;
    std::string type;
    // A float field's number, an angle in degrees, a choice's item text; none for buttons.
    std::optional<double> number;
    std::optional<std::string> item;
};

struct PanelReport {
    std::string title;
    bool accepted;
    std::vector<PanelControlValue> controls;
};

// Wall time of a run's three parts, in seconds.
struct RunTimings {
    double read = 0.0;     // reading and parsing the mesh file
    double command = 0.0;  // the host's mesh and selection, the command, its report
    double write = 0.0;    // the picture and the mesh file
};

struct RunReport {
    std::string command;
    int result = 0;
    std::string edit;  // "kept", "discarded" or "none"
    std::vector<standin::Message> messages;
    std::optional<std::string> clipboard;  // the text the command put there, if any
    std::vector<RunMove> moves;
    std::optional<PanelReport> panel;
    RunTimings timings;
    // What writing --output in the other format lost, a line each (--convert).
    std::vector<std::string> conversionLosses;
};

// Loads the mesh, sets up the selection, runs the command once, and, as the options
// ask, writes the mesh and the picture. Throws UsageError for bad input (nothing is
// written then) and standin::ModuleError for a module the host rejects.
RunReport runCommand(const standin::LoadedModule &module, const RunOptions &options);

// What a user of the host would have seen, as text; the whole report as JSON.
std::string describeRun(const RunReport &report);
std::string runJson(const RunReport &report);
// One line: "timings: read 0.412 s, command 0.051 s, write 0.377 s".
std::string describeTimings(const RunTimings &timings);

// The module's descriptor and its registry, as text or JSON.
std::string describeModule(const standin::LoadedModule &module, bool json);

// Runs every registered command on the shipped examples; prints a line each and writes
// each picture into `outputDirectory`. Gives the exit status.
int runDemo(const standin::LoadedModule &module, const std::filesystem::path &examples,
            const std::filesystem::path &outputDirectory);

// The validator's report, as text and as JSON.
std::string describeValidation(const validator::Report &report);
std::string validationJson(const validator::Report &report);

}  // namespace quorbel::cli
