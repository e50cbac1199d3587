// quorbel-host run: one command on a mesh file, reported as a user of the host would
// see it, or as JSON.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>

#include "catalog/facts.h"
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

// Timed on a steady clock, so a change of the system time in the middle of a run can't make a
// reported duration negative or too long.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Reads the whole of `text` as one decimal number or throws. from_chars skips no spaces and stops
// at the first character that isn't a digit, so callers trim first and the end test catches
// leftovers: "12x" stops at the x, "-3" parses but is below 0, and a number too large for an int
// comes back as an error.
int parseIndex(std::string_view text, std::string_view option) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw UsageError(std::string(option) + ": \"" + std::string(text) + "\" is not an index from 0");
    }
    return value;
}

// The result is a view into the caller's text, so that text must outlive it. Text made of blanks
// alone comes back empty, which parseIndex then refuses.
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
    // A value given directly is returned untouched, so there commas alone separate items: "1 2" on
    // the command line is one bad item, while the same text in a file is two good ones. In a file
    // a range must be written without blanks, as "3 - 7" would become the items "3", "-" and "7".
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
    // `kept` is the length of the finished list at the front of the same buffer. "4, 7" followed
    // by a line end and "9" is six characters; the runs "4", "7" and "9" are moved down to give
    // "4,7,9", and `kept` ends at 5.
    std::size_t kept = 0;
    for (std::size_t at = 0; at < contents.size();) {
        std::size_t end = at;
        while (end < contents.size() && !separator(contents[end])) {
            ++end;
        }
        if (end > at) {
            // The comma goes in front of an item rather than after it, so the list has no trailing
            // comma, which forEachItem would hand on as an empty item. There is room for it:
            // before a second item at least one separator has been skipped, so `kept` is still
            // below `at`.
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
    // Cuts off what is left of the longer original text. A file with nothing but separators ends
    // as an empty list, which is one empty item to forEachItem and is refused by the index
    // parsers.
    contents.resize(kept);
    return contents;
}

// Hands each comma-separated item of `list`, without the spaces around it, to `take`,
// in order; an empty list is one empty item.
template <class Take>
void forEachItem(std::string_view list, Take &&take) {
    // With no comma left, find gives npos, substr takes the whole rest, and the loop ends after
    // that item. Two commas in a row or a trailing one hand over an empty item instead of being
    // skipped, so "1,,2" reaches the parser as three items and is refused there.
    while (true) {
        const std::size_t comma = list.find(',');
        take(trimmed(list.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return;
        }
        list.remove_prefix(comma + 1);
    }
}

// The k-th item of a list, for a message.
std::string itemOf(std::string_view list, std::size_t k) {
    // Walks the list again rather than having the parser keep the text of its items, as it is
    // needed just for an error message. It gives the right item when the caller's results match
    // the items one to one and in order; a `k` past the end gives an empty string.
    std::string found;
    std::size_t at = 0;
    forEachItem(list, [&](std::string_view item) {
        if (at++ == k) {
            found = item;
        }
    });
    return found;
}

// The count in the message is the size passed in, so the highest index accepted is one less; a
// mesh with none of the kind refuses every index.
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
    // One flag for each element keeps the check linear in the list, however long it is. The flags
    // are looked up without a range test, so callers must pass indices from 0 up to `size` - 1;
    // parseIndices runs checkIndex on typed numbers first.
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

// The layers a run works on, and how the host's mesh, made of their points and
// polygons alone, numbers them: the file numbers across every layer. With every layer
// the two numberings are one, and no map is kept.
class LayerView {
  public:
    std::vector<std::size_t> layers;  // into file.layers(), in file order
    // While this is true the four maps below stay empty and a host index equals the file index.
    // Code outside should convert through hostIndex and fileIndex, which test this flag, and not
    // assume that a map exists.
    bool whole = true;

    // `chosen` holds one flag for each of the file's layers. Say layer 0 has points 0 to 3, layer
    // 1 has points 4 to 7, and just layer 1 is chosen: hostPoint_ becomes -1, -1, -1, -1, 0, 1, 2,
    // 3 and filePoint_ becomes 4, 5, 6, 7, so file point 5 is host point 1. A file without layers
    // counts as whole.
    LayerView(const meshio::MeshFile &file, const std::vector<bool> &chosen) {
        const std::vector<meshio::Layer> &all = file.layers();
        whole = std::find(chosen.begin(), chosen.end(), false) == chosen.end();
        points_ = file.points().size();
        polygons_ = file.polygonArrays().size();
        if (!whole) {
            hostPoint_.assign(points_, -1);
            hostPolygon_.assign(polygons_, -1);
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!chosen[i]) {
                continue;
            }
            layers.push_back(i);
            if (whole) {
                continue;
            }
            // A layer's points are one unbroken run of file indices. The host number is the size
            // of filePoint_ before the push, so the assignment must come first; swapped, the two
            // maps would no longer be inverses. The polygons below follow the same pattern.
            for (int p = all[i].firstPoint; p < all[i].firstPoint + all[i].pointCount; ++p) {
                hostPoint_[static_cast<std::size_t>(p)] = static_cast<int>(filePoint_.size());
                filePoint_.push_back(p);
            }
            for (int p = all[i].firstPolygon; p < all[i].firstPolygon + all[i].polygonCount; ++p) {
                hostPolygon_[static_cast<std::size_t>(p)] = static_cast<int>(filePolygon_.size());
                filePolygon_.push_back(p);
            }
        }
    }

    // The host's index of a file index; -1 outside the chosen layers.
    int hostIndex(int index, bool polygon) const {
        // The index must be a valid file index, since the map is read without a range test.
        // Callers must also test for -1 before using the result as an index.
        return whole ? index : (polygon ? hostPolygon_ : hostPoint_)[static_cast<std::size_t>(index)];
    }
    // The file's index of a host index.
    int fileIndex(int index, bool polygon) const {
        // Takes real host indices alone: a marker such as standin::kNoElement has to be filtered
        // out first, as runCommand does with the moves.
        return whole ? index : (polygon ? filePolygon_ : filePoint_)[static_cast<std::size_t>(index)];
    }
    // How many the host has, and how many the file has.
    std::size_t hostCount(bool polygon) const {
        // In a partial view the host's count is the length of its host-to-file map, which holds
        // exactly one entry for each element kept.
        return whole ? fileCount(polygon) : (polygon ? filePolygon_ : filePoint_).size();
    }
    std::size_t fileCount(bool polygon) const { return polygon ? polygons_ : points_; }

  private:
    std::size_t points_ = 0;
    std::size_t polygons_ = 0;
    std::vector<int> hostPoint_;  // of each file point
    std::vector<int> filePoint_;  // of each host point
    std::vector<int> hostPolygon_;
    std::vector<int> filePolygon_;
};

// Turns the layer numbers a user gives into one flag per layer of the file. The order of the list
// has no effect, as LayerView walks the layers in file order, and a list that names every layer
// gives the same whole view as no list at all.
LayerView chooseLayers(const meshio::MeshFile &file, const std::optional<std::string> &list, const std::string &name) {
    const std::vector<meshio::Layer> &layers = file.layers();
    // Without a list every flag starts true and nothing below changes it; with a list they start
    // false and the items switch them on.
    std::vector<bool> chosen(layers.size(), !list);
    if (list) {
        std::vector<int> numbers;
        // Layers can share a number, so the numbers are gathered without repeats; otherwise the
        // error message would print the same one several times.
        for (const meshio::Layer &layer : layers) {
            if (std::find(numbers.begin(), numbers.end(), layer.number) == numbers.end()) {
                numbers.push_back(layer.number);
            }
        }
        std::vector<int> given;
        forEachItem(*list, [&](std::string_view item) {
            const int number = parseIndex(item, "--layer");
            if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
                throw UsageError("--layer: " + name + " has no layer " + std::to_string(number) +
                                 " (its layers: " + numberList(numbers) + ")");
            }
            // Compared as numbers and not as text, so "1,01" is a repeat too.
            if (std::find(given.begin(), given.end(), number) != given.end()) {
                throw UsageError("--layer: layer " + std::to_string(number) + " is given twice");
            }
            given.push_back(number);
            // Takes every layer with this number, not just the first. The "or" keeps the flags set
            // by earlier items.
            for (std::size_t i = 0; i < layers.size(); ++i) {
                chosen[i] = chosen[i] || layers[i].number == number;
            }
        });
    }
    return LayerView(file, chosen);
}

