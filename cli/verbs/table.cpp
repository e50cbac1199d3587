// The table of verbs, their examples, and the notes and exit statuses help tells.
#include <array>
#include <cstddef>
#include <string>

#include "cli/exit_status.h"
#include "cli/mesh_input.h"
#include "cli/verbs/verb.h"

namespace quorbel::cli::verbs {

namespace {

// std::array counts its elements, so an example is added by adding a line. Each is spelled out as
// Example because the element type is deduced from them.
constexpr std::array kListExamples = {
    Example{"quorbel-host list", "Shows the module's descriptor and its commands."},
    Example{"quorbel-host list --json=commands.json", "Writes the same as one JSON object to commands.json."},
};
constexpr std::array kInfoExamples = {
    Example{"quorbel-host info examples/curve.lwo",
            "Shows the file's layers, with the range of points of each, "
            "its selection sets and its bounding box."},
    Example{"quorbel-host info - --format obj < examples/corner.obj", "Reads the mesh from standard input."},
};
constexpr std::array kPanelExamples = {
    Example{"quorbel-host panel SetRightAngle", "Lists the panel's controls, their items and values, and its keys."},
};
// Between them they show a selection set, a range, a list in a chosen order, a panel script, a
// picture and an older build. 0-3 is four points; 2,0,1 is three, in that order.
constexpr std::array kRunExamples = {
    Example{"quorbel-host run GetLength --mesh examples/curve.lwo --select-set ends",
            "Measures the length along the points of the file's selection set \"ends\"."},
    Example{"quorbel-host run SetQuorbel --mesh examples/pairs.obj --select 0-3 --panel \"set:Length=1.5\" "
            "--output out.obj",
            "Sets the length to 1.5 on the panel, presses OK, and writes the moved mesh to out.obj."},
    Example{"quorbel-host run SetRightAngle --mesh examples/corner.obj --select 0,1,2 --svg corner.svg --json",
            "Draws the points before and after in corner.svg, and prints the report as JSON."},
    Example{"quorbel-host run GetLength --mesh examples/corner.obj --select 2,0,1 --build 997",
            "Runs as a legacy host build would, which delivers the points in its own order."},
};
constexpr std::array kDemoExamples = {
    Example{"quorbel-host demo --out pictures",
            "Runs every command on the shipped examples, a picture each in "
            "pictures/."},
};
// The seed, the case number and the command's name together pick out one case, so the last example
// repeats just that one.
constexpr std::array kValidateExamples = {
    Example{"quorbel-host validate", "Checks every command on 2000 seeded cases each, and prints the seed."},
    Example{"quorbel-host validate --seed 7 --case 31 --only '^SetDivAngle$'",
            "Runs again the one case that a report of seed 7 named."},
};

// The order here is the order of table() and of the names in verbNames(). The flag is true for
// panel and run alone, and makes notes() put the text on lists and panels before the one on
// streams. A new verb needs a row here and a setup function.
constexpr std::array kVerbs = {
    Verb{"list", "the module's descriptor and its commands", false, setupList, kListExamples},
    Verb{"info", "a mesh file's format, layers, selection sets and bounding box", false, setupInfo, kInfoExamples},
    Verb{"panel", "a command's option panel: its controls, items, values and keys", true, setupPanel, kPanelExamples},
    Verb{"run", "runs one command on a mesh file", true, setupRun, kRunExamples},
    Verb{"demo", "runs every command on the shipped examples, with pictures", false, setupDemo, kDemoExamples},
    Verb{"validate", "checks the module against the host's protocol", false, setupValidate, kValidateExamples},
};

// The raw string starts with a line break, which sets the text off from what is printed before it.
// By its rules 5-1 stands for 5, 4, 3, 2, 1, and #0 is a panel's first control.
constexpr const char *kListsAndPanels = R"(
Points and polygons are numbered from 0 across the file's layers, in file order;
"quorbel-host info FILE" shows each layer's range. A list of indices is items separated
by commas (spaces after them are fine): an index, a range A-B (run in its order, so 5-1
is reversed), or all; or @FILE, a file holding the list. --layer N,M restricts a run to
those layers, by their numbers in the file (OBJ has one, 0); by default every layer is used.

--panel "ACTION;...": key:C, set:CONTROL=VALUE, press:CONTROL, cancel. A CONTROL is its
label, #N counted from 0, or, for a control without a label, its type ("choice"). A
choice's VALUE is an item's text or its index, counted from 0, as everything here is.
"quorbel-host panel COMMAND" lists a command's controls, items and keys.
)";

// Starts and ends with a line break like the text above, so that notes() can join the two with one
// blank line between them.
constexpr const char *kStreams = R"(
- in place of a file: --mesh - and info - read standard input (give --format obj|lwo);
--output -, --svg - and --json - write standard output (then run tells its text on
standard error). --json alone is --json=-; --json FILE, with a space, names FILE when it
ends in .json, and --json=FILE names any file. The files a run writes are put in place
only when it succeeds; none when it refuses or is cancelled.
)";

