// quorbel-host run: one command on a mesh file, reported as a user of the host would
// see it, or as JSON.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>

#include "cli/json.h"
#include "cli/tool.h"
#include "meshio/output_file.h"
#include "meshio/read_file.h"
#include "standin/system.h"

namespace quorbel::cli {

namespace {

using standin::Host;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int parseIndex(std::string_view text, std::string_view option) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw UsageError(std::string(option) + ": \"" + std::string(text) + "\" is not an index from 0");
    }
    return value;
}

// A list option's text. "@FILE" reads it from FILE, where commas, spaces and line ends
// separate the items: a selection too long for one argument still fits a file.
std::string listText(const std::string &value, std::string_view option) {
    if (!value.starts_with('@')) {
        return value;
    }
    const std::string path = value.substr(1);
    std::string contents;
    try {
        contents = meshio::readRegularFile(pathArgument(path));
    } catch (const meshio::InputFileError &error) {
        throw UsageError(std::string(option) + ": " + error.what());
    }
    // Compacted in place, as the list is never longer than the text: runs of item text
    // are kept, and a run of separators becomes one comma.
    const auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t kept = 0;
    for (std::size_t at = 0; at < contents.size();) {
        std::size_t end = at;
        while (end < contents.size() && !separator(contents[end])) {
            ++end;
        }
        if (end > at) {
            if (kept != 0) {
                contents[kept++] = ',';
            }
            // Forwards: the kept text never starts after the text it is taken from.
            std::copy(contents.begin() + static_cast<std::ptrdiff_t>(at),
                      contents.begin() + static_cast<std::ptrdiff_t>(end),
                      contents.begin() + static_cast<std::ptrdiff_t>(kept));
            kept += end - at;
        }
        at = end;
        while (at < contents.size() && separator(contents[at])) {
            ++at;
        }
    }
    contents.resize(kept);
    return contents;
}

// Hands each comma-separated item of `list` to `take`, in order; an empty list is one
// empty item.
template <class Take>
void forEachItem(std::string_view list, Take &&take) {
    while (true) {
        const std::size_t comma = list.find(',');
        take(list.substr(0, comma));
        if (comma == std::string_view::npos) {
            return;
        }
        list.remove_prefix(comma + 1);
    }
}

void checkIndex(int index, std::size_t size, std::string_view option, const char *kind) {
    if (static_cast<std::size_t>(index) >= size) {
        throw UsageError(std::string(option) + ": " + kind + " index " + std::to_string(index) +
                         " is out of range (the mesh has " + std::to_string(size) + ")");
    }
}

// A selection names each element once: a repeat is a slip in the list, and taking it
// either way (twice, or once) would hide it.
void checkNoRepeats(const std::vector<int> &indices, std::size_t size, const std::string &where,
                    const std::string &kind, const char *verb) {
    std::vector<bool> seen(size, false);
    for (const int index : indices) {
        if (seen[static_cast<std::size_t>(index)]) {
            std::string message = where;
            message.append(": ").append(kind).append(" ").append(std::to_string(index)).append(verb);
            throw UsageError(message);
        }
        seen[static_cast<std::size_t>(index)] = true;
    }
}

std::vector<int> parseIndices(std::string_view list, std::size_t size, std::string_view option, const char *kind) {
    std::vector<int> indices;
    indices.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1);
    forEachItem(list, [&](std::string_view item) {
        const int index = parseIndex(item, option);
        checkIndex(index, size, option, kind);
        indices.push_back(index);
    });
    checkNoRepeats(indices, size, std::string(option), kind, " is given twice");
    return indices;
}

bool closed(std::uint32_t type) { return type == QB_POLYGON_FACE || type == QB_POLYGON_PATCH; }

// The selected edges sorted by their lower point (a counting sort): the edges at point
// p are byLower[starts[p]] up to byLower[starts[p + 1]], each its higher point and its
// place in the list, in list order. Each lookup sees the few edges at one point, so no
// set of every polygon side is built.
struct EdgeBuckets {
    std::vector<std::uint32_t> starts;
    std::vector<std::pair<int, std::uint32_t>> byLower;