// The mesh the host serves: the file's own arrays with every layer, else the chosen
// layers' points and polygons, renumbered.
struct HostMesh {
    std::vector<meshio::Position> points;
    meshio::PolygonArrays polygons;

    // With a whole view both members stay empty and the file's arrays are used directly, which
    // avoids a copy of the mesh. That is why the mesh must be read through pointsOf and
    // polygonsOf: the members themselves would look like an empty mesh.
    HostMesh(const meshio::MeshFile &file, const LayerView &view) {
        if (view.whole) {
            return;
        }
        points.reserve(view.hostCount(false));
        for (std::size_t p = 0; p < view.hostCount(false); ++p) {
            points.push_back(file.points()[static_cast<std::size_t>(view.fileIndex(static_cast<int>(p), false))]);
        }
        const meshio::PolygonArrays &all = file.polygonArrays();
        // One buffer is reused for the corners of all polygons, so that a large mesh doesn't
        // allocate once per polygon.
        std::vector<int> corners;
        for (std::size_t h = 0; h < view.hostCount(true); ++h) {
            const auto p = static_cast<std::size_t>(view.fileIndex(static_cast<int>(h), true));
            corners.assign(all.pointsOf(p), all.pointsOf(p) + all.pointCount(p));
            // Corners are stored as file points and must be renumbered to match `points`. This
            // relies on the corners of a chosen polygon lying in chosen layers, as a point outside
            // them would come out as -1.
            for (int &corner : corners) {
                corner = view.hostIndex(corner, false);
            }
            // Polygons are added in host order, so that polygon h here is the one
            // view.fileIndex(h, true) names; the selection and the reports depend on that match.
            polygons.add(all.types[p], corners.data(), corners.size(), all.flags[p]);
        }
    }
    // Returns a reference into either the file or the HostMesh, so both must stay alive and in
    // place for as long as the result is used.
    static const std::vector<meshio::Position> &pointsOf(const HostMesh &mesh, const meshio::MeshFile &file,
                                                         const LayerView &view) {
        return view.whole ? file.points() : mesh.points;
    }
    static const meshio::PolygonArrays &polygonsOf(const HostMesh &mesh, const meshio::MeshFile &file,
                                                   const LayerView &view) {
        return view.whole ? file.polygonArrays() : mesh.polygons;
    }
};

