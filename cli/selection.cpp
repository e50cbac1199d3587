// The selection a run is given, read from its lists: points, polygons, edges, a
// selection set, and the layers they are taken from.
#include "cli/selection.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "cli/input_error.h"
#include "cli/list_items.h"
#include "cli/short_list.h"
#include "interface/host_api.h"
#include "text/visible.h"

namespace quorbel::cli {

namespace {

InputError notAnIndex(Input input, std::string_view text, std::uint64_t size) {
    return {input, text::quoted(text, size, '"') + " is not an index from 0"};
}

int parseIndex(std::string_view text, Input input) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw notAnIndex(input, text, text.size());
    }
    return value;
}

// Hands each comma-separated item of `list`, without the spaces around it, to `take`,
// in order; an empty list is one empty item.
template <class Take>
void forEachItem(std::string_view list, Take &&take) {
    while (true) {
        const std::size_t comma = list.find(',');
        take(trimmed(list.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return;
        }
        list.remove_prefix(comma + 1);
    }
}

// The k-th item of a list, for a message: the list is read again up to it.
std::string itemOf(const std::string &list, std::uint64_t inputLimit, Input input, std::size_t k) {
    ListItems items(list, input, inputLimit);
    for (std::size_t at = 0; const std::optional<ListItem> item = items.next(); ++at) {
        if (at == k) {
            return text::visible(item->text, item->size);
        }
    }
    return {};
}

void checkIndex(int index, std::size_t size, Input input, const char *kind, const std::string &meshText) {
    if (static_cast<std::size_t>(index) >= size) {
        throw InputError(input, std::string(kind) + " index " + std::to_string(index) + " is out of range (" +
                                    meshText + " has " + std::to_string(size) + " " + kind + (size == 1 ? "" : "s") +
                                    ")");
    }
}

// A selection names each element once: a repeat is a slip in the list, and taking it
// either way (twice, or once) would hide it.
void checkNoRepeats(const std::vector<int> &indices, std::size_t size, Input input, const std::string &kind,
                    const char *verb) {
    std::vector<bool> seen(size, false);
    for (const int index : indices) {
        if (seen[static_cast<std::size_t>(index)]) {
            throw InputError(input, kind + " " + std::to_string(index) + verb);
        }
        seen[static_cast<std::size_t>(index)] = true;
    }
}

}  // namespace

LayerView chooseLayers(const meshio::MeshFile &file, const std::optional<std::string> &list, const std::string &name) {
    const std::vector<meshio::Layer> &layers = file.layers();
    std::vector<bool> chosen(layers.size(), !list);
    if (!list) {
        return LayerView(file, chosen);
    }
    // The layers by number, in file order where numbers repeat: each number is looked up
    // by a binary search, so that a file of many layers and a list of many numbers meet
    // in n log n.
    std::vector<std::pair<int, std::size_t>> byNumber;
    byNumber.reserve(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        byNumber.emplace_back(layers[i].number, i);
    }
    std::sort(byNumber.begin(), byNumber.end());
    forEachItem(*list, [&](std::string_view item) {
        const int number = parseIndex(item, Input::Layers);
        const auto [first, last] = std::equal_range(byNumber.begin(), byNumber.end(), std::pair{number, std::size_t{0}},
                                                    [](const auto &a, const auto &b) { return a.first < b.first; });
        if (first == last) {
            // Each number once, in the order the file first has it.
            std::vector<bool> firstOfItsNumber(layers.size(), false);
            for (std::size_t k = 0; k < byNumber.size(); ++k) {
                firstOfItsNumber[byNumber[k].second] = k == 0 || byNumber[k - 1].first != byNumber[k].first;
            }
            ShortList numbers;
            for (std::size_t i = 0; i < layers.size(); ++i) {
                if (firstOfItsNumber[i]) {
                    numbers.add(std::to_string(layers[i].number));
                }
            }
            throw InputError(Input::Layers, name + " has no layer " + std::to_string(number) +
                                                " (its layers: " + numbers.text() + ")");
        }
        if (chosen[first->second]) {
            throw InputError(Input::Layers, "layer " + std::to_string(number) + " is given twice");
        }
        for (auto layer = first; layer != last; ++layer) {
            chosen[layer->second] = true;
        }
    });
    return LayerView(file, chosen);
}