    EdgeBuckets(const std::vector<std::pair<int, int>> &edges, std::size_t points) : starts(points + 1, 0) {
        for (const auto &[a, b] : edges) {
            ++starts[static_cast<std::size_t>(std::min(a, b)) + 1];
        }
        for (std::size_t i = 0; i < points; ++i) {
            starts[i + 1] += starts[i];
        }
        std::vector<std::uint32_t> filled(starts.begin(), starts.end() - 1);
        byLower.resize(edges.size());
        for (std::size_t e = 0; e < edges.size(); ++e) {
            const auto [a, b] = edges[e];
            byLower[filled[static_cast<std::size_t>(std::min(a, b))]++] = {std::max(a, b),
                                                                           static_cast<std::uint32_t>(e)};
        }
    }
};

// Which of the edges are a side of one of the file's polygons.
std::vector<bool> polygonSides(const EdgeBuckets &buckets, const meshio::MeshFile &file) {
    std::vector<bool> sides(buckets.byLower.size(), false);
    const meshio::PolygonArrays &polygons = file.polygonArrays();
    for (std::size_t p = 0; p < polygons.size(); ++p) {
        const std::size_t n = polygons.pointCount(p);
        const int *corners = polygons.pointsOf(p);
        const std::size_t count = closed(polygons.types[p]) && n > 2 ? n : n - (n > 0 ? 1 : 0);
        for (std::size_t i = 0; i < count; ++i) {
            const int a = corners[i];
            const int b = corners[(i + 1) % n];
            const auto lower = static_cast<std::size_t>(std::min(a, b));
            for (std::uint32_t k = buckets.starts[lower]; k < buckets.starts[lower + 1]; ++k) {
                if (buckets.byLower[k].first == std::max(a, b)) {
                    sides[buckets.byLower[k].second] = true;
                }
            }
        }
    }
    return sides;
}

// The k-th item of a list, for a message.
std::string itemOf(std::string_view list, std::size_t k) {
    std::string found;
    std::size_t at = 0;
    forEachItem(list, [&](std::string_view item) {
        if (at++ == k) {
            found = item;
        }
    });
    return found;
}

std::vector<std::pair<int, int>> parseEdges(std::string_view list, const meshio::MeshFile &file) {
    constexpr std::string_view option = "--select-edges";
    std::vector<std::pair<int, int>> edges;
    edges.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1);
    forEachItem(list, [&](std::string_view item) {
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            throw UsageError(std::string(option) + ": \"" + std::string(item) + "\" is not an edge A-B");
        }
        const int a = parseIndex(item.substr(0, dash), option);
        const int b = parseIndex(item.substr(dash + 1), option);
        checkIndex(a, file.points().size(), option, "point");
        checkIndex(b, file.points().size(), option, "point");
        edges.emplace_back(a, b);
    });
    const EdgeBuckets buckets(edges, file.points().size());
    const std::vector<bool> sides = polygonSides(buckets, file);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!sides[e]) {
            throw UsageError(std::string(option) + ": " + itemOf(list, e) + " is no side of any polygon");
        }
    }
    // An edge is its two points in either order; a repeat is found among the edges at
    // its lower point, the lowest repeated edge first, as its first two places in the list.
    for (std::size_t lower = 0; lower + 1 < buckets.starts.size(); ++lower) {
        const std::uint32_t begin = buckets.starts[lower];
        const std::uint32_t end = buckets.starts[lower + 1];
        std::optional<std::pair<std::size_t, std::size_t>> repeat;
        int repeatedHigher = 0;
        for (std::uint32_t k = begin; k < end; ++k) {
            const int higher = buckets.byLower[k].first;
            for (std::uint32_t j = begin; j < k && !(repeat && repeatedHigher <= higher); ++j) {
                if (buckets.byLower[j].first == higher) {
                    repeat = {buckets.byLower[j].second, buckets.byLower[k].second};
                    repeatedHigher = higher;
                }
            }
        }
        if (repeat) {
            const auto text = [&](std::size_t i) {
                return std::to_string(edges[i].first) + "-" + std::to_string(edges[i].second);
            };
            throw UsageError(std::string(option) + ": edge " + text(repeat->first) + " is given twice" +
                             (text(repeat->first) == text(repeat->second) ? "" : " (as " + text(repeat->second) + ")"));
        }
    }
    return edges;
}

std::string controlItem(const standin::ControlRecord &control) {
    const auto index = static_cast<std::size_t>(control.integer);
    return control.integer >= 0 && index < control.items.size() ? control.items[index]
                                                                : std::to_string(control.integer);
}