// The number of the layer that holds a file point or polygon.
int layerOf(const meshio::MeshFile &file, int index, bool polygon) {
    // The ranges are half open, so a layer with no elements matches nothing. With 4 points from
    // index 4, a layer holds 4 to 7 and not 8. The result -1 means that no layer holds the index.
    for (const meshio::Layer &layer : file.layers()) {
        const int first = polygon ? layer.firstPolygon : layer.firstPoint;
        const int count = polygon ? layer.polygonCount : layer.pointCount;
        if (index >= first && index < first + count) {
            return layer.number;
        }
    }
    return -1;
}

// A list of file indices, ranges "A-B" and "all", as the host's indices.
std::vector<int> parseIndices(std::string_view list, const meshio::MeshFile &file, const LayerView &view,
                              std::string_view option, const char *kind) {
    // `kind` does two jobs: it is the word in the messages and it picks the numbering. Any text
    // other than exactly "polygon" is treated as points.
    const bool polygons = std::string_view(kind) == "polygon";
    // The file's count and not the host's, because the user types file indices. An index in a
    // layer left out therefore passes the range check and gets its own, clearer message further
    // down.
    const std::size_t size = view.fileCount(polygons);
    std::vector<int> indices;
    indices.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1);
    forEachItem(list, [&](std::string_view item) {
        // Expands to the chosen layers alone, so "all" can't fail the layer check below. The
        // host's elements are turned back into file indices because the list holds file indices
        // until its last step; this also lets "all,3" be found as a repeat of 3.
        if (item == "all") {
            for (std::size_t h = 0; h < view.hostCount(polygons); ++h) {
                indices.push_back(view.fileIndex(static_cast<int>(h), polygons));
            }
            return;
        }
        // The search starts at the second character, so that a leading minus isn't taken for the
        // dash of a range: "-3" goes to parseIndex whole and the message quotes it as typed.
        const std::size_t dash = item.find('-', 1);
        if (dash == std::string_view::npos) {
            const int index = parseIndex(item, option);
            checkIndex(index, size, option, kind);
            indices.push_back(index);
            return;
        }
        // A range runs either way, so that a selection's order can be reversed.
        const int from = parseIndex(trimmed(item.substr(0, dash)), option);
        const int to = parseIndex(trimmed(item.substr(dash + 1)), option);
        // Both ends are checked before the range is expanded, so a mistyped huge end is refused at
        // once instead of filling memory first.
        checkIndex(from, size, option, kind);
        checkIndex(to, size, option, kind);
        const int step = from <= to ? 1 : -1;
        // Both ends are included: "7-4" gives 7, 6, 5, 4 and "5-5" gives 5 once. The test comes
        // after the push and before the step, so `index` never moves past `to`.
        for (int index = from;; index += step) {
            indices.push_back(index);
            if (index == to) {
                break;
            }
        }
    });
    // Done while the list still holds file indices, so the message names the number the user
    // knows. It also finds overlaps between items: "2-5,4" is refused for 4.
    checkNoRepeats(indices, size, std::string(option), kind, " is given twice");
    for (int &index : indices) {
        // The switch to the host's numbers comes last. Up to here `index` is the file's number,
        // which both the message and layerOf need.
        const int hostIndex = view.hostIndex(index, polygons);
        if (hostIndex < 0) {
            throw UsageError(std::string(option) + ": " + kind + " " + std::to_string(index) + " is in layer " +
                             std::to_string(layerOf(file, index, polygons)) + ", which --layer leaves out");
        }
        index = hostIndex;
    }
    return indices;
}

// Whether the last point joins back to the first, which decides how many sides polygonSides
// counts. Every other type is treated as an open chain.
bool closed(std::uint32_t type) { return type == QB_POLYGON_FACE || type == QB_POLYGON_PATCH; }

