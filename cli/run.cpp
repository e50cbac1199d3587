// quorbel-host run: one command on a mesh file, reported as a user of the host would
// see it, or as JSON.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <set>
#include <sstream>

#include "cli/json.h"
#include "cli/tool.h"
#include "meshio/formats.h"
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

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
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
    std::string list;
    bool separated = false;
    for (const char c : contents) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            separated = !list.empty();
        } else {
            if (separated) {
                list += ',';
                separated = false;
            }
            list += c;
        }
    }
    return list;
}

// The items of a list, each without the spaces around it.
std::vector<std::string_view> splitList(std::string_view list) {
    std::vector<std::string_view> items;
    while (true) {
        const std::size_t comma = list.find(',');
        items.push_back(trimmed(list.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return items;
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

std::string numberList(const std::vector<int> &numbers) {
    std::string text;
    for (const int number : numbers) {
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    }
    return text;
}

// The layers a run works on, and how the host's mesh, built of their points and
// polygons alone, numbers them: the file numbers across every layer.
struct LayerView {
    std::vector<std::size_t> layers;  // into file.layers(), in file order
    std::vector<int> hostPoint;       // of each file point; -1 outside the layers
    std::vector<int> filePoint;       // of each host point
    std::vector<int> hostPolygon;
    std::vector<int> filePolygon;
    bool whole = true;  // every layer: the two numberings are one
};

LayerView chooseLayers(const meshio::MeshFile &file, const std::optional<std::string> &list, const std::string &name) {
    const std::vector<meshio::Layer> &layers = file.layers();
    LayerView view;
    std::vector<bool> chosen(layers.size(), !list);
    if (list) {
        std::vector<int> numbers;
        for (const meshio::Layer &layer : layers) {
            if (std::find(numbers.begin(), numbers.end(), layer.number) == numbers.end()) {
                numbers.push_back(layer.number);
            }
        }
        std::vector<int> given;
        for (const std::string_view item : splitList(*list)) {
            const int number = parseIndex(item, "--layer");
            if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
                throw UsageError("--layer: " + name + " has no layer " + std::to_string(number) +
                                 " (its layers: " + numberList(numbers) + ")");
            }
            if (std::find(given.begin(), given.end(), number) != given.end()) {
                throw UsageError("--layer: layer " + std::to_string(number) + " is given twice");
            }
            given.push_back(number);
            for (std::size_t i = 0; i < layers.size(); ++i) {
                chosen[i] = chosen[i] || layers[i].number == number;
            }
        }
    }
    view.hostPoint.assign(file.points().size(), -1);
    view.hostPolygon.assign(file.polygons().size(), -1);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!chosen[i]) {
            view.whole = false;
            continue;
        }
        view.layers.push_back(i);
        for (int p = layers[i].firstPoint; p < layers[i].firstPoint + layers[i].pointCount; ++p) {
            view.hostPoint[static_cast<std::size_t>(p)] = static_cast<int>(view.filePoint.size());
            view.filePoint.push_back(p);
        }
        for (int p = layers[i].firstPolygon; p < layers[i].firstPolygon + layers[i].polygonCount; ++p) {
            view.hostPolygon[static_cast<std::size_t>(p)] = static_cast<int>(view.filePolygon.size());
            view.filePolygon.push_back(p);
        }
    }
    return view;
}

// The number of the layer that holds a file point or polygon.
int layerOf(const meshio::MeshFile &file, int index, bool polygon) {
    for (const meshio::Layer &layer : file.layers()) {
        const int first = polygon ? layer.firstPolygon : layer.firstPoint;
        const int count = polygon ? layer.polygonCount : layer.pointCount;
        if (index >= first && index < first + count) {
            return layer.number;
        }
    }
    return -1;
}

// A list of indices, ranges "A-B" and "all", as the host's indices; `host` maps each
// file index to the host's, -1 outside the chosen layers.
std::vector<int> parseIndices(std::string_view list, const meshio::MeshFile &file, const std::vector<int> &host,
                              const std::vector<int> &fileOf, std::string_view option, const char *kind) {
    const bool polygons = std::string_view(kind) == "polygon";
    const std::size_t size = host.size();
    std::vector<int> indices;
    for (std::string_view item : splitList(list)) {
        if (item == "all") {
            indices.insert(indices.end(), fileOf.begin(), fileOf.end());
            continue;
        }
        const std::size_t dash = item.find('-', 1);
        if (dash == std::string_view::npos) {
            const int index = parseIndex(item, option);
            checkIndex(index, size, option, kind);
            indices.push_back(index);
            continue;
        }
        // A range runs either way, so that a selection's order can be reversed.
        const int from = parseIndex(trimmed(item.substr(0, dash)), option);
        const int to = parseIndex(trimmed(item.substr(dash + 1)), option);
        checkIndex(from, size, option, kind);
        checkIndex(to, size, option, kind);
        const int step = from <= to ? 1 : -1;
        for (int index = from;; index += step) {
            indices.push_back(index);
            if (index == to) {
                break;
            }
        }
    }
    checkNoRepeats(indices, size, std::string(option), kind, " is given twice");
    std::vector<int> mapped;
    mapped.reserve(indices.size());
    for (const int index : indices) {
        const int mappedIndex = host[static_cast<std::size_t>(index)];
        if (mappedIndex < 0) {
            throw UsageError(std::string(option) + ": " + kind + " " + std::to_string(index) + " is in layer " +
                             std::to_string(layerOf(file, index, polygons)) + ", which --layer leaves out");
        }
        mapped.push_back(mappedIndex);
    }
    return mapped;
}

bool closed(std::uint32_t type) { return type == QB_POLYGON_FACE || type == QB_POLYGON_PATCH; }

// The sides of the polygons, as unordered point pairs.
std::set<std::pair<int, int>> polygonSides(const std::vector<meshio::Polygon> &polygons) {
    std::set<std::pair<int, int>> sides;
    for (const meshio::Polygon &polygon : polygons) {
        const std::size_t n = polygon.points.size();
        const std::size_t count = closed(polygon.type) && n > 2 ? n : n - (n > 0 ? 1 : 0);
        for (std::size_t i = 0; i < count; ++i) {
            const int a = polygon.points[i];
            const int b = polygon.points[(i + 1) % n];
            sides.insert({std::min(a, b), std::max(a, b)});
        }
    }
    return sides;
}

// Edges by their file indices, as the host's point pairs.
std::vector<std::pair<int, int>> parseEdges(std::string_view list, const meshio::MeshFile &file,
                                            const std::vector<meshio::Polygon> &hostPolygons, const LayerView &view) {
    constexpr std::string_view option = "--select-edges";
    const std::set<std::pair<int, int>> sides = polygonSides(hostPolygons);
    std::vector<std::pair<int, int>> edges;   // file indices, for messages
    std::vector<std::pair<int, int>> hosted;  // the host's
    for (std::string_view item : splitList(list)) {
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            throw UsageError(std::string(option) + ": \"" + std::string(item) + "\" is not an edge A-B");
        }
        const int a = parseIndex(trimmed(item.substr(0, dash)), option);
        const int b = parseIndex(trimmed(item.substr(dash + 1)), option);
        checkIndex(a, file.points().size(), option, "point");
        checkIndex(b, file.points().size(), option, "point");
        const int hostA = view.hostPoint[static_cast<std::size_t>(a)];
        const int hostB = view.hostPoint[static_cast<std::size_t>(b)];
        if (hostA < 0 || hostB < 0 || sides.count({std::min(hostA, hostB), std::max(hostA, hostB)}) == 0) {
            throw UsageError(std::string(option) + ": " + std::string(item) + " is no side of any polygon" +
                             (view.whole ? "" : " in the layers --layer chose"));
        }
        edges.emplace_back(a, b);
        hosted.emplace_back(hostA, hostB);
    }
    // An edge is its two points in either order.
    std::vector<std::size_t> order(edges.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto key = [&](std::size_t i) {
        return std::make_pair(std::min(edges[i].first, edges[i].second), std::max(edges[i].first, edges[i].second));
    };
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return key(i) < key(j); });
    for (std::size_t k = 1; k < order.size(); ++k) {
        if (key(order[k - 1]) == key(order[k])) {
            const auto text = [&](std::size_t i) {
                return std::to_string(edges[i].first) + "-" + std::to_string(edges[i].second);
            };
            const std::size_t first = std::min(order[k - 1], order[k]);
            const std::size_t second = std::max(order[k - 1], order[k]);
            throw UsageError(std::string(option) + ": edge " + text(first) + " is given twice" +
                             (text(first) == text(second) ? "" : " (as " + text(second) + ")"));
        }
    }
    return hosted;
}

