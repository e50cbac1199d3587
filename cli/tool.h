// quorbel-host's verbs: what they take, what a run gives, and how it is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/clipboard_watch.h"
#include "cli/output_set.h"
#include "cli/picture/picture.h"
#include "meshio/mesh_file.h"
#include "meshio/read_file.h"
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

// "-" in place of a file: standard input for --mesh and info, standard output for
// --output, --svg and --json.
bool isStandardStream(const std::filesystem::path &path);

// The exit statuses of every verb.
inline constexpr int kExitDone = 0;            // the command did its work; validate: every check held
inline constexpr int kExitBadInput = 1;        // bad input: nothing was run, nothing written
inline constexpr int kExitMissingService = 2;  // the activation returned 2: a host service was missing
inline constexpr int kExitCheckFailed = 3;     // validate: a check failed against the module
inline constexpr int kExitNotChecked = 4;      // validate: a check's child process could not be started
inline constexpr int kExitNothingDone = 5;     // the command refused or was cancelled: nothing changed

// The version of the JSON every verb prints; docs/json.md describes it.
inline constexpr int kJsonSchema = 2;

// Reads a mesh file, or standard input for "-" (its format then given by `format`, which
// for a file must match its name's ending when given), of which no more than
// `inputLimit` bytes are read; `polygons` as MeshFile::readKeeping takes it. Throws UsageError.
meshio::MeshFile readMesh(const std::filesystem::path &path, std::optional<meshio::Format> format,
                          std::uint64_t inputLimit = meshio::kStreamLimit,
                          meshio::Polygons polygons = meshio::Polygons::Kept);
// Tells readMesh that standard input was closed when the tool started: main holds its
// number open on /dev/null then, so that no file the tool opens takes it, and reading it
// is an error rather than an empty mesh. On Windows a closed one is seen as it is read.
void markStandardInputClosed();
// "obj" or "lwo"; std::nullopt for anything else.
std::optional<meshio::Format> parseFormat(std::string_view text);
// What error messages call a mesh path: "standard input" for "-".
std::string meshName(const std::filesystem::path &path);

struct RunOptions {
    std::string command;
    std::filesystem::path mesh;                       // "-" for standard input
    std::optional<meshio::Format> format;             // the mesh's format, needed for standard input
    std::uint64_t inputLimit = meshio::kStreamLimit;  // the most bytes read of standard input
    std::optional<std::string> layers;                // "N,M,...": the layers' numbers; else every layer
    // Each list as given, or "@FILE" for a file that holds it. Indices run across the
    // file's layers; a list item is an index, a range "A-B" (from A to B, either way) or "all".
    // One of them at most: the host has one selection, and the command line refuses a second.
    std::optional<std::string> selectPoints;    // "I,J,..."
    std::optional<std::string> selectPolygons;  // "I,J,..."
    std::optional<std::string> selectEdges;     // "A-B,C-D,..."
    std::optional<std::string> selectSet;       // a point selection set's name
    std::optional<int> mode;                    // QB_MODE_*; else from the selection given
    unsigned build = standin::Host::kDefaultBuild;
    std::string argument;
    // Actions as parsePanelScript reads them, but with controls named by label, by
    // "#N" counted from 0, or, when unlabelled, by their type ("choice").
    std::string panel;
    std::optional<std::filesystem::path> output;  // "-" for standard output
    bool convert = false;                         // --output may be of the other format, losing what it cannot hold
    std::optional<std::filesystem::path> svg;     // "-" for standard output
    View view = View::Auto;
    // --json's file, staged with the others, or "-": the JSON report takes standard
    // output, which --output - or --svg - then cannot.
    std::optional<std::filesystem::path> json;
};