// The selected edges sorted by their lower point (a counting sort): the edges at point
// p are byLower[starts[p]] up to byLower[starts[p + 1]], each its higher point and its
// place in the list, in list order. Each lookup sees the few edges at one point, so no
// set of every polygon side is built.
struct EdgeBuckets {
    std::vector<std::uint32_t> starts;
    std::vector<std::pair<int, std::uint32_t>> byLower;

    // For the edges 5-2, 2-3 and 4-3 among 6 points the lower points are 2, 2 and 3, so `starts`
    // becomes 0, 0, 0, 2, 3, 3, 3. Point 2 owns entries 0 and 1, which hold (5, 0) and (3, 1), and
    // point 3 owns entry 2, which holds (4, 2). Both points of an edge must be below `points`.
    EdgeBuckets(const std::vector<std::pair<int, int>> &edges, std::size_t points) : starts(points + 1, 0) {
        for (const auto &[a, b] : edges) {
            // Counted one slot higher than the point itself, so that after the running sum
            // starts[p] is the number of edges at points below p, which is where the entries of p
            // begin.
            ++starts[static_cast<std::size_t>(std::min(a, b)) + 1];
        }
        for (std::size_t i = 0; i < points; ++i) {
            starts[i + 1] += starts[i];
        }
        // A second copy serves as the write position of each point, as `starts` itself must stay
        // unchanged for the lookups. Filling in list order keeps equal edges in the order given,
        // which the search for repeats in parseEdges depends on.
        std::vector<std::uint32_t> filled(starts.begin(), starts.end() - 1);
        byLower.resize(edges.size());
        for (std::size_t e = 0; e < edges.size(); ++e) {
            const auto [a, b] = edges[e];
            byLower[filled[static_cast<std::size_t>(std::min(a, b))]++] = {std::max(a, b),
                                                                           static_cast<std::uint32_t>(e)};
        }
    }
};

// Which of the edges are a side of one of the polygons.
std::vector<bool> polygonSides(const EdgeBuckets &buckets, const meshio::PolygonArrays &polygons) {
    // Walks every polygon side once and marks the listed edges it matches, by their places in the
    // list. The buckets must have been built for the same point numbering as the polygons, since
    // corners index `starts` directly.
    std::vector<bool> sides(buckets.byLower.size(), false);
    for (std::size_t p = 0; p < polygons.size(); ++p) {
        const std::size_t n = polygons.pointCount(p);
        const int *corners = polygons.pointsOf(p);
        // A closed polygon with 4 points has 4 sides, the last one back to the first; an open one
        // has 3. A face with 2 points has one side and not the same side twice. With no points the
        // count is 0, so the remainder by `n` below is never taken with n equal to 0.
        const std::size_t count = closed(polygons.types[p]) && n > 2 ? n : n - (n > 0 ? 1 : 0);
        for (std::size_t i = 0; i < count; ++i) {
            const int a = corners[i];
            const int b = corners[(i + 1) % n];
            const auto lower = static_cast<std::size_t>(std::min(a, b));
            for (std::uint32_t k = buckets.starts[lower]; k < buckets.starts[lower + 1]; ++k) {
                // The search goes on after a match, because an edge listed twice has two entries
                // here. If the second stayed unmarked, parseEdges would report it as no side of a
                // polygon instead of as a repeat.
                if (buckets.byLower[k].first == std::max(a, b)) {
                    sides[buckets.byLower[k].second] = true;
                }
            }
        }
    }
    return sides;
}

