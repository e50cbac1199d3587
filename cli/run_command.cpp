// quorbel-host run: one command on a mesh file, reported as a user of the host would
// see it, or as JSON.
#include "cli/run_command.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>

#include "catalog/facts.h"
#include "cli/command_lookup.h"
#include "cli/did_you_mean.h"
#include "cli/input_error.h"
#include "cli/json.h"
#include "cli/mesh_input.h"
#include "cli/panel_discovery.h"
#include "cli/selection.h"
#include "cli/usage_error.h"
#include "geometry/vector.h"
#include "host/arguments.h"
#include "host/services.h"
#include "meshio/formats.h"
#include "meshio/output_file.h"
#include "meshio/read_file.h"
#include "standin/system.h"
#include "text/visible.h"

namespace quorbel::cli {

namespace {

using standin::Host;
using Clock = std::chrono::steady_clock;

// The mesh the host serves: the file's own arrays with every layer, else the chosen
// layers' points and polygons, renumbered.
struct HostMesh {
    std::vector<meshio::Position> points;
    meshio::PolygonArrays polygons;

    HostMesh(const meshio::MeshFile &file, const LayerView &view) {
        if (view.whole) {
            return;
        }
        points.reserve(view.hostCount(false));
        for (std::size_t p = 0; p < view.hostCount(false); ++p) {
            points.push_back(file.points()[static_cast<std::size_t>(view.fileIndex(static_cast<int>(p), false))]);
        }
        const meshio::PolygonArrays &all = file.polygonArrays();
        std::vector<int> corners;
        for (std::size_t h = 0; h < view.hostCount(true); ++h) {
            const auto p = static_cast<std::size_t>(view.fileIndex(static_cast<int>(h), true));
            corners.assign(all.pointsOf(p), all.pointsOf(p) + all.pointCount(p));
            for (int &corner : corners) {
                corner = view.hostIndex(corner, false);
            }
            polygons.add(all.types[p], corners.data(), corners.size(), all.flags[p]);
        }
    }
};

// The host hands the command whatever text was typed, and so does the tool. An argument
// the command never reads would be passed over without a word: that is refused. One it
// reads by its own rule as something else than the whole number typed gets a note
// saying what the command makes of it.
void checkArgument(const CommandFacts *facts, const std::string &command, const std::string &argument, int mode,
                   const InputNote &note) {
    if (argument.empty()) {
        return;
    }
    const bool reads = facts != nullptr && facts->readsArgument;
    if (!reads || mode != QB_MODE_POLYGONS) {
        throw InputError(Input::Argument, command + " reads no argument" + (reads ? " outside polygons mode" : "") +
                                              " (GetLength reads one in polygons mode: the curve samples per span)");
    }
    const std::optional<std::int32_t> samples = samplesNamed(argument.c_str());
    if (samples && std::to_string(*samples) == argument) {
        return;
    }
    const std::string reading =
        samples ? "reads it as " + std::to_string(*samples)
                : "reads no number of 1 or more there and takes " + std::to_string(kDefaultSamplesPerSpan);
    if (note) {
        note(Input::Argument, std::string(facts->name) + " " + reading + " samples per span");
    }
}

std::string controlItem(const standin::ControlRecord &control) {
    const auto index = static_cast<std::size_t>(control.integer);
    return control.integer >= 0 && index < control.items.size() ? control.items[index]
                                                                : std::to_string(control.integer);
}

PanelReport panelReport(const standin::PanelRecord &panel, const std::optional<PanelInfo> &info) {
    PanelReport report{panel.title, panel.openResult.value_or(0) != 0, {}};
    for (std::size_t i = 0; i < panel.controls.size(); ++i) {
        const standin::ControlRecord &control = *panel.controls[i];
        const std::string name = info && i < info->controls.size() ? info->controls[i].name : control.label;
        PanelControlValue value{static_cast<int>(i), name, control.label, control.typeName, std::nullopt, std::nullopt};
        switch (control.typeCode) {
        case QB_CONTROL_FLOAT: value.number = control.number; break;
        case QB_CONTROL_ANGLE: value.number = control.number * kDegreesPerRadian; break;
        case QB_CONTROL_CHOICE: value.item = controlItem(control); break;
        default: break;
        }
        report.controls.push_back(std::move(value));
    }
    return report;
}

const char *formatName(meshio::Format format) { return format == meshio::Format::Obj ? "OBJ" : "LWO2"; }

// A kept edit, or a value a measuring command measured and handed over, is the work done;
// a panel left without accepting it is a cancel; anything else changed nothing and was
// refused, even when an editing command's button put a value on the clipboard on the way.
RunOutcome outcomeOf(const RunReport &report, const CommandFacts *facts) {
    if (report.edit == EditEnd::Kept) {
        return RunOutcome::Done;
    }
    if (report.panel && !report.panel->accepted) {
        return RunOutcome::Cancelled;
    }
    // A value another program replaced before it could be read was still handed over.
    const bool copied = std::any_of(report.messages.begin(), report.messages.end(),
                                    [](const auto &m) { return m.second == std::optional<std::string>("Copied"); });
    const bool handedOver = report.clipboard || (report.clipboardChange == ClipboardChange::Other && copied);
    const bool measured = facts != nullptr && facts->measuring && handedOver && report.result == QB_RESULT_OK;
    return measured ? RunOutcome::Done : RunOutcome::Refused;
}

// The number a measuring command handed over, as its clipboard text spells it.
std::optional<double> measuredValue(const RunReport &report, const CommandFacts *facts) {
    if (facts == nullptr || !facts->measuring || report.outcome != RunOutcome::Done || !report.clipboard) {
        return std::nullopt;
    }
    const std::string &text = *report.clipboard;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

// A path as UTF-8 text, as the JSON holds it; standard input by that name.
std::string pathText(const std::filesystem::path &path) {
    if (isStandardStream(path)) {
        return "standard input";
    }
#if defined(_WIN32)
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

// What the picture tells under the drawing.
PictureRun pictureRun(const RunOptions &options, const CommandFacts *facts, int mode, const RunReport &report) {
    const std::optional<CommandId> id = facts != nullptr ? std::optional(facts->id) : std::nullopt;
    PictureRun run{id, mode, options.argument, {}, {}, report.clipboard, report.edit == EditEnd::Kept};
    run.pointsMoved = pointsMoved(report);
    if (report.panel && report.panel->accepted) {
        for (const PanelControlValue &control : report.panel->controls) {
            run.settings.push_back({control.label, control.number, control.item});
        }
    }
    for (const standin::Message &message : report.messages) {
        run.messages.push_back(std::string(serviceText(message.service)) + ": " + message.first +
                               (message.second ? " | " + *message.second : ""));
    }
    return run;
}

// What the options ask of the run, checked before the mesh is read: the panel as it
// opens, to check the script against.
struct RunPlan {
    std::optional<PanelInfo> panelInfo;
    std::vector<standin::PanelAction> script;
    std::string meshText;                 // the mesh as messages call it
    const CommandFacts *facts = nullptr;  // none for another module's command
    // --output's format, by its name's ending; none for standard output, which takes the
    // mesh's own, or for an ending that names no format, refused once the mesh is read
    // with `outputFault`.
    std::optional<meshio::Format> outputFormat;
    std::string outputFault;
};

RunPlan checkOptions(const standin::LoadedModule &module, const RunOptions &options) {
    checkCommandKnown(module, options.command);
    RunPlan plan;
    plan.facts = findCommand(options.command);
    if (!options.panel.empty()) {
        plan.panelInfo = discoverPanel(module, options.command, false);
        plan.script = resolvePanelScript(options.panel, options.command, plan.panelInfo);
    }
    plan.meshText = meshName(options.mesh);
    if (options.output && !isStandardStream(*options.output)) {
        try {
            plan.outputFormat = meshio::formatOf(*options.output);
        } catch (const meshio::MeshFileError &error) {
            plan.outputFault = error.what();
        }
    }
    return plan;
}

// --output of the other format than the mesh's is written only with --convert, as it
// cannot hold everything.
void checkConversion(const meshio::MeshFile &file, const RunOptions &options, const RunPlan &plan) {
    if (!options.output || isStandardStream(*options.output)) {
        return;
    }
    if (!plan.outputFormat) {
        throw InputError(Input::Output, plan.outputFault);
    }
    const meshio::Format target = *plan.outputFormat;
    if (target == file.format() || options.convert) {
        return;
    }
    std::string lost;
    for (const std::string &loss : file.conversionLosses(target)) {
        lost += (lost.empty() ? ", which loses: " : "; ") + loss;
    }
    throw InputError(Input::Output, InputText(text::visible(*options.output) + " is " + formatName(target) + ", and " +
                                              plan.meshText + " is " + formatName(file.format()) + ": give ") +
                                        Input::Convert + " to write it in the other format" + lost);
}

// The edited mesh, for --output: moved in order, so that a point moved twice ends where
// the host left it; the host refuses a move to a place that is not finite.
void putMesh(OutputSet &files, meshio::MeshFile &file, const RunOptions &options, const RunPlan &plan,
             RunReport &report) {
    for (const standin::Move &move : report.moves) {
        const meshio::Position &to = move.position;
        if (report.edit == EditEnd::Kept && std::isfinite(to[0]) && std::isfinite(to[1]) && std::isfinite(to[2])) {
            file.setPosition(move.point, to);
        }
    }
    const bool standard = isStandardStream(*options.output);
    const meshio::Format format = plan.outputFormat.value_or(file.format());
    const std::string name = standard ? "standard output" : options.output->string();
    try {
        file.checkWritable(format, name);
    } catch (const meshio::MeshFileError &error) {
        throw UsageError(error.what());
    }
    // The moved points round too.
    report.conversionLosses = file.conversionLosses(format);
    if (files.writesInPlace() && file.readStamp()) {
        files.replacesRead(*options.output, *file.readStamp(),
                           text::visible(options.mesh) + ": changed since it was read, so " + text::visible(name) +
                               " is not written from it");
    }
    // Written straight from the file's buffer and its moved points.
    files.put(*options.output, [&](meshio::ByteSink &sink) { file.writeTo(sink, format, name); });
}

// Whether a run reads the mesh's polygons. The module's commands read them in polygons
// mode alone (GetLength's polygon); the checks of a polygon or edge selection, the
// layers' renumbering, the picture and a write in the other format read them whatever
// the mode, and so may another module's command.
bool readsPolygons(const RunOptions &options, const RunPlan &plan) {
    if (plan.facts == nullptr || options.selectPolygons || options.selectEdges || options.layers || options.svg ||
        options.mode.value_or(QB_MODE_POINTS) != QB_MODE_POINTS) {
        return true;
    }
    if (!options.output || isStandardStream(*options.output)) {
        return false;
    }
    // An unknown ending is refused once the mesh is read; the polygons are kept for it.
    if (!plan.outputFormat) {
        return true;
    }
    try {
        const meshio::Format mesh = options.format.value_or(
            isStandardStream(options.mesh) ? meshio::Format::Obj : meshio::formatOf(options.mesh));
        return *plan.outputFormat != mesh;
    } catch (const meshio::MeshFileError &) {
        return true;
    }
}

meshio::MeshFile readInput(const RunOptions &options, const RunPlan &plan) {
    meshio::MeshFile file =
        readMesh(options.mesh, options.format, options.inputLimit,
                 readsPolygons(options, plan) ? meshio::Polygons::Kept : meshio::Polygons::CheckedOnly);
    checkConversion(file, options, plan);
    return file;
}

// The host's mesh and what is selected in it, in the host's numbers.
struct Selected {
    LayerView view;
    HostMesh mesh;
    std::vector<int> points;
    std::vector<int> polygons;
    std::vector<std::pair<int, int>> edges;
    int mode = QB_MODE_POINTS;

    Selected(const meshio::MeshFile &file, LayerView layers) : view(std::move(layers)), mesh(file, view) {}
    // The file's own arrays with every layer, else the chosen layers' renumbered.
    const std::vector<meshio::Position> &hostPoints(const meshio::MeshFile &file) const {
        return view.whole ? file.points() : mesh.points;
    }
    const meshio::PolygonArrays &hostPolygons(const meshio::MeshFile &file) const {
        return view.whole ? file.polygonArrays() : mesh.polygons;
    }
};

Selected select(const meshio::MeshFile &file, const RunOptions &options, const RunPlan &plan) {
    Selected selected(file, chooseLayers(file, options.layers, plan.meshText));
    const LayerView &view = selected.view;
    if (options.selectPoints) {
        selected.points = parseIndices(*options.selectPoints, options.inputLimit, file, plan.meshText, view, false);
    } else if (options.selectSet) {
        selected.points = setPoints(file, *options.selectSet, plan.meshText, view);
    }
    if (options.selectPolygons) {
        selected.polygons = parseIndices(*options.selectPolygons, options.inputLimit, file, plan.meshText, view, true);
    }
    if (options.selectEdges) {
        selected.edges = parseEdges(*options.selectEdges, options.inputLimit, file, plan.meshText,
                                    selected.hostPolygons(file), view);
    }
    int mode = QB_MODE_POINTS;
    if (options.selectEdges) {
        mode = QB_MODE_EDGES;
    } else if (options.selectPolygons) {
        mode = QB_MODE_POLYGONS;
    }
    selected.mode = options.mode.value_or(mode);
    checkArgument(plan.facts, options.command, options.argument, selected.mode, options.note);
    return selected;
}

// Runs the command once on the host, which serves the arrays in place: nothing is
// copied into a mesh of its own.
int runOnHost(Host &host, const standin::LoadedModule &module, const RunOptions &options, const RunPlan &plan,
              const meshio::MeshFile &file, const Selected &selected) {
    // The report needs the moves, the messages and the edit's end, not every call.
    host.setRecordCalls(false);
    const meshio::PolygonArrays &polygons = selected.hostPolygons(file);
    host.serve({selected.hostPoints(file), polygons.points, polygons.starts, polygons.types, polygons.flags,
                selected.points, selected.polygons, selected.edges});
    host.setSelectionMode(selected.mode);
    host.setBuild(options.build);
    host.setArgument(options.argument);
    host.setPanelScript(plan.script);
    try {
        return host.run(module, options.command);
    } catch (const std::invalid_argument &error) {
        throw InputError(Input::Panel, error.what());
    }
}

// The points or polygons in the order the host's scan delivers them, which gives them
// their roles: a legacy build's scan visits the whole mesh in index order.
std::vector<int> deliveredOrder(std::vector<int> selection, unsigned build) {
    if (!hasSelectionScans(build)) {
        std::sort(selection.begin(), selection.end());
    }
    return selection;
}

bool isFinite(const meshio::Position &p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Which moves put their point somewhere else than the file has it, and how many points
// end so: a point's last move decides. The host refuses a place that is not finite, so
// such a move changes nothing.
void markChanges(RunReport &report, const meshio::MeshFile &file) {
    const std::vector<standin::Move> &moves = report.moves;
    report.moveChanged.resize(moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const meshio::Position &to = moves[i].position;
        report.moveChanged[i] = isFinite(to) && to != file.points()[static_cast<std::size_t>(moves[i].point)];
    }
    if (report.edit != EditEnd::Kept) {
        return;
    }
    // The moves by point, each point's in their order; commands mostly move points in
    // ascending order, and then no sort is needed.
    std::vector<std::size_t> order(moves.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto byPoint = [&moves](std::size_t a, std::size_t b) { return moves[a].point < moves[b].point; };
    if (!std::is_sorted(order.begin(), order.end(), byPoint)) {
        std::stable_sort(order.begin(), order.end(), byPoint);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool last = i + 1 == order.size() || moves[order[i + 1]].point != moves[order[i]].point;
        if (last) {
            ++(report.moveChanged[order[i]] ? report.pointsChanged : report.pointsUnchanged);
        }
    }
}

// A summary's list of points or edges: each when few, else their count.
constexpr std::size_t kListedAtMost = 6;

template <class Item, class Text>
std::string listed(const std::vector<Item> &items, const char *one, const char *many, Text &&text) {
    if (items.size() == 1) {
        return std::string(one) + " " + text(items.front());
    }
    if (items.size() > kListedAtMost) {
        return std::to_string(items.size()) + " " + many;
    }
    std::string list = many;
    for (std::size_t i = 0; i < items.size(); ++i) {
        list += (i == 0 ? " " : i + 1 == items.size() ? " and " : ", ") + text(items[i]);
    }
    return list;
}

// What a measuring command measured, by its rule for the mode, on what the host
// delivered: "the perimeter of polygon 0", "the angle at point 1, between points 0 and 2".
std::optional<std::string> measurementOf(const CommandFacts *facts, const RunOptions &options,
                                         const meshio::MeshFile &file, const Selected &selected) {
    if (facts == nullptr || !facts->measuring) {
        return std::nullopt;
    }
    const LayerView &view = selected.view;
    std::vector<int> points = deliveredOrder(selected.points, options.build);
    for (int &point : points) {
        point = view.fileIndex(point, false);
    }
    const auto number = [](int index) { return std::to_string(index); };
    const auto edge = [&view](const std::pair<int, int> &e) {
        return std::to_string(view.fileIndex(e.first, false)) + "-" + std::to_string(view.fileIndex(e.second, false));
    };
    const bool angle = facts->id == CommandId::GetAngle;
    switch (selected.mode) {
    case QB_MODE_POINTS:
        if (angle && points.size() >= 3) {
            return "the angle at point " + number(points[1]) + ", between points " + number(points[0]) + " and " +
                   number(points[2]);
        }
        return "the path through " + listed(points, "point", "points", number);
    case QB_MODE_EDGES:
        if (angle && selected.edges.size() >= 2) {
            return "the angle between edges " + edge(selected.edges[0]) + " and " + edge(selected.edges[1]);
        }
        return "the sum of " + listed(selected.edges, "edge", "edges", edge);
    case QB_MODE_POLYGONS:
        // The first face, skelegon or curve delivered.
        for (const int polygon : deliveredOrder(selected.polygons, options.build)) {
            const int index = view.fileIndex(polygon, true);
            switch (file.polygonArrays().types[static_cast<std::size_t>(index)]) {
            case QB_POLYGON_FACE: return "the perimeter of polygon " + number(index);
            case QB_POLYGON_BONE: return "the perimeter of polygon " + number(index) + ", a skelegon, there and back";
            case QB_POLYGON_CURVE: return "the length of polygon " + number(index) + ", a curve";
            default: break;
            }
        }
        return std::nullopt;
    default: return std::nullopt;
    }
}

// The tool's own word on a refusal the command made without a message, as it does in
// the host: what the command needs, against what was selected.
std::optional<std::string> refusalNote(const RunReport &report, const CommandFacts *facts, const Selected &selected) {
    if (facts == nullptr || report.outcome != RunOutcome::Refused || report.result != QB_RESULT_OK ||
        !report.messages.empty()) {
        return std::nullopt;
    }
    const bool edges = facts->minimumEdges > 0 && selected.mode == QB_MODE_EDGES;
    const std::size_t count = edges ? selected.edges.size() : selected.points.size();
    const std::string given =
        edges ? counted(count, "edge was", "edges were") : counted(count, "point was", "points were");
    const auto needed = static_cast<std::size_t>(edges ? facts->minimumEdges : facts->minimum);
    if (count >= needed) {
        return std::string(facts->name) + " changed nothing and showed no message; " + given + " selected";
    }
    const std::string points = counted(static_cast<std::size_t>(facts->minimum), "point", "points");
    const std::string needs =
        facts->measuring && facts->minimumEdges > 0
            ? points + " or " + counted(static_cast<std::size_t>(facts->minimumEdges), "edge", "edges")
            : points + " or more";
    return std::string(facts->name) + " needs " + needs + "; " + given + " selected";
}

// What the host saw the command do, in the file's numbers.
RunReport reportOf(Host &host, int result, ClipboardOutcome clipboard, const RunOptions &options, const RunPlan &plan,
                   const meshio::MeshFile &file, const Selected &selected) {
    RunReport report;
    report.command = options.command;
    report.result = result;
    for (const std::size_t layer : selected.view.layers) {
        report.layers.push_back(file.layers()[layer].number);
    }
    const std::vector<int> codes = host.doneCodes();
    report.edit = codes.empty() ? EditEnd::None : codes.back() == QB_DONE_KEEP ? EditEnd::Kept : EditEnd::Discarded;
    report.messages = host.messages();
    report.clipboard = std::move(clipboard.text);
    report.clipboardChange = clipboard.change;
    // Renumbered in place; a move of a point the host never handed out moved none of the file's.
    report.moves = host.takeMoves();
    std::erase_if(report.moves, [](const standin::Move &move) { return move.point == standin::kNoElement; });
    for (standin::Move &move : report.moves) {
        move.point = selected.view.fileIndex(move.point, false);
    }
    if (options.json) {
        report.movedFrom.reserve(report.moves.size());
        for (const standin::Move &move : report.moves) {
            report.movedFrom.push_back(file.points()[static_cast<std::size_t>(move.point)]);
        }
    }
    markChanges(report, file);
    if (!host.panels().empty()) {
        report.panel = panelReport(*host.panels().front(), plan.panelInfo);
    }
    report.outcome = outcomeOf(report, plan.facts);
    report.measured = measuredValue(report, plan.facts);
    if (report.outcome == RunOutcome::Done) {
        report.measurement = measurementOf(plan.facts, options, file, selected);
    }
    report.note = refusalNote(report, plan.facts, selected);
    report.mesh = pathText(options.mesh);
    return report;
}

std::string picture(const RunOptions &options, const RunPlan &plan, const meshio::MeshFile &file,
                    const Selected &selected, const RunReport &report) {
    std::vector<PictureMove> moves;
    moves.reserve(report.moves.size());
    for (const standin::Move &move : report.moves) {
        moves.push_back({selected.view.hostIndex(move.point, false), move.position});
    }
    Picture picture{options.command,
                    selected.hostPoints(file),
                    selected.hostPolygons(file).records(),
                    deliveredOrder(selected.points, options.build),
                    selected.edges,
                    deliveredOrder(selected.polygons, options.build),
                    std::move(moves),
                    std::nullopt,
                    std::nullopt};
    picture.run = pictureRun(options, plan.facts, selected.mode, report);
    return renderSvg(picture, options.view);
}

// Restarts at each lap: the seconds since the last.
class Stopwatch {
  public:
    double lap() {
        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - start_).count();
        start_ = now;
        return seconds;
    }

  private:
    Clock::time_point start_ = Clock::now();
};

}  // namespace

RunReport runCommand(const standin::LoadedModule &module, const RunOptions &options, OutputSet &files) {
    const RunPlan plan = checkOptions(module, options);
    Stopwatch clock;
    RunTimings timings;
    meshio::MeshFile file = readInput(options, plan);
    timings.read = clock.lap();
    meshio::stopForTest("read");
    const Selected selected = select(file, options, plan);
    Host host;
    const ClipboardWatch clipboardWatch(standin::hostWindow());
    const int result = runOnHost(host, module, options, plan, file, selected);
    RunReport report = reportOf(host, result, clipboardWatch.finish(), options, plan, file, selected);
    timings.command = clock.lap();
    // A run that changed nothing writes nothing; the others stage their files, which the
    // caller puts in place with its own.
    if (report.outcome == RunOutcome::Done) {
        if (options.svg) {
            files.put(*options.svg, picture(options, plan, file, selected, report));
        }
        if (options.output) {
            putMesh(files, file, options, plan, report);
        }
    }
    timings.write = clock.lap();
    report.timings = timings;
    return report;
}

}  // namespace quorbel::cli