int layerOf(const meshio::MeshFile &file, int index, bool polygon) {
    // The layers hold runs of indices one after another, in file order.
    const std::vector<meshio::Layer> &layers = file.layers();
    const auto first = [polygon](const meshio::Layer &layer) {
        return polygon ? layer.firstPolygon : layer.firstPoint;
    };
    const auto after = std::upper_bound(layers.begin(), layers.end(), index,
                                        [&](int value, const meshio::Layer &layer) { return value < first(layer); });
    if (after == layers.begin()) {
        return -1;
    }
    const meshio::Layer &layer = *(after - 1);
    return index < first(layer) + (polygon ? layer.polygonCount : layer.pointCount) ? layer.number : -1;
}

namespace {

// The indices of a list as they are taken, each checked as it is read, so that the list
// stops at its first repeat or its first index outside the layers: it then never holds
// more than the mesh has, whatever it repeats.
struct IndexList {
    const meshio::MeshFile &file;
    const std::string &meshText;
    const LayerView &view;
    Input input;
    const char *kind;
    bool polygons;
    std::size_t size;
    std::vector<int> indices;
    std::vector<bool> seen;

    void take(int index) {
        if (seen[static_cast<std::size_t>(index)]) {
            throw InputError(input, std::string(kind) + " " + std::to_string(index) + " is given twice");
        }
        seen[static_cast<std::size_t>(index)] = true;
        const int hostIndex = view.hostIndex(index, polygons);
        if (hostIndex < 0) {
            throw InputError(
                input, InputText(std::string(kind) + " " + std::to_string(index) + " is in layer " +
                                 std::to_string(layerOf(file, index, polygons)) + " of " + meshText + ", which ") +
                           Input::Layers + " leaves out");
        }
        indices.push_back(hostIndex);
    }

    void takeItem(const ListItem &listed) {
        if (!listed.whole()) {
            // No index or range is that long, whatever zeros lead it.
            throw notAnIndex(input, listed.text, listed.size);
        }
        const std::string_view item = listed.text;
        if (item == "all") {
            for (std::size_t h = 0; h < view.hostCount(polygons); ++h) {
                take(view.fileIndex(static_cast<int>(h), polygons));
            }
            return;
        }
        const std::size_t dash = item.find('-', 1);
        if (dash == std::string_view::npos) {
            const int index = parseIndex(item, input);
            checkIndex(index, size, input, kind, meshText);
            take(index);
            return;
        }
        // A range runs either way, so that a selection's order can be reversed.
        const int from = parseIndex(trimmed(item.substr(0, dash)), input);
        const int to = parseIndex(trimmed(item.substr(dash + 1)), input);
        checkIndex(from, size, input, kind, meshText);
        checkIndex(to, size, input, kind, meshText);
        const int step = from <= to ? 1 : -1;
        for (int index = from;; index += step) {
            take(index);
            if (index == to) {
                break;
            }
        }
    }
};

}  // namespace

// A list of file indices, ranges "A-B" and "all", as the host's indices.
std::vector<int> parseIndices(const std::string &list, std::uint64_t inputLimit, const meshio::MeshFile &file,
                              const std::string &meshText, const LayerView &view, bool polygons) {
    const char *kind = polygons ? "polygon" : "point";
    const Input input = polygons ? Input::Polygons : Input::Points;
    const std::size_t size = view.fileCount(polygons);
    ListItems items(list, input, inputLimit);
    IndexList taken{file, meshText, view, input, kind, polygons, size, {}, std::vector<bool>(size, false)};
    taken.indices.reserve(std::min(items.mostItems(), view.hostCount(polygons)));
    // Most items are plain indices in range, read here as they stand; any other goes
    // through takeItem, and is told apart there.
    constexpr std::size_t kMostDigits = 9;
    while (const std::optional<ListItem> item = items.next()) {
        const std::string_view text = item->text;
        std::size_t end = 0;
        int value = 0;
        while (end < text.size() && end < kMostDigits && text[end] >= '0' && text[end] <= '9') {
            value = value * 10 + (text[end] - '0');
            ++end;
        }
        if (end > 0 && end == item->size && static_cast<std::size_t>(value) < size) {
            taken.take(value);
        } else {
            taken.takeItem(*item);
        }
    }
    return std::move(taken.indices);
}