// Edges by their file indices, as the host's point pairs.
std::vector<std::pair<int, int>> parseEdges(std::string_view list, const meshio::MeshFile &file,
                                            const meshio::PolygonArrays &hostPolygons, const LayerView &view) {
    constexpr std::string_view option = "--select-edges";
    std::vector<std::pair<int, int>> edges;  // the host's
    edges.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1);
    forEachItem(list, [&](std::string_view item) {
        // An item here is one edge, so "4-7" is the edge between points 4 and 7 and not a range,
        // and "all" has no meaning. "1-2-3" splits at the first dash and fails on "2-3"; "-3"
        // fails on its empty first half.
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            throw UsageError(std::string(option) + ": \"" + std::string(item) + "\" is not an edge A-B");
        }
        const int a = parseIndex(trimmed(item.substr(0, dash)), option);
        const int b = parseIndex(trimmed(item.substr(dash + 1)), option);
        // These checks must come before hostIndex, which reads its map without a range test.
        checkIndex(a, file.points().size(), option, "point");
        checkIndex(b, file.points().size(), option, "point");
        const int hostA = view.hostIndex(a, false);
        const int hostB = view.hostIndex(b, false);
        if (hostA < 0 || hostB < 0) {
            throw UsageError(std::string(option) + ": " + std::string(item) +
                             " is no side of any polygon in the layers --layer chose");
        }
        // Exactly one edge is added per item, so edge e comes from item e of the list; the error
        // below counts on that when it asks itemOf for the text. The two points keep the order
        // they were typed in.
        edges.emplace_back(hostA, hostB);
    });
    // Built once and used twice, for the side check and then for the search for repeats.
    const EdgeBuckets buckets(edges, view.hostCount(false));
    const std::vector<bool> sides = polygonSides(buckets, hostPolygons);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!sides[e]) {
            throw UsageError(std::string(option) + ": " + itemOf(list, e) + " is no side of any polygon" +
                             (view.whole ? "" : " in the layers --layer chose"));
        }
    }
    // An edge is its two points in either order; a repeat is found among the edges at
    // its lower point, the lowest repeated edge first, as its first two places in the list.
    for (std::size_t lower = 0; lower + 1 < buckets.starts.size(); ++lower) {
        const std::uint32_t begin = buckets.starts[lower];
        const std::uint32_t end = buckets.starts[lower + 1];
        // Empty until a repeat is found at this lower point; then it holds the places in the list
        // of the two equal edges.
        std::optional<std::pair<std::size_t, std::size_t>> repeat;
        int repeatedHigher = 0;
        for (std::uint32_t k = begin; k < end; ++k) {
            const int higher = buckets.byLower[k].first;
            // The inner loop is skipped once a repeat with a lower or equal higher point is known.
            // With the higher points 9, 5, 9, 5 in list order, the third entry finds the repeat of
            // 9 at places 0 and 2; the fourth is lower, so it is searched too and replaces it with
            // 5 at places 1 and 3.
            for (std::uint32_t j = begin; j < k && !(repeat && repeatedHigher <= higher); ++j) {
                if (buckets.byLower[j].first == higher) {
                    repeat = {buckets.byLower[j].second, buckets.byLower[k].second};
                    repeatedHigher = higher;
                }
            }
        }
        if (repeat) {
            // Goes back to file indices, so the message uses the user's numbers. "4-7" followed by
            // "7-4" is reported as edge 4-7 given twice (as 7-4); when both are written the same
            // way the part in brackets is left out.
            const auto text = [&](std::size_t i) {
                return std::to_string(view.fileIndex(edges[i].first, false)) + "-" +
                       std::to_string(view.fileIndex(edges[i].second, false));
            };
            throw UsageError(std::string(option) + ": edge " + text(repeat->first) + " is given twice" +
                             (text(repeat->first) == text(repeat->second) ? "" : " (as " + text(repeat->second) + ")"));
        }
    }
    return edges;
}

// The points of the selection sets named `name` in the chosen layers, as the host's.
std::vector<int> setPoints(const meshio::MeshFile &file, const std::string &name, const std::string &meshText,
                           const LayerView &view) {
    const auto &sets = file.selectionSets();
    std::vector<int> points;
    // Tells a name the file doesn't have from a set that exists but gives no points; the two get
    // different messages.
    bool found = false;
    for (const meshio::SelectionSet &set : sets) {
        if (set.name != name) {
            continue;
        }
        // The search doesn't stop at the first match: sets that share the name are joined into one
        // list.
        found = true;
        for (const int point : set.points) {
            // Points in layers left out are dropped quietly, unlike a typed index in parseIndices,
            // which is refused. The set was made without regard to --layer, so its name stays
            // usable with part of the file.
            if (view.hostIndex(point, false) >= 0) {
                points.push_back(point);
            }
        }
    }
    if (!found) {
        std::string names;
        for (const meshio::SelectionSet &set : sets) {
            const std::string quoted = "\"" + meshio::detail::visible(set.name) + "\"";
            // The quotes are part of the text searched for, so the set "a" isn't mistaken for one
            // already listed because "ab" is there.
            if (names.find(quoted) == std::string::npos) {
                names += (names.empty() ? "" : ", ") + quoted;
            }
        }
        throw UsageError("--select-set: " + meshText + " has no selection set \"" + name + "\" (" +
                         (names.empty() ? "it has none" : "its sets: " + names) + ")");
    }
    // With every layer chosen, a set that is truly empty passes and the command runs with nothing
    // selected. The refusal is for a selection that --layer may have emptied.
    if (points.empty() && !view.whole) {
        throw UsageError("--select-set: selection set \"" + name + "\" has no point in the layers --layer chose");
    }
    // Runs on file indices, before the translation below. As sets of one name were joined, a point
    // held by two of them counts as a repeat too.
    checkNoRepeats(points, file.points().size(), "--select-set", "selection set \"" + name + "\" holds point",
                   " twice");
    for (int &point : points) {
        point = view.hostIndex(point, false);
    }
    return points;
}