PanelReport panelReport(const standin::PanelRecord &panel) {
    PanelReport report{panel.title, panel.openResult.value_or(0) != 0, {}};
    for (const auto &control : panel.controls) {
        PanelControlValue value{control->label, control->typeName, std::nullopt, std::nullopt};
        switch (control->typeCode) {
        case QB_CONTROL_FLOAT: value.number = control->number; break;
        case QB_CONTROL_ANGLE: value.number = control->number * (180.0 / 3.14159265358979323846); break;
        case QB_CONTROL_CHOICE: value.item = controlItem(*control); break;
        default: break;
        }
        report.controls.push_back(std::move(value));
    }
    return report;
}

const char *formatName(meshio::Format format) { return format == meshio::Format::Obj ? "OBJ" : "LWO2"; }

const char *serviceText(standin::Op service) {
    switch (service) {
    case standin::Op::Error: return "error";
    case standin::Op::Warning: return "warning";
    default: return "info";
    }
}

// Whether two paths name one file: by device and inode where both exist, else by the
// file each resolves to.
bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b) {
    namespace fs = std::filesystem;
    const auto resolved = [](const fs::path &path) {
        try {
            return meshio::writtenFile(path);
        } catch (const meshio::OutputFileError &) {
            return path;  // a loop of links: the write itself reports it
        }
    };
    const fs::path fileA = resolved(a);
    const fs::path fileB = resolved(b);
    std::error_code error;
    if (fs::exists(fileA, error) && fs::exists(fileB, error)) {
        return fs::equivalent(fileA, fileB, error);
    }
    return fs::weakly_canonical(fs::absolute(fileA, error), error) ==
           fs::weakly_canonical(fs::absolute(fileB, error), error);
}

// The mesh may be written in place; any other two files of a run must differ, or one
// would overwrite the other.
void checkDistinctFiles(const RunOptions &options) {
    if (options.svg && sameFile(*options.svg, options.mesh)) {
        throw UsageError("--svg: " + options.svg->string() +
                         " is the mesh file (--mesh); the picture would replace it");
    }
    if (options.svg && options.output && sameFile(*options.svg, *options.output)) {
        throw UsageError("--svg and --output both name " + options.svg->string());
    }
}

meshio::StagedFile stage(const std::filesystem::path &target, std::string_view bytes, const char *option) {
    try {
        return meshio::StagedFile(target, bytes);
    } catch (const meshio::OutputFileError &error) {
        throw UsageError(std::string(option) + ": " + error.what());
    }
}

}  // namespace