namespace {

bool closed(std::uint32_t type) { return type == QB_POLYGON_FACE || type == QB_POLYGON_PATCH; }

// The selected edges sorted by their lower point (a counting sort): the edges at point
// p are byLower[starts[p]] up to byLower[starts[p + 1]], each its higher point and its
// place in the list, sorted by the higher point, then in list order. Each lookup is a
// binary search among the edges at one point, so no set of every polygon side is built,
// and a point that many edges share costs no more than many points.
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
        for (std::size_t p = 0; p < points; ++p) {
            std::sort(byLower.begin() + starts[p], byLower.begin() + starts[p + 1]);
        }
    }

    // The edges at `lower` whose higher point is `higher`, in list order.
    std::pair<const std::pair<int, std::uint32_t> *, const std::pair<int, std::uint32_t> *> at(std::size_t lower,
                                                                                               int higher) const {
        const auto *first = byLower.data() + starts[lower];
        const auto *last = byLower.data() + starts[lower + 1];
        return {std::lower_bound(first, last, std::pair{higher, std::uint32_t{0}}),
                std::lower_bound(first, last, std::pair{higher + 1, std::uint32_t{0}})};
    }
};

// How many sides the polygons have: a list of more edges than that repeats one or names
// one that is no side.
std::size_t sideCount(const meshio::PolygonArrays &polygons) {
    std::size_t count = 0;
    for (std::size_t p = 0; p < polygons.size(); ++p) {
        const std::size_t n = polygons.pointCount(p);
        count += closed(polygons.types[p]) && n > 2 ? n : n - (n > 0 ? 1 : 0);
    }
    return count;
}

// Which of the edges are a side of one of the polygons.
std::vector<bool> polygonSides(const EdgeBuckets &buckets, const meshio::PolygonArrays &polygons) {
    std::vector<bool> sides(buckets.byLower.size(), false);
    for (std::size_t p = 0; p < polygons.size(); ++p) {
        const std::size_t n = polygons.pointCount(p);
        const int *corners = polygons.pointsOf(p);
        const std::size_t count = closed(polygons.types[p]) && n > 2 ? n : n - (n > 0 ? 1 : 0);
        for (std::size_t i = 0; i < count; ++i) {
            const int a = corners[i];
            const int b = corners[(i + 1) % n];
            const auto [first, last] = buckets.at(static_cast<std::size_t>(std::min(a, b)), std::max(a, b));
            for (const auto *edge = first; edge != last; ++edge) {
                sides[edge->second] = true;
            }
        }
    }
    return sides;
}

// An edge is its two points in either order; a repeat is two neighbours among the
// sorted edges at its lower point, the lowest repeated edge first, as its first two
// places in the list.
void checkNoRepeatedEdge(const EdgeBuckets &buckets, const std::vector<std::pair<int, int>> &edges,
                         const LayerView &view) {
    for (std::size_t lower = 0; lower + 1 < buckets.starts.size(); ++lower) {
        std::optional<std::pair<std::size_t, std::size_t>> repeat;
        for (std::uint32_t k = buckets.starts[lower] + 1; k < buckets.starts[lower + 1] && !repeat; ++k) {
            if (buckets.byLower[k - 1].first == buckets.byLower[k].first) {
                repeat = {buckets.byLower[k - 1].second, buckets.byLower[k].second};
            }
        }
        if (repeat) {
            const auto text = [&](std::size_t i) {
                return std::to_string(view.fileIndex(edges[i].first, false)) + "-" +
                       std::to_string(view.fileIndex(edges[i].second, false));
            };
            throw InputError(
                Input::Edges,
                "edge " + text(repeat->first) + " is given twice" +
                    (text(repeat->first) == text(repeat->second) ? "" : " (as " + text(repeat->second) + ")"));
        }
    }
}

}  // namespace