// An argument the command would not read, or would read as something else than was
// meant, is refused: it would be passed over without a word.
void checkArgument(const std::string &command, const std::string &argument, int mode) {
    if (argument.empty()) {
        return;
    }
    // A command this program has no facts on is treated as reading no argument, so giving it one
    // is refused.
    const CommandFacts *facts = findCommand(command);
    const bool reads = facts != nullptr && facts->readsArgument;
    if (!reads || mode != QB_MODE_POLYGONS) {
        throw UsageError("--arg: " + command + " reads no argument" + (reads ? " outside polygons mode" : "") +
                         " (GetLength reads one in polygons mode: the curve samples per span)");
    }
    // The parsed number is used for the check alone; the host gets the argument as text. "8"
    // passes, while "0", "8x" and " 8" are refused, as from_chars skips no blanks.
    int samples = 0;
    const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), samples);
    if (error != std::errc() || end != argument.data() + argument.size() || samples < 1) {
        throw UsageError("--arg: \"" + argument + "\" is not a whole number of samples per span from 1");
    }
}

// A choice stores the place of its item. A place outside the list is shown as the bare number, so
// an odd value still reaches the report instead of reading past the items.
std::string controlItem(const standin::ControlRecord &control) {
    const auto index = static_cast<std::size_t>(control.integer);
    return control.integer >= 0 && index < control.items.size() ? control.items[index]
                                                                : std::to_string(control.integer);
}