struct PanelControlValue {
    int place;         // its place in the panel, from 0: "#N"
    std::string name;  // what --panel calls it: its label, or its type when it has none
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

// How the command's mesh edit ended.
enum class EditEnd { None, Kept, Discarded };
// What the run came to: its work done, refused (nothing changed), or its panel cancelled.
enum class RunOutcome { Done, Refused, Cancelled };
// Their words in the JSON and the text: "none", "kept", "discarded"; "done", "refused",
// "cancelled".
const char *editText(EditEnd edit);
const char *outcomeText(RunOutcome outcome);

struct RunReport {
    std::string command;
    int result = 0;
    EditEnd edit = EditEnd::None;
    RunOutcome outcome = RunOutcome::Refused;
    std::vector<int> layers;  // the numbers of the layers the command worked on
    std::string mesh;         // the mesh file as given, or "standard input"
    std::vector<standin::Message> messages;
    std::optional<std::string> clipboard;  // the text the command put there, if any
    std::optional<double> measured;        // a measuring command's value, read from that text
    ClipboardChange clipboardChange = ClipboardChange::None;
    // The moves in the order the command made them, each point by its index in the file,
    // across layers: the host's own records, taken over.
    std::vector<standin::Move> moves;
    // Per move: whether it puts the point somewhere other than where the file has it. A
    // command may hand the host a point's own position back (flatN- on a flat mesh).
    std::vector<bool> moveChanged;
    // The points whose last move changed them, and the others the command moved.
    std::size_t pointsChanged = 0;
    std::size_t pointsUnchanged = 0;
    // What a measuring command measured, in the file's numbers: "the perimeter of polygon 0".
    std::optional<std::string> measurement;
    // The tool's own word on a refusal the command made without one, as it does in the
    // host: what the command needs. Never one of the command's messages.
    std::optional<std::string> note;
    // Where each moved point was, for the JSON report alone: kept when the run writes
    // one (--json), as a copy of every point moved is as large as the moves.
    std::vector<meshio::Position> movedFrom;
    std::optional<PanelReport> panel;
    RunTimings timings;
    // What writing --output in the other format lost, a line each (--convert).
    std::vector<std::string> conversionLosses;
};

// The exit status a run's report gives: 0 done, 5 refused or cancelled, 2 a missing service.
int exitStatus(const RunReport &report);
// "1 point moved", "3 points moved": the points whose position a kept edit changed.
std::string pointsMoved(const RunReport &report);
// The run's last line: what was measured, how many points moved, or why nothing was done.
std::string runSummary(const RunReport &report);

// The files a run reads and writes, as the options name them: the mesh, @FILE lists and
// the module; --svg, --output and --json, in that order.
void declareRunFiles(OutputSet &files, const standin::LoadedModule &module, const RunOptions &options);
// Loads the mesh, sets up the selection, runs the command once, and, when it did its
// work, stages the mesh and the picture the options ask for in `files`, whose targets
// declareRunFiles declared and which were checked. Commits nothing. Throws UsageError for
// bad input and standin::ModuleError for a module the host rejects.
RunReport runCommand(const standin::LoadedModule &module, const RunOptions &options, OutputSet &files);

// What a user of the host would have seen, as text; the whole report as JSON.
std::string describeRun(const RunReport &report);
std::string runJson(const RunReport &report);
// One line: "timings: read 0.412 s, command 0.051 s, write 0.377 s".
std::string describeTimings(const RunTimings &timings);

// The module's descriptor and its registry, as text or JSON.
std::string describeModule(const standin::LoadedModule &module, bool json);

// quorbel-host info: a mesh file's format, layers, selection sets and bounds.
std::string describeMesh(const meshio::MeshFile &file, const std::string &name, bool json);

// A control of a command's panel as it opens, and the keys that act on it.
struct PanelKey {
    std::string key;     // "d", "1", "Tab", "Enter", "Return"
    std::string effect;  // "closes the panel, accepted", "sets it to 2 \"extCA\""
};
struct PanelControlInfo {
    int number = 0;
    std::string name;  // what --panel calls it
    std::string label;
    std::string type;
    std::vector<std::string> items;
    std::optional<double> value;  // a float field's number, an angle in degrees
    std::optional<int> item;      // a choice's item index
    std::vector<PanelKey> keys;
};
struct PanelInfo {
    std::string command;
    std::string title;
    std::vector<PanelControlInfo> controls;
    std::vector<PanelKey> keys;  // the keys that act on the panel as a whole
};

// A UsageError naming the commands the module has, unless it has one named `name`.
void checkCommandKnown(const standin::LoadedModule &module, const std::string &name);

// The panel a command shows, found by running it on a small mesh of its own and
// cancelling; std::nullopt when it shows none. With `keys`, every key is tried in a run
// of its own to find what it does. Throws UsageError for a command the module lacks.
std::optional<PanelInfo> discoverPanel(const standin::LoadedModule &module, const std::string &command, bool keys);
// The --panel script in the stand-in host's terms, checked against the panel: a control
// not in it, or an item not in a choice, is a UsageError that lists the ones there are.
std::vector<standin::PanelAction> resolvePanelScript(const std::string &script, const std::string &command,
                                                     const std::optional<PanelInfo> &panel);
std::string describePanel(const PanelInfo &panel);
std::string panelJson(const std::optional<PanelInfo> &panel, const std::string &command);

// The first of `places` that is a folder: where the demo finds its examples. None is a
// UsageError naming them all.
std::filesystem::path findExamples(const std::vector<std::filesystem::path> &places);

// Runs every registered command on the shipped examples; prints a line each and writes
// each picture into `outputDirectory`. Gives the exit status.
int runDemo(const standin::LoadedModule &module, const std::filesystem::path &examples,
            const std::filesystem::path &outputDirectory);

// The validator's report, as text and as JSON.
std::string describeValidation(const validator::Report &report);
std::string validationJson(const validator::Report &report);

}  // namespace quorbel::cli