// Printed in this order by exitStatusLines(). The meanings promise what the verbs do, such as no
// file written after a refusal, so a change in a verb's outcome must be matched here.
constexpr std::array kExitStatuses = {
    ExitStatus{kExitDone,
               "done: the command kept its edit or reported a measured value; the other verbs did their work"},
    ExitStatus{kExitBadInput,
               "bad input (an option, a file, a panel action), or a file that cannot be written: no file written"},
    ExitStatus{kExitMissingService, "the command's activation returned 2: a host service it needs is missing"},
    ExitStatus{kExitCheckFailed, "validate: a check failed against the module"},
    ExitStatus{kExitNotChecked, "validate: no check failed, but a check's child process could not be started"},
    ExitStatus{kExitNothingDone,
               "the command refused (its message, or else the tool's note, says why) or was cancelled: nothing "
               "changed, no file written"},
};

}  // namespace

// A path that was given is used as it is, without a look at whether it exists; the search below is
// for the default alone.
std::filesystem::path Context::module(const std::string &given) const {
    if (!given.empty()) {
        return pathArgument(given);
    }
    // Beside the tool in a build and a release archive; in lib/quorbel of an install.
    const std::filesystem::path beside = toolDirectory / "Quorbel.p";
    // For a tool in /opt/q/bin this is /opt/q/lib/quorbel/Quorbel.p.
    const std::filesystem::path installed = toolDirectory.parent_path() / "lib" / "quorbel" / "Quorbel.p";
    std::error_code error;
    // The installed module is taken only when it exists and the one beside the tool does not. When
    // neither exists the path beside the tool is returned, so a later error names that one. With
    // the error code, exists() gives false instead of throwing when a path cannot be looked at.
    return !std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error) ? installed : beside;
}

// The span views an array with static storage, so it stays valid for as long as the program runs.
std::span<const Verb> table() { return kVerbs; }

std::span<const ExitStatus> exitStatuses() { return kExitStatuses; }

std::string notes(const Verb *verb) {
    // Null stands for the tool itself, which gets both texts; testing it first keeps the flag from
    // being read through a null pointer. The std::string is needed because two C strings cannot be
    // added.
    return std::string(verb == nullptr || verb->listsAndPanels ? kListsAndPanels : "") + kStreams;
}

std::string exitStatusLines() {
    std::string lines = "\nexit status:\n";
    for (const ExitStatus &status : kExitStatuses) {
        // The code is written as a number with two spaces on each side, and each meaning stays on
        // one line.
        lines += "  " + std::to_string(status.code) + "  " + status.meaning + "\n";
    }
    return lines;
}

std::string verbNames() {
    std::string names;
    for (std::size_t i = 0; i < kVerbs.size(); ++i) {
        // No separator before the first name, " or " before the last and a comma before the
        // others: "list, info, panel, run, demo or validate". The first name is tested for first,
        // so a table of one verb would give no stray " or ".
        names += i == 0 ? "" : i + 1 == kVerbs.size() ? " or " : ", ";
        names += kVerbs[i].name;
    }
    return names;
}

}  // namespace quorbel::cli::verbs