PanelReport panelReport(const standin::PanelRecord &panel, const std::optional<PanelInfo> &info) {
    // A panel with no recorded open result counts as not accepted, just like one closed with 0.
    PanelReport report{panel.title, panel.openResult.value_or(0) != 0, {}};
    for (std::size_t i = 0; i < panel.controls.size(); ++i) {
        const standin::ControlRecord &control = *panel.controls[i];
        // Controls are matched to the earlier discovery by place, not by label. Without that
        // information, as when no --panel was given, or past its end, the control's own label
        // serves as its name.
        const std::string name = info && i < info->controls.size() ? info->controls[i].name : control.label;
        PanelControlValue value{static_cast<int>(i), name, control.label, control.typeName, std::nullopt, std::nullopt};
        // Sets at most one of `number` and `item`; for other types both stay empty. Readers of the
        // report use whichever one is there.
        switch (control.typeCode) {
        case QB_CONTROL_FLOAT: value.number = control.number; break;
        // Angles are held in radians and reported in degrees: 1.5708 becomes about 90.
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
    // Follows a path to the file a write would reach, so that a link and its target compare as the
    // same file.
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
    // equivalent needs files that exist. It also catches what a comparison of names would miss,
    // such as two hard links to one file.
    if (fs::exists(fileA, error) && fs::exists(fileB, error)) {
        return fs::equivalent(fileA, fileB, error);
    }
    // For an output not created yet: both paths are made absolute, links in the part that exists
    // are followed, and the rest is tidied by name, so "a.svg" and "./a.svg" come out equal.
    return fs::weakly_canonical(fs::absolute(fileA, error), error) ==
           fs::weakly_canonical(fs::absolute(fileB, error), error);
}

// The mesh may be written in place; any other two files of a run must differ, or one
// would overwrite the other.
void checkDistinctFiles(const RunOptions &options) {
    // A "-" stands for a stream and not for a file of that name, so streams are compared here by
    // count and kept out of the sameFile checks below.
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

// Prepares the file without putting it in place; the commit at the end of runCommand does that. A
// failure is turned into a usage error that names the option.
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
    // On Windows a plain string would be read in the active code page; as a u8string the same
    // bytes are taken as UTF-8. Elsewhere the bytes of a path are used as they are.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

// Runs in a fixed order: checks that need no mesh, reading, selection, the command, the report,
// staging the files, and putting them in place. Anything the user can correct is thrown as
// UsageError, as early as it can be known.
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
        // Names the first two options given, even when there are more; dropping one brings up the
        // next conflict.
        if (given.size() > 1) {
            throw UsageError(given[0] + " and " + given[1] +
                             " conflict: a run selects points, polygons or edges, by one option");
        }
    }
    // Comes before the mesh is read and the command is run, so clashing file names cost no work.
    checkDistinctFiles(options);
    // The panel as it opens, to check the script against before the run.
    std::optional<PanelInfo> panelInfo;
    std::vector<standin::PanelAction> script;
    if (!options.panel.empty()) {
        // Done just when a script was given; otherwise `panelInfo` stays empty and panelReport
        // falls back to the labels.
        panelInfo = discoverPanel(module, options.command, false);
        script = resolvePanelScript(options.panel, options.command, panelInfo);
    }
    const std::string meshText = meshName(options.mesh);
    Clock::time_point start = Clock::now();
    meshio::MeshFile file = readMesh(options.mesh, options.format);
    // Standard output has no file name to tell a format from, so the mesh is then written in the
    // format it was read in and no conversion can arise.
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
            // Collected even when --convert is given, because the report passes the losses on to
            // the user.
            conversionLosses = file.conversionLosses(target);
            if (!options.convert) {
                std::string lost;
                for (const std::string &loss : conversionLosses) {
                    // The first loss brings the words that start the list and later ones a
                    // semicolon; with no losses `lost` stays empty and the sentence ends after "in
                    // the other format".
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
    // The clock restarts here, so the "command" time covers choosing layers and parsing the
    // selection as well as the run itself.
    start = Clock::now();

    const LayerView view = chooseLayers(file, options.layers, meshText);
    const HostMesh hostMesh(file, view);
    const std::vector<meshio::Position> &hostPoints = HostMesh::pointsOf(hostMesh, file, view);
    const meshio::PolygonArrays &hostPolygons = HostMesh::polygonsOf(hostMesh, file, view);
    Host host;
    // The report needs the moves, the messages and the edit's end, not every call.
    host.setRecordCalls(false);

    std::vector<int> selection;
    if (options.selectPoints) {
        selection = parseIndices(listText(*options.selectPoints, "--select"), file, view, "--select", "point");
    } else if (options.selectSet) {
        selection = setPoints(file, *options.selectSet, meshText, view);
    }
    std::vector<int> selectedPolygons;
    if (options.selectPolygons) {
        selectedPolygons = parseIndices(listText(*options.selectPolygons, "--select-polygons"), file, view,
                                        "--select-polygons", "polygon");
    }
    std::vector<std::pair<int, int>> edges;
    if (options.selectEdges) {
        // Needs the host's polygons, as an edge must be a side of a polygon in the chosen layers.
        edges = parseEdges(listText(*options.selectEdges, "--select-edges"), file, hostPolygons, view);
    }
    // The host serves these arrays in place; nothing is copied into a mesh of its own.
    host.serve({hostPoints, hostPolygons.points, hostPolygons.starts, hostPolygons.types, hostPolygons.flags, selection,
                selectedPolygons, edges});

    int mode = QB_MODE_POINTS;
    if (options.selectEdges) {
        mode = QB_MODE_EDGES;
    } else if (options.selectPolygons) {
        mode = QB_MODE_POLYGONS;
    }
    // An explicit --mode wins over the mode implied by the selection. checkArgument must come
    // after this line, since it judges the argument by the final mode.
    mode = options.mode.value_or(mode);
    checkArgument(options.command, options.argument, mode);
    host.setSelectionMode(mode);
    host.setBuild(options.build);
    host.setArgument(options.argument);
    host.setPanelScript(script);

    // Read before and after the run, because the clipboard can already hold text that has nothing
    // to do with this command.
    const std::optional<std::string> clipboardBefore = standin::clipboardText();
    RunReport report;
    report.command = options.command;
    for (const std::size_t layer : view.layers) {
        report.layers.push_back(file.layers()[layer].number);
    }
    try {
        report.result = host.run(module, options.command);
    } catch (const std::invalid_argument &error) {
        // An invalid_argument thrown by the run is taken as a complaint about the panel script and
        // reported under --panel.
        throw UsageError(std::string("--panel: ") + error.what());
    }

    const std::vector<int> codes = host.doneCodes();
    // The last code decides when the command ended more than one edit. No code at all means that
    // no edit was ended, which is reported as "none" and not as "discarded".
    report.edit = codes.empty() ? "none" : codes.back() == QB_DONE_KEEP ? "kept" : "discarded";
    report.messages = host.messages();
    const std::optional<std::string> clipboardAfter = standin::clipboardText();
    // A command that copies the same text the clipboard already held changes nothing that can be
    // compared. The "Copied" message is the second sign, so that such a run still reports its
    // value.
    const bool copied = std::any_of(report.messages.begin(), report.messages.end(),
                                    [](const auto &m) { return m.second == std::optional<std::string>("Copied"); });
    if (clipboardAfter != clipboardBefore || copied) {
        report.clipboard = clipboardAfter;
    }
    std::vector<PictureMove> hostMoves;
    {
        // Taken from the host, and let go before the write.
        const std::vector<standin::Move> moves = host.takeMoves();
        report.moves.reserve(moves.size());
        for (const standin::Move &move : moves) {
            // An entry without a point has no index in the file, and fileIndex would read outside
            // its map.
            if (move.point != standin::kNoElement) {
                const int point = view.fileIndex(move.point, false);
                // The report uses file indices. `from` is the position in the file, which isn't
                // changed until the output step, so a point moved twice has the same start in both
                // entries.
                report.moves.push_back({point, file.points()[static_cast<std::size_t>(point)], move.position});
                if (options.svg) {
                    // The picture is drawn from the host's arrays, so its moves keep the host's
                    // indices, unlike those in the report.
                    hostMoves.push_back({move.point, move.position});
                }
            }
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
        // A cancelled panel with a kept edit still gets here and counts as done. A copied value
        // whose command didn't return QB_RESULT_OK is "refused".
        report.outcome = report.edit == "kept" || measured ? "done" : "refused";
    }
    timings.command = secondsSince(start);
    start = Clock::now();

    // Every file is staged before any is put in place, so that a run that fails on one
    // writes none.
    std::vector<meshio::StagedFile> staged;
    if (options.svg) {
        // The picture must be rendered before the setPosition calls further down: with every layer
        // chosen, hostPoints is the file's own array, and the picture needs the places the moves
        // start from. hostMoves is handed over and not used again; the mesh output works from
        // report.moves.
        Picture picture{options.command,  hostPoints,           hostPolygons.records(), selection,   edges,
                        selectedPolygons, std::move(hostMoves), std::nullopt,           std::nullopt};
        const CommandFacts *facts = findCommand(options.command);  // none for another module's command
        const std::optional<CommandId> id = facts != nullptr ? std::optional(facts->id) : std::nullopt;
        PictureRun run{id, mode, options.argument, {}, {}, report.clipboard, report.edit == "kept"};
        // pointsMoved reads both the moves and the edit's end, so those parts of the report must
        // be filled in by now.
        run.pointsMoved = pointsMoved(report);
        // The settings of a panel that was left without accepting it had no part in the result, so
        // they aren't listed in the picture.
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
        std::string svg = renderSvg(picture, options.view);
        if (isStandardStream(*options.svg)) {
            // The picture and the mesh share this one field; checkDistinctFiles has already
            // refused a run that sends both to standard output.
            report.standardOutput = std::move(svg);
        } else {
            staged.push_back(stage(*options.svg, svg, "--svg"));
        }
    }
    if (options.output) {
        // When the edit wasn't kept the mesh is still written, with its positions as read, so the
        // option also serves to convert a file.
        if (report.edit == "kept") {
            // In order, so that a point moved twice ends where the host left it; the host
            // refuses a move to a place that is not finite.
            for (const RunMove &move : report.moves) {
                if (std::isfinite(move.to[0]) && std::isfinite(move.to[1]) && std::isfinite(move.to[2])) {
                    file.setPosition(move.point, move.to);
                }
            }
        }
        const meshio::Format format = meshToStandardOutput ? file.format() : meshio::formatOf(*options.output);
        const std::string name = meshToStandardOutput ? "standard output" : options.output->string();
        try {
            // Asked before anything of the mesh is staged, so that a mesh the format can't hold is
            // refused with a message rather than partway through writing.
            file.checkWritable(format, name);
            if (meshToStandardOutput) {
                report.standardOutput = file.contents(format, name);
            }
        } catch (const meshio::MeshFileError &error) {
            throw UsageError(error.what());
        }
        if (!meshToStandardOutput) {
            // Written straight from the file's buffer and its moved points.
            try {
                staged.emplace_back(*options.output, [&](meshio::ByteSink &sink) { file.writeTo(sink, format, name); });
            } catch (const meshio::OutputFileError &error) {
                throw UsageError(std::string("--output: ") + error.what());
            }
        }
    }
    // All output has been produced by now, so a failed commit is the one step of the writing that
    // can still stop the run. Files go in place in the order staged, the picture before the mesh.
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

// A missing service outranks the outcome, so a script can tell a host that lacks something from a
// command that found nothing to do. Cancelled and refused runs share one status.
int exitStatus(const RunReport &report) {
    if (report.result == QB_RESULT_MISSING_SERVICE) {
        return kExitMissingService;
    }
    return report.outcome == "done" ? kExitDone : kExitNothingDone;
}

// Counts points and not moves: a kept edit that moved 7, 3 and 7 again gives "2 points moved". An
// edit that wasn't kept counts as 0, whatever moves were recorded.
std::string pointsMoved(const RunReport &report) {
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
    // unique removes equal neighbours alone, so it depends on the sort above.
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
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
    // The count beside this is 0 for a discarded edit, so the note explains why a command that did
    // move points reports none.
    if (report.edit == "discarded") {
        text << " (edit discarded)";
    }
    text << '\n';
    return text.str();
}

std::string describeTimings(const RunTimings &timings) {
    std::string line = "timings:";
    const auto part = [&line](const char *name, double seconds, const char *after) {
        // to_chars writes with a dot whatever the locale, and adds no terminating zero, so the
        // text is appended up to `end`. A whole line reads "timings: read 0.012 s, command 1.500
        // s, write 0.003 s".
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

// Brackets and most commas are written by hand through raw, so a field added here must bring its
// own comma and leave every bracket closed. Keys without a value are still written, which gives
// readers the same set of keys for every run.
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
    // Lists every recorded move in order, with file indices, even when the edit was discarded or a
    // point moved twice. The list can therefore be longer than the count from pointsMoved.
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
            // One "value" key serves all types: a number for floats and angles (in degrees), the
            // item's text for a choice, and the empty optional for the rest, as set in
            // panelReport.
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
