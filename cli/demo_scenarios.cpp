// quorbel-host demo: every registered command on a small example mesh, with pictures.
#include "cli/demo_scenarios.h"

#include <cstdio>
#include <iostream>

#include "cli/input_error.h"
#include "cli/run_command.h"
#include "meshio/device_name.h"
#include "text/visible.h"

namespace quorbel::cli {

namespace {

// Runs a table of example scenarios, often several per command, and writes a picture for each. The
// calls have an order: demoPictures first lists the meshes and target files, the caller declares
// and checks these in an OutputSet, and runDemo then runs the scenarios and commits the set. Both
// take the picture's path from pictureOf, so what is declared and what is drawn agree. MadeFolder
// guards the output folder around this work; runDemo does not release it, so the caller has to
// call keep() after success.
struct Scenario {
    const char *command;
    const char *picture;  // the picture's file name without ".svg"
    const char *mesh;     // in the examples folder
    const char *points;
    const char *polygons;
    const char *edges;
    const char *panel;
    const char *argument;
    const char *story;  // what the picture shows
    // Rows that end at the story get Auto; the two plane.obj rows name ZX instead.
    View view = View::Auto;
};

// The runs, grouped by command in registry order: a command's first run is its picture
// in the README, and every mode that the user guide shows has a run of its own. Each
// sets its panel fully, since a panel remembers what the run before it accepted.
const Scenario kScenarios[] = {
    {"SetQuorbel", "SetQuorbel", "pairs.obj", "0,1,2,3", nullptr, nullptr, "set:Length=1.5", "",
     "each pair's second point pulled to 1.5 from its first"},
    {"SetQuorbel", "SetQuorbel-1n2", "pairs.obj", "0,1,2,3,4", nullptr, nullptr, "set:sel=1:n/2;set:Length=1.5", "",
     "\"1:n/2\": the 4th and 3rd points placed 1.5 from the 1st and 2nd, the 5th left alone"},
    {"SetQuorbel", "SetQuorbel-circle", "pairs.obj", "0,1,2,3,5", nullptr, nullptr, "set:sel=circle;set:Length=1.5", "",
     "\"circle\": every point but the first pulled to 1.5 from it"},
    {"SetRightAngle", "SetRightAngle", "corner.obj", "0,1,2", nullptr, nullptr, "key:1", "",
     "the corner at the 2nd point squared"},
    {"SetRightAngle", "SetRightAngle-keepCB", "corner.obj", "0,1,2", nullptr, nullptr, "key:2", "",
     "\"keepCB\": the 3rd point swung about the 2nd, keeping its distance, until the corner is square"},
    {"SetRightAngle", "SetRightAngle-extCA", "corner.obj", "0,1,2", nullptr, nullptr, "key:3", "",
     "\"extCA\": the 3rd point slid along the line from the 1st until the corner is square"},
    {"SetRightAngle", "SetRightAngle-extBA", "corner.obj", "0,1,2", nullptr, nullptr, "key:4", "",
     "\"extBA\": the 2nd point slid along the line from the 1st until the corner is square"},
    {"SetRightAngle", "SetRightAngle-crosNB", "plane.obj", "0,1,2,3,4,5", nullptr, nullptr, "key:5", "",
     "\"crosNB\": the 4th to 6th points moved onto the normal of the first corner's plane at the 2nd", View::ZX},
    {"SetRightAngle", "SetRightAngle-flatN", "plane.obj", "0,1,2,3,4,5", nullptr, nullptr, "key:6", "",
     "\"flatN-\": the 4th to 6th points moved onto the first corner's plane", View::ZX},
    {"SetRightAngle", "SetRightAngle-rotCB", "corner.obj", "0,1,2", nullptr, nullptr, "key:7;set:rot=30", "",
     "\"rotCB\" with rot 30: the 3rd point swung to 30 degrees from the ray from the 2nd to the 1st, past their line"},
    {"SetVecByEllipseAngle", "SetVecByEllipseAngle", "ellipse.obj", "0,1,2,3,4,5,6", nullptr, nullptr, "press:var", "",
     "four points laid on the quarter ellipse"},
    {"SetVecByEllipseAngle", "SetVecByEllipseAngle-15", "ellipse.obj", "0,1,2,3,4,5,6", nullptr, nullptr, "key:1", "",
     "steps of 15 degrees"},
    {"SetVecByEllipseAngle", "SetVecByEllipseAngle-22", "ellipse.obj", "0,1,2,3,4,5,6", nullptr, nullptr, "key:2", "",
     "steps of 22.5 degrees"},
    {"SetVecByEllipseAngle", "SetVecByEllipseAngle-30", "ellipse.obj", "0,1,2,3,4,5,6", nullptr, nullptr, "key:3", "",
     "steps of 30 degrees: the last of the four rays is at 120 degrees"},
    {"SetVecByEllipseAngle", "SetVecByEllipseAngle-45", "ellipse.obj", "0,1,2,3,4,5,6", nullptr, nullptr, "key:4", "",
     "steps of 45 degrees, the panel's first value: the rays at 135 and 180 degrees reflected through the 2nd point"},
    {"SetVecByEllipseAngle", "SetVecByEllipseAngle-60", "ellipse.obj", "0,1,2,3,4,5,6", nullptr, nullptr, "key:5", "",
     "steps of 60 degrees"},
    {"SetVecByEllipseAngle", "SetVecByEllipseAngle-67", "ellipse.obj", "0,1,2,3,4,5,6", nullptr, nullptr, "key:6", "",
     "steps of 67.5 degrees"},
    {"SetVecByEllipseAngle", "SetVecByEllipseAngle-75", "ellipse.obj", "0,1,2,3,4,5,6", nullptr, nullptr, "key:7", "",
     "steps of 75 degrees"},
    {"SetDivAngle", "SetDivAngle", "fan.obj", "0,1,2,3,4,5", nullptr, nullptr, "", "",
     "three points spread over the angle"},
    {"GetLength", "GetLength", "curve.lwo", nullptr, "0", nullptr, "", "20", "the curve's length, 20 samples per span"},
    {"GetLength", "GetLength-points", "corner.obj", "0,1,2,3", nullptr, nullptr, "", "",
     "the open path through four selected points"},
    {"GetLength", "GetLength-face", "corner.obj", nullptr, "0", nullptr, "", "", "a face's perimeter"},
    {"GetLength", "GetLength-skelegon", "skelegon.lwo", nullptr, "0", nullptr, "", "",
     "a skelegon of two points: its length there and back"},
    {"GetLength", "GetLength-edges", "corner.obj", nullptr, nullptr, "0-1,2-3", "", "", "the sum of two edges"},
    {"GetAngle", "GetAngle", "corner.obj", nullptr, nullptr, "1-0,1-2", "", "", "the angle between two edges"},
    {"GetAngle", "GetAngle-points", "corner.obj", "0,1,2", nullptr, nullptr, "", "",
     "the angle at the second of three selected points"},
    {"MovPntCrvInterpPos", "MovPntCrvInterpPos", "hermite.obj", "0,1,2,3,4,5,6,7", nullptr, nullptr, "", "",
     "four points moved onto the span from the 2nd point to the 3rd"},
};

// The one place that builds a target path, for demoPictures and scenarioOptions alike; a path
// built elsewhere could differ from the one the caller declared. The picture name
// "SetRightAngle-flatN" in folder "out" gives out/SetRightAngle-flatN.svg. Picture names must
// differ between rows, or two runs would share a target.
std::filesystem::path pictureOf(const Scenario &scenario, const std::filesystem::path &outputDirectory) {
    return outputDirectory / (std::string(scenario.picture) + ".svg");
}

// Turns a row into the options of one run. A null selection is skipped, since a null pointer can't
// be made into text, and leaves that option at its default. Panel and argument are never null in
// the table and are copied even when empty. For "GetLength-edges" only selectEdges is set, to
// "0-1,2-3", with an empty panel and argument.
RunOptions scenarioOptions(const Scenario &scenario, const std::filesystem::path &examples,
                           const std::filesystem::path &outputDirectory) {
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
    options.view = scenario.view;
    options.svg = pictureOf(scenario, outputDirectory);
    return options;
}

// Runs one scenario and tells its line; false when the command did not succeed.
bool runScenario(const standin::LoadedModule &module, const Scenario &scenario, const std::filesystem::path &examples,
                 const std::filesystem::path &outputDirectory, OutputSet &files) {
    const RunOptions options = scenarioOptions(scenario, examples, outputDirectory);
    const RunReport report = runCommand(module, options, files);
    std::string outcome;
    // A run that left text on the clipboard is told by that value, any other by the points it
    // moved. The optional is read only after this test.
    if (report.clipboard) {
        outcome = "measured " + *report.clipboard;
    } else {
        outcome = pointsMoved(report);
    }
    for (const standin::Message &message : report.messages) {
        // Messages with a second part are left out of the line.
        if (!message.second) {
            outcome += ", said \"" + message.first + "\"";
        }
    }
    // The path is printed only for the outcome Done; otherwise the outcome's own words take its
    // place. The std::string around "no picture: " makes the concatenation possible and gives both
    // branches the same type.
    std::cout << scenario.command << ": " << outcome << " (" << scenario.mesh << ": " << scenario.story << ") -> "
              << (report.outcome == RunOutcome::Done ? options.svg->string()
                                                     : std::string("no picture: ") + outcomeText(report.outcome))
              << '\n';
    // The exit status follows the command's result, not the outcome that decides about the picture
    // above.
    return report.result == QB_RESULT_OK;
}

}  // namespace

MadeFolder::MadeFolder(const std::filesystem::path &folder) : folder_(folder) {
#if defined(_WIN32)
    // Windows would make no such folder, and say so in terms of the device.
    try {
        // Checked before anything is created. The error is thrown again as an InputError tied to
        // the output folder, so a caller handles one type for each way this constructor refuses a
        // folder.
        meshio::refuseWindowsDeviceNames(folder, folder, meshio::PathOf::Folder);
    } catch (const meshio::OutputFileError &error) {
        throw InputError(Input::OutputFolder, error.what());
    }
#endif
    std::error_code error;
    // True only if the folder was newly made. For one that already exists it gives false with no
    // error, and the destructor then leaves that folder alone even when keep() was never called.
    made_ = std::filesystem::create_directories(folder, error);
    if (error) {
        throw InputError(Input::OutputFolder, text::visible(folder) + ": cannot be made: " + error.message());
    }
}

// Acts only on a folder this object made and nobody kept. remove() deletes a single empty
// directory, so a folder that holds files stays. The error is dropped because a destructor that
// throws, here perhaps during the unwinding of another exception, would end the program.
MadeFolder::~MadeFolder() {
    if (made_ && !kept_) {
        std::error_code ignored;
        std::filesystem::remove(folder_, ignored);
    }
}

// The order of the places is their priority, as the search stops at the first folder. A place that
// is missing, is a plain file or can't be examined counts as not found and joins the list in the
// message: places "a" and "b" give "looked for a, b". An empty list throws as well.
std::filesystem::path findExamples(const std::vector<std::filesystem::path> &places) {
    std::string tried;
    for (const std::filesystem::path &place : places) {
        std::error_code error;
        if (std::filesystem::is_directory(place, error)) {
            return place;
        }
        tried += (tried.empty() ? "" : ", ") + text::visible(place);
    }
    throw InputError(InputText("no examples folder (looked for " + tried + "); name one with ") + Input::Examples +
                     " DIR");
}

// Gives one entry per run, not per command, so an example such as corner.obj appears many times
// when its commands are registered. Entries come in table order, while runDemo follows the
// module's order; the set of runs is the same. A change to which rows are chosen here must be made
// in runDemo too, or it would draw pictures that were not declared.
std::vector<DemoPicture> demoPictures(const standin::LoadedModule &module, const std::filesystem::path &examples,
                                      const std::filesystem::path &outputDirectory) {
    std::error_code error;
    if (!std::filesystem::is_directory(examples, error)) {
        throw InputError(Input::Examples, text::visible(examples) + ": no such folder");
    }
    std::vector<DemoPicture> pictures;
    for (const Scenario &scenario : kScenarios) {
        if (module.find(scenario.command) != nullptr) {
            pictures.push_back({scenario.mesh, examples / scenario.mesh, pictureOf(scenario, outputDirectory)});
        }
    }
    return pictures;
}

// For each registered command the whole table is scanned, so its rows run in table order and a
// command without rows gets a line of its own. An exception from a run leaves before the commit,
// so no picture of the set is committed.
int runDemo(const standin::LoadedModule &module, const std::filesystem::path &examples,
            const std::filesystem::path &outputDirectory, OutputSet &files) {
    int status = 0;
    for (const standin::CommandRecord &command : module.commands()) {
        bool found = false;
        for (const Scenario &scenario : kScenarios) {
            if (command.name == scenario.command) {
                found = true;
                // Once 2, the status stays 2: a failed run followed by a good one goes 0, 2, 2.
                // The remaining scenarios still run.
                status = runScenario(module, scenario, examples, outputDirectory, files) ? status : 2;
            }
        }
        if (!found) {
            std::cout << command.name << ": no example\n";
        }
    }
    // Reached after failed commands as well, so the pictures that were drawn are put in place even
    // when the status is 2.
    files.commit();
    return status;
}

}  // namespace quorbel::cli