// Edges by their file indices, as the host's point pairs.
std::vector<std::pair<int, int>> parseEdges(const std::string &list, std::uint64_t inputLimit,
                                            const meshio::MeshFile &file, const std::string &meshText,
                                            const meshio::PolygonArrays &hostPolygons, const LayerView &view) {
    constexpr Input input = Input::Edges;
    ListItems items(list, input, inputLimit);
    std::vector<std::pair<int, int>> edges;  // the host's
    // Held to the mesh's own size, whatever the list repeats: one edge more than the
    // polygons have sides is a repeat or no side, which the checks below tell; the items
    // after it are only read for what is wrong in each alone.
    const std::size_t most = sideCount(hostPolygons) + 1;
    edges.reserve(std::min(items.mostItems(), most));
    while (const std::optional<ListItem> listed = items.next()) {
        const std::string_view item = listed->text;
        const std::size_t dash = item.find('-');
        // No edge is that long, whatever zeros lead its indices.
        if (dash == std::string_view::npos || !listed->whole()) {
            throw InputError(input, text::quoted(item, listed->size, '"') + " is not an edge A-B");
        }
        const int a = parseIndex(trimmed(item.substr(0, dash)), input);
        const int b = parseIndex(trimmed(item.substr(dash + 1)), input);
        checkIndex(a, file.points().size(), input, "point", meshText);
        checkIndex(b, file.points().size(), input, "point", meshText);
        const int hostA = view.hostIndex(a, false);
        const int hostB = view.hostIndex(b, false);
        if (hostA < 0 || hostB < 0) {
            throw InputError(input, InputText(text::visible(item) + " is no side of any polygon in the layers of " +
                                              meshText + " that ") +
                                        Input::Layers + " chose");
        }
        if (edges.size() < most) {
            edges.emplace_back(hostA, hostB);
        }
    }
    const EdgeBuckets buckets(edges, view.hostCount(false));
    const std::vector<bool> isSide = polygonSides(buckets, hostPolygons);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!isSide[e]) {
            InputText side(itemOf(list, inputLimit, input, e) + " is no side of any polygon");
            side += view.whole ? " of " : " in the layers of ";
            side += meshText;
            if (!view.whole) {
                side = std::move(side) + " that " + Input::Layers + " chose";
            }
            throw InputError(input, std::move(side));
        }
    }
    checkNoRepeatedEdge(buckets, edges, view);
    return edges;
}

// The points of the selection sets named `name` in the chosen layers, as the host's.
std::vector<int> setPoints(const meshio::MeshFile &file, const std::string &name, const std::string &meshText,
                           const LayerView &view) {
    const auto &sets = file.selectionSets();
    std::vector<int> points;
    // Stored once, not moved each time the list grows: a set may hold every point.
    std::size_t held = 0;
    for (const meshio::SelectionSet &set : sets) {
        held += set.name == name ? set.points.size() : 0;
    }
    points.reserve(held);
    bool found = false;
    for (const meshio::SelectionSet &set : sets) {
        if (set.name != name) {
            continue;
        }
        found = true;
        for (const int point : set.points) {
            if (view.hostIndex(point, false) >= 0) {
                points.push_back(point);
            }
        }
    }
    if (!found) {
        // Each name once, in file order: a hashed table of the names shown so far.
        ShortList names;
        std::unordered_set<std::string_view> named;
        for (const meshio::SelectionSet &set : sets) {
            if (named.insert(set.name).second) {
                names.add(text::quoted(set.name));
            }
        }
        throw InputError(Input::SelectionSet, meshText + " has no selection set " + text::quoted(name) + " (" +
                                                  (names.empty() ? "it has none" : "its sets: " + names.text()) + ")");
    }
    if (points.empty() && !view.whole) {
        throw InputError(Input::SelectionSet, InputText("selection set " + text::quoted(name) +
                                                        " has no point in the layers of " + meshText + " that ") +
                                                  Input::Layers + " chose");
    }
    checkNoRepeats(points, file.points().size(), Input::SelectionSet,
                   "selection set " + text::quoted(name) + " holds point", " twice");
    for (int &point : points) {
        point = view.hostIndex(point, false);
    }
    return points;
}

}  // namespace quorbel::cli
