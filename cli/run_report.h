// What one run of quorbel-host run came to, and how it is told: as text, a summary
// line and JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/clipboard_watch.h"
#include "meshio/mesh_file.h"
#include "standin/host.h"

namespace quorbel::cli {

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

// A message's service as the report words it: "error", "warning" or "info".
const char *serviceText(standin::Op service);
// "1 point", "3 points": a count and the word for one or for many.
std::string counted(std::size_t count, const char *one, const char *many);

// What a user of the host would have seen, as text; the whole report as JSON.
std::string describeRun(const RunReport &report);
std::string runJson(const RunReport &report);
// One line: "timings: read 0.412 s, command 0.051 s, write 0.377 s".
std::string describeTimings(const RunTimings &timings);

}  // namespace quorbel::cli