std::filesystem::path pathArgument(const std::string &text) {
#if defined(_WIN32)
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

RunReport runCommand(const standin::LoadedModule &module, const RunOptions &options) {
    if (module.find(options.command) == nullptr) {
        std::string known;
        for (const standin::CommandRecord &command : module.commands()) {
            known += (known.empty() ? "" : ", ") + command.name;
        }
        throw UsageError("unknown command \"" + options.command + "\" (the module has " + known + ")");
    }
    checkDistinctFiles(options);
    Clock::time_point start = Clock::now();
    meshio::MeshFile file = [&] {
        try {
            return meshio::MeshFile::read(options.mesh);
        } catch (const meshio::MeshFileError &error) {
            throw UsageError(error.what());
        }
    }();
    std::vector<std::string> conversionLosses;
    if (options.output) {
        const meshio::Format target = [&] {
            try {
                return meshio::formatOf(*options.output);
            } catch (const meshio::MeshFileError &error) {
                throw UsageError(std::string("--output: ") + error.what());
            }
        }();
        // The other format cannot hold everything; writing it is the user's choice.
        if (target != file.format()) {
            conversionLosses = file.conversionLosses(target);
            if (!options.convert) {
                std::string lost;
                for (const std::string &loss : conversionLosses) {
                    lost += (lost.empty() ? ", which loses: " : "; ") + loss;
                }
                throw UsageError("--output: " + options.output->string() + " is " + formatName(target) + ", and " +
                                 options.mesh.string() + " is " + formatName(file.format()) +
                                 ": give --convert to write it in the other format" + lost);
            }
        }
    }
    RunTimings timings;
    timings.read = secondsSince(start);
    start = Clock::now();

    Host host;
    // The report needs the moves, the messages and the edit's end, not every call.
    host.setRecordCalls(false);

    if (options.selectPoints && options.selectSet) {
        throw UsageError("give --select or --select-set, not both");
    }
    std::vector<int> selection;
    if (options.selectPoints) {
        selection =
            parseIndices(listText(*options.selectPoints, "--select"), file.points().size(), "--select", "point");
    } else if (options.selectSet) {
        const auto &sets = file.selectionSets();
        const auto set =
            std::find_if(sets.begin(), sets.end(), [&](const auto &s) { return s.name == *options.selectSet; });
        if (set == sets.end()) {
            throw UsageError("--select-set: " + options.mesh.string() + " has no selection set \"" +
                             *options.selectSet + "\"");
        }
        selection = set->points;
        checkNoRepeats(selection, file.points().size(), "--select-set",
                       "selection set \"" + set->name + "\" holds point", " twice");
    }
    std::vector<int> selectedPolygons;
    if (options.selectPolygons) {
        selectedPolygons = parseIndices(listText(*options.selectPolygons, "--select-polygons"),
                                        file.polygonArrays().size(), "--select-polygons", "polygon");
    }
    std::vector<std::pair<int, int>> edges;
    if (options.selectEdges) {
        edges = parseEdges(listText(*options.selectEdges, "--select-edges"), file);
    }
    // The host serves the file's own arrays; nothing is copied into a mesh of its own.
    const meshio::PolygonArrays &polygons = file.polygonArrays();
    host.serve({file.points(), polygons.points, polygons.starts, polygons.types, polygons.flags, selection,
                selectedPolygons, edges});

    int mode = QB_MODE_POINTS;
    if (options.selectEdges) {
        mode = QB_MODE_EDGES;
    } else if (options.selectPolygons) {
        mode = QB_MODE_POLYGONS;
    }
    host.setSelectionMode(options.mode.value_or(mode));
    host.setBuild(options.build);
    host.setArgument(options.argument);
    try {
        host.setPanelScript(std::string_view(options.panel));
    } catch (const std::invalid_argument &error) {
        throw UsageError(std::string("--panel: ") + error.what());
    }

    const std::optional<std::string> clipboardBefore = standin::clipboardText();
    RunReport report;
    report.command = options.command;
    try {
        report.result = host.run(module, options.command);
    } catch (const std::invalid_argument &error) {
        throw UsageError(std::string("--panel: ") + error.what());
    }

    const std::vector<int> codes = host.doneCodes();
    report.edit = codes.empty() ? "none" : codes.back() == QB_DONE_KEEP ? "kept" : "discarded";
    report.messages = host.messages();
    const std::optional<std::string> clipboardAfter = standin::clipboardText();
    const bool copied = std::any_of(report.messages.begin(), report.messages.end(),
                                    [](const auto &m) { return m.second == std::optional<std::string>("Copied"); });
    if (clipboardAfter != clipboardBefore || copied) {
        report.clipboard = clipboardAfter;
    }
    {
        // Taken from the host, and let go before the write.
        const std::vector<standin::Move> moves = host.takeMoves();
        report.moves.reserve(moves.size());
        for (const standin::Move &move : moves) {
            if (move.point != standin::kNoElement) {
                report.moves.push_back(
                    {move.point, file.points()[static_cast<std::size_t>(move.point)], move.position});
            }
        }
    }
    if (!host.panels().empty()) {
        report.panel = panelReport(*host.panels().front());
    }
    timings.command = secondsSince(start);
    start = Clock::now();

    // Every file is staged before any is put in place, so that a run that fails on one
    // writes none.
    std::vector<meshio::StagedFile> staged;
    if (options.svg) {
        Picture picture{options.command, file.points(), file.polygons(), selection, edges, selectedPolygons, {},
                        std::nullopt,    std::nullopt};
        for (const RunMove &move : report.moves) {
            picture.moves.push_back({move.point, move.to});
        }
        PictureRun run{options.command,  options.mode.value_or(mode), options.argument, {}, {},
                       report.clipboard, report.edit == "kept"};
        if (report.panel && report.panel->accepted) {
            for (const PanelControlValue &control : report.panel->controls) {
                run.settings.push_back({control.label, control.number, control.item});
            }
        }
        for (const standin::Message &message : report.messages) {
            run.messages.push_back(std::string(serviceText(message.service)) + ": " + message.first +
                                   (message.second ? " | " + *message.second : ""));
        }
        picture.run = std::move(run);
        staged.push_back(stage(*options.svg, renderSvg(picture, options.view), "--svg"));
    }
    if (options.output) {
        if (report.edit == "kept") {
            // In order, so that a point moved twice ends where the host left it; the host
            // refuses a move to a place that is not finite.
            for (const RunMove &move : report.moves) {
                if (std::isfinite(move.to[0]) && std::isfinite(move.to[1]) && std::isfinite(move.to[2])) {
                    file.setPosition(move.point, move.to);
                }
            }
        }
        const meshio::Format format = meshio::formatOf(*options.output);
        const std::string name = options.output->string();
        try {
            file.checkWritable(format, name);
        } catch (const meshio::MeshFileError &error) {
            throw UsageError(error.what());
        }
        // Written straight from the file's buffer and its moved points.
        try {
            staged.emplace_back(*options.output, [&](meshio::ByteSink &sink) { file.writeTo(sink, format, name); });
        } catch (const meshio::OutputFileError &error) {
            throw UsageError(std::string("--output: ") + error.what());
        }
    }
    for (meshio::StagedFile &output : staged) {
        try {
            output.commit();
        } catch (const meshio::OutputFileError &error) {
            throw UsageError(error.what());
        }
    }
    timings.write = secondsSince(start);
    report.timings = timings;
    report.conversionLosses = std::move(conversionLosses);
    return report;
}

std::string describeRun(const RunReport &report) {
    std::ostringstream text;
    for (const standin::Message &message : report.messages) {
        text << serviceText(message.service) << ": " << message.first;
        if (message.second) {
            text << " | " << *message.second;
        }
        text << '\n';
    }
    if (report.clipboard) {
        text << "clipboard: " << *report.clipboard << '\n';
    }
    // The points moved, each once: a flat sorted array, not a set.
    std::vector<int> moved;
    moved.reserve(report.moves.size());
    for (const RunMove &move : report.moves) {
        moved.push_back(move.point);
    }
    // Commands mostly move points in ascending order; then no sort is needed.
    if (!std::is_sorted(moved.begin(), moved.end())) {
        std::sort(moved.begin(), moved.end());
    }
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    const bool kept = report.edit == "kept";
    text << (kept ? moved.size() : 0) << (moved.size() == 1 && kept ? " point moved" : " points moved");
    if (report.edit == "discarded") {
        text << " (edit discarded)";
    }
    text << '\n';
    return text.str();
}

std::string describeTimings(const RunTimings &timings) {
    std::string line = "timings:";
    const auto part = [&line](const char *name, double seconds, const char *after) {
        char text[32];
        const auto [end, error] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3);
        static_cast<void>(error);  // a run's seconds fit 32 characters
        line.append(" ").append(name).append(" ").append(text, end).append(" s").append(after);
    };
    part("read", timings.read, ",");
    part("command", timings.command, ",");
    part("write", timings.write, "\n");
    return line;
}

