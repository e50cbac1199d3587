// quorbel-host info: what a mesh file holds, as the other verbs number it.
#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>

#include "cli/json.h"
#include "cli/selection.h"
#include "cli/tool.h"
#include "meshio/formats.h"

namespace quorbel::cli {

namespace {

// The position of each pair is the link between a type and its name: typeCounts gives its counts
// in this order, and both outputs look the word up by the same index. The order here is therefore
// the order in which types are told, and each word is also a key in the JSON.
constexpr std::array<std::pair<std::uint32_t, const char *>, 4> kPolygonTypes = {
    {{QB_POLYGON_FACE, "face"}, {QB_POLYGON_CURVE, "curve"}, {QB_POLYGON_PATCH, "patch"}, {QB_POLYGON_BONE, "bone"}}};

// Tallies one layer's polygons by type, giving one count for each row of kPolygonTypes. A layer's
// polygons are one unbroken run of the file's indices, so firstPolygon 10 with polygonCount 3
// reads the types at 10, 11 and 12.
std::array<int, kPolygonTypes.size()> typeCounts(const meshio::MeshFile &file, const meshio::Layer &layer) {
    std::array<int, kPolygonTypes.size()> counts{};
    for (int i = layer.firstPolygon; i < layer.firstPolygon + layer.polygonCount; ++i) {
        const std::uint32_t type = file.polygonArrays().types[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < kPolygonTypes.size(); ++k) {
            // A type that the table lacks adds to no count, so the counts may sum to less than the
            // layer's polygonCount.
            counts[k] += kPolygonTypes[k].first == type ? 1 : 0;
        }
    }
    return counts;
}

// The numbers a run covers, both ends included: first 8 and count 4 give "8-11", and count 1 gives
// "8" alone.
std::string range(int first, int count) {
    // An empty run has no last number; the sum below would give "8-7" for first 8.
    if (count == 0) {
        return "none";
    }
    return count == 1 ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

std::string counted(int count, const char *one) { return std::to_string(count) + " " + one + (count == 1 ? "" : "s"); }

// The layer a set belongs to: the one holding its first point.
int setLayer(const meshio::MeshFile &file, const meshio::SelectionSet &set) {
    return set.points.empty() ? -1 : layerOf(file, set.points.front(), false);
}

// An axis-aligned box held as its lowest and highest corner, indexed by axis: 0 is x, 1 is y, 2 is
// z.
struct Box {
    meshio::Position min{};
    meshio::Position max{};
};

// Widens the box point by point, each axis on its own, so a corner need not be a point of the
// mesh. Without points there is no box, which the callers must tell apart from a box at the
// origin.
std::optional<Box> boundsOf(const std::vector<meshio::Position> &points) {
    if (points.empty()) {
        return std::nullopt;
    }
    // Starts from a real point, not from Box's zeros: points with x from 2 to 5 would otherwise be
    // given a box from 0 to 5.
    Box box{points.front(), points.front()};
    for (const meshio::Position &point : points) {
        for (std::size_t k = 0; k < 3; ++k) {
            box.min[k] = std::min(box.min[k], point[k]);
            box.max[k] = std::max(box.max[k], point[k]);
        }
    }
    return box;
}

// The shortest text that reads back to the same double.
std::string number(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    static_cast<void>(error);  // a double fits 32 characters
    return std::string(text, end);
}

}  // namespace

// Gives the whole report as text ending in a line end, and prints nothing itself. The plain form
// leaves out what the mesh lacks, such as a layer's name or the bounding box, while the JSON form
// keeps the key and writes an empty string or null, so that a reader finds the same fields for
// every mesh.
std::string describeMesh(const meshio::MeshFile &file, const std::string &name, bool json) {
    const bool obj = file.format() == meshio::Format::Obj;
    // Taken over the points of the whole file, not layer by layer.
    const std::optional<Box> box = boundsOf(file.points());
    if (!json) {
        std::ostringstream text;
        text << name << ": " << (obj ? "OBJ" : "LWO2") << ", "
             << counted(static_cast<int>(file.points().size()), "point") << ", "
             << counted(static_cast<int>(file.polygonArrays().size()), "polygon") << ", "
             << counted(static_cast<int>(file.layers().size()), "layer") << '\n';
        for (const meshio::Layer &layer : file.layers()) {
            text << "  layer " << layer.number;
            if (!layer.name.empty()) {
                // The name comes from the mesh file, so it passes through visible() before it is
                // shown; the JSON form hands the writer the name unchanged.
                text << " \"" << meshio::detail::visible(layer.name) << "\"";
            }
            text << ": points " << range(layer.firstPoint, layer.pointCount) << " ("
                 << counted(layer.pointCount, "point") << "), polygons "
                 << range(layer.firstPolygon, layer.polygonCount) << " (";
            const auto counts = typeCounts(file, layer);
            std::string types;
            for (std::size_t k = 0; k < counts.size(); ++k) {
                // Types the layer has none of are passed over, so 12 faces and 1 curve read "12
                // faces, 1 curve".
                if (counts[k] != 0) {
                    types += (types.empty() ? "" : ", ") + counted(counts[k], kPolygonTypes[k].second);
                }
            }
            text << (types.empty() ? "no polygons" : types) << ")\n";
        }
        for (const meshio::SelectionSet &set : file.selectionSets()) {
            text << "  selection set \"" << meshio::detail::visible(set.name)
                 << "\": " << counted(static_cast<int>(set.points.size()), "point");
            // An empty set has no first point to place it by, and setLayer gives -1; 0 and above
            // are told as a layer.
            if (const int layer = setLayer(file, set); layer >= 0) {
                text << ", in layer " << layer;
            }
            text << '\n';
        }
        if (box) {
            const char *const axes[] = {"x", "y", "z"};
            text << "  bounding box:";
            for (std::size_t k = 0; k < 3; ++k) {
                text << (k == 0 ? " " : ", ") << axes[k] << " " << number(box->min[k]) << " to " << number(box->max[k]);
            }
            text << '\n';
        }
        return text.str();
    }
    JsonWriter out;
    out.raw("{").key("schema").integer(kJsonSchema);
    out.raw(",").key("file").string(name);
    out.raw(",").key("format").string(obj ? "obj" : "lwo");
    out.raw(",").key("points").integer(static_cast<long long>(file.points().size()));
    out.raw(",").key("polygons").integer(static_cast<long long>(file.polygonArrays().size()));
    out.raw(",").key("layers").raw("[");
    for (std::size_t i = 0; i < file.layers().size(); ++i) {
        const meshio::Layer &layer = file.layers()[i];
        out.comma(i == 0).raw("{").key("number").integer(layer.number);
        out.raw(",").key("name").string(layer.name);
        out.raw(",").key("firstPoint").integer(layer.firstPoint);
        out.raw(",").key("pointCount").integer(layer.pointCount);
        out.raw(",").key("firstPolygon").integer(layer.firstPolygon);
        out.raw(",").key("polygonCount").integer(layer.polygonCount);
        out.raw(",").key("polygonTypes").raw("{");
        const auto counts = typeCounts(file, layer);
        for (std::size_t k = 0; k < counts.size(); ++k) {
            // Zero counts are written too, unlike in the plain form, so each layer has the same
            // keys.
            out.comma(k == 0).key(kPolygonTypes[k].second).integer(counts[k]);
        }
        // Closes polygonTypes first, then the layer's own object.
        out.raw("}}");
    }
    out.raw("],").key("selectionSets").raw("[");
    for (std::size_t i = 0; i < file.selectionSets().size(); ++i) {
        const meshio::SelectionSet &set = file.selectionSets()[i];
        out.comma(i == 0).raw("{").key("name").string(set.name);
        out.raw(",").key("points").integer(static_cast<long long>(set.points.size()));
        out.raw(",").key("layer");
        if (const int layer = setLayer(file, set); layer >= 0) {
            out.integer(layer);
        } else {
            out.raw("null");
        }
        out.raw("}");
    }
    out.raw("],").key("boundingBox");
    if (box) {
        out.raw("{").key("min").raw("[").number(box->min[0]).raw(",").number(box->min[1]).raw(",").number(box->min[2]);
        out.raw("],").key("max").raw("[").number(box->max[0]).raw(",").number(box->max[1]).raw(",");
        out.number(box->max[2]).raw("]}");
    } else {
        out.raw("null");
    }
    out.raw("}\n");
    return out.text();
}

}  // namespace quorbel::cli