// The points of the selection sets named `name` in the chosen layers, as the host's.
std::vector<int> setPoints(const meshio::MeshFile &file, const std::string &name, const std::string &meshText,
                           const LayerView &view) {
    const auto &sets = file.selectionSets();
    std::vector<int> points;
    bool found = false;
    for (const meshio::SelectionSet &set : sets) {
        if (set.name != name) {
            continue;
        }
        found = true;
        for (const int point : set.points) {
            if (view.hostPoint[static_cast<std::size_t>(point)] >= 0) {
                points.push_back(point);
            }
        }
    }
    if (!found) {
        std::string names;
        for (const meshio::SelectionSet &set : sets) {
            const std::string quoted = "\"" + meshio::detail::visible(set.name) + "\"";
            if (names.find(quoted) == std::string::npos) {
                names += (names.empty() ? "" : ", ") + quoted;
            }
        }
        throw UsageError("--select-set: " + meshText + " has no selection set \"" + name + "\" (" +
                         (names.empty() ? "it has none" : "its sets: " + names) + ")");
    }
    if (points.empty() && !view.whole) {
        throw UsageError("--select-set: selection set \"" + name + "\" has no point in the layers --layer chose");
    }
    checkNoRepeats(points, file.points().size(), "--select-set", "selection set \"" + name + "\" holds point",
                   " twice");
    for (int &point : points) {
        point = view.hostPoint[static_cast<std::size_t>(point)];
    }
    return points;
}