std::string runJson(const RunReport &report) {
    JsonWriter json;
    json.raw("{").key("command").string(report.command);
    json.raw(",").key("result").integer(report.result);
    json.raw(",").key("edit").string(report.edit);
    json.raw(",").key("messages").raw("[");
    for (std::size_t i = 0; i < report.messages.size(); ++i) {
        const standin::Message &message = report.messages[i];
        json.comma(i == 0).raw("{").key("service").string(serviceText(message.service));
        json.raw(",").key("first").string(message.first);
        json.raw(",").key("second").optionalString(message.second).raw("}");
    }
    json.raw("],").key("clipboard").optionalString(report.clipboard);
    json.raw(",").key("moves").raw("[");
    const auto position = [&](const meshio::Position &p) {
        json.raw("[").number(p[0]).raw(",").number(p[1]).raw(",").number(p[2]).raw("]");
    };
    for (std::size_t i = 0; i < report.moves.size(); ++i) {
        json.comma(i == 0).raw("{").key("point").integer(report.moves[i].point).raw(",").key("from");
        position(report.moves[i].from);
        json.raw(",").key("to");
        position(report.moves[i].to);
        json.raw("}");
    }
    json.raw("],").key("panel");
    if (!report.panel) {
        json.raw("null");
    } else {
        json.raw("{").key("title").string(report.panel->title);
        json.raw(",").key("accepted").boolean(report.panel->accepted);
        json.raw(",").key("controls").raw("[");
        for (std::size_t i = 0; i < report.panel->controls.size(); ++i) {
            const PanelControlValue &control = report.panel->controls[i];
            json.comma(i == 0).raw("{").key("label").string(control.label);
            json.raw(",").key("type").string(control.type).raw(",").key("value");
            if (control.number) {
                json.number(*control.number);
            } else {
                json.optionalString(control.item);
            }
            json.raw("}");
        }
        json.raw("]}");
    }
    json.raw("}\n");
    return json.text();
}

}  // namespace quorbel::cli