// Which command reads the command argument, and in which selection mode.
struct ArgumentReader {
    const char *command;
    int mode;
};
constexpr ArgumentReader kArgumentReaders[] = {{"GetLength", QB_MODE_POLYGONS}};

// An argument the command would not read, or would read as something else than was
// meant, is refused: it would be passed over without a word.
void checkArgument(const std::string &command, const std::string &argument, int mode) {
    if (argument.empty()) {
        return;
    }
    const ArgumentReader *reader = nullptr;
    for (const ArgumentReader &candidate : kArgumentReaders) {
        if (command == candidate.command) {
            reader = &candidate;
        }
    }
    if (reader == nullptr || reader->mode != mode) {
        throw UsageError("--arg: " + command + " reads no argument" +
                         (reader != nullptr ? " outside polygons mode" : "") +
                         " (GetLength reads one in polygons mode: the curve samples per span)");
    }
    int samples = 0;
    const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), samples);
    if (error != std::errc() || end != argument.data() + argument.size() || samples < 1) {
        throw UsageError("--arg: \"" + argument + "\" is not a whole number of samples per span from 1");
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
        case QB_CONTROL_ANGLE: value.number = control.number * (180.0 / 3.14159265358979323846); break;
        case QB_CONTROL_CHOICE: value.item = controlItem(control); break;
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
    const bool svgOut = options.svg && isStandardStream(*options.svg);
    const bool meshOut = options.output && isStandardStream(*options.output);
    if (svgOut && meshOut) {
        throw UsageError("--svg and --output both name standard output (-)");
    }
    if (options.json && (svgOut || meshOut)) {
        throw UsageError(std::string(svgOut ? "--svg" : "--output") +
                         " and --json both name standard output (-): give --json=FILE");
    }
    if (options.svg && !svgOut && !isStandardStream(options.mesh) && sameFile(*options.svg, options.mesh)) {
        throw UsageError("--svg: " + options.svg->string() +
                         " is the mesh file (--mesh); the picture would replace it");
    }
    if (options.svg && options.output && !svgOut && !meshOut && sameFile(*options.svg, *options.output)) {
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
    {
        std::vector<std::string> given;
        for (const auto &[option, set] : {std::pair{"--select", options.selectPoints.has_value()},
                                          {"--select-set", options.selectSet.has_value()},
                                          {"--select-polygons", options.selectPolygons.has_value()},
                                          {"--select-edges", options.selectEdges.has_value()}}) {
            if (set) {
                given.emplace_back(option);
            }
        }
        if (given.size() > 1) {
            throw UsageError(given[0] + " and " + given[1] +
                             " conflict: a run selects points, polygons or edges, by one option");
        }
    }
    checkDistinctFiles(options);
    // The panel as it opens, to check the script against before the run.
    std::optional<PanelInfo> panelInfo;
    std::vector<standin::PanelAction> script;
    if (!options.panel.empty()) {
        panelInfo = discoverPanel(module, options.command, false);
        script = resolvePanelScript(options.panel, options.command, panelInfo);
    }
    const std::string meshText = meshName(options.mesh);
    Clock::time_point start = Clock::now();
    meshio::MeshFile file = readMesh(options.mesh, options.format);
    const bool meshToStandardOutput = options.output && isStandardStream(*options.output);
    std::vector<std::string> conversionLosses;
    if (options.output && !meshToStandardOutput) {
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
                                 meshText + " is " + formatName(file.format()) +
                                 ": give --convert to write it in the other format" + lost);
            }
        }
    }
    RunTimings timings;
    timings.read = secondsSince(start);
    start = Clock::now();

    const LayerView view = chooseLayers(file, options.layers, meshText);
    Host host;
    standin::Mesh &mesh = host.mesh();
    std::vector<meshio::Position> hostPoints;
    std::vector<meshio::Polygon> hostPolygons;
    hostPoints.reserve(view.filePoint.size());
    for (const int point : view.filePoint) {
        hostPoints.push_back(file.points()[static_cast<std::size_t>(point)]);
        mesh.addPoint(hostPoints.back());
    }
    hostPolygons.reserve(view.filePolygon.size());
    for (const int index : view.filePolygon) {
        meshio::Polygon polygon = file.polygons()[static_cast<std::size_t>(index)];
        if (!view.whole) {
            for (int &point : polygon.points) {
                point = view.hostPoint[static_cast<std::size_t>(point)];
            }
        }
        mesh.addPolygon(polygon.type, polygon.points, polygon.flags);
        hostPolygons.push_back(std::move(polygon));
    }

    std::vector<int> selection;
    if (options.selectPoints) {
        selection = parseIndices(listText(*options.selectPoints, "--select"), file, view.hostPoint, view.filePoint,
                                 "--select", "point");
    } else if (options.selectSet) {
        selection = setPoints(file, *options.selectSet, meshText, view);
    }
    for (int point : selection) {
        mesh.selectPoint(point);
    }
    std::vector<int> selectedPolygons;
    if (options.selectPolygons) {
        selectedPolygons = parseIndices(listText(*options.selectPolygons, "--select-polygons"), file, view.hostPolygon,
                                        view.filePolygon, "--select-polygons", "polygon");
        for (int polygon : selectedPolygons) {
            mesh.selectPolygon(polygon);
        }
    }
    std::vector<std::pair<int, int>> edges;
    if (options.selectEdges) {
        edges = parseEdges(listText(*options.selectEdges, "--select-edges"), file, hostPolygons, view);
        for (const auto &[a, b] : edges) {
            mesh.selectEdge(mesh.addEdge(a, b));
        }
    }

    int mode = QB_MODE_POINTS;
    if (options.selectEdges) {
        mode = QB_MODE_EDGES;
    } else if (options.selectPolygons) {
        mode = QB_MODE_POLYGONS;
    }
    mode = options.mode.value_or(mode);
    checkArgument(options.command, options.argument, mode);
    host.setSelectionMode(mode);
    host.setBuild(options.build);
    host.setArgument(options.argument);
    host.setPanelScript(script);

    const std::optional<std::string> clipboardBefore = standin::clipboardText();
    RunReport report;
    report.command = options.command;
    for (const std::size_t layer : view.layers) {
        report.layers.push_back(file.layers()[layer].number);
    }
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
    std::vector<PictureMove> hostMoves;
    for (const standin::Move &move : host.moves()) {
        if (move.point != standin::kNoElement) {
            const int point = view.filePoint[static_cast<std::size_t>(move.point)];
            report.moves.push_back({point, file.points()[static_cast<std::size_t>(point)], move.position});
            hostMoves.push_back({move.point, move.position});
        }
    }
    if (!host.panels().empty()) {
        report.panel = panelReport(*host.panels().front(), panelInfo);
    }
    // A kept edit, or a value measured and handed over, is the work done; a panel left
    // without accepting it is a cancel; anything else changed nothing and was refused.
    const bool cancelled = report.edit != "kept" && report.panel && !report.panel->accepted;
    const bool measured = report.clipboard && report.result == QB_RESULT_OK;
    if (cancelled) {
        report.outcome = "cancelled";
    } else {
        report.outcome = report.edit == "kept" || measured ? "done" : "refused";
    }
    timings.command = secondsSince(start);
    start = Clock::now();

    // Every file is staged before any is put in place, so that a run that fails on one
    // writes none.
    std::vector<meshio::StagedFile> staged;
    if (options.svg) {
        Picture picture{options.command, hostPoints,       hostPolygons, selection,
                        edges,           selectedPolygons, hostMoves,    std::nullopt};
        if (report.clipboard) {
            picture.caption = options.command + ": " + *report.clipboard;
        }
        std::string svg = renderSvg(picture, options.view);
        if (isStandardStream(*options.svg)) {
            report.standardOutput = std::move(svg);
        } else {
            staged.push_back(stage(*options.svg, svg, "--svg"));
        }
    }
    if (options.output) {
        if (report.edit == "kept") {
            for (const RunMove &move : report.moves) {
                const int hostPoint = view.hostPoint[static_cast<std::size_t>(move.point)];
                file.setPosition(move.point, mesh.points()[static_cast<std::size_t>(hostPoint)].position);
            }
        }
        std::string bytes;
        try {
            bytes = meshToStandardOutput ? file.contents(file.format(), "standard output")
                                         : file.contents(meshio::formatOf(*options.output), options.output->string());
        } catch (const meshio::MeshFileError &error) {
            throw UsageError(error.what());
        }
        if (meshToStandardOutput) {
            report.standardOutput = std::move(bytes);
        } else {
            staged.push_back(stage(*options.output, bytes, "--output"));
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

int exitStatus(const RunReport &report) {
    if (report.result == QB_RESULT_MISSING_SERVICE) {
        return kExitMissingService;
    }
    return report.outcome == "done" ? kExitDone : kExitNothingDone;
}

std::string pointsMoved(const RunReport &report) {
    std::set<int> moved;
    for (const RunMove &move : report.moves) {
        moved.insert(move.point);
    }
    const std::size_t count = report.edit == "kept" ? moved.size() : 0;
    return std::to_string(count) + (count == 1 ? " point moved" : " points moved");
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
    text << pointsMoved(report);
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
    json.raw("{").key("schema").integer(kJsonSchema);
    json.raw(",").key("command").string(report.command);
    json.raw(",").key("layers").raw("[");
    for (std::size_t i = 0; i < report.layers.size(); ++i) {
        json.comma(i == 0).integer(report.layers[i]);
    }
    json.raw("],").key("result").integer(report.result);
    json.raw(",").key("outcome").string(report.outcome);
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
            json.comma(i == 0).raw("{").key("number").integer(control.place);
            json.raw(",").key("name").string(control.name);
            json.raw(",").key("label").string(control.label);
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
