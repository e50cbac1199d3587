// quorbel-host info: what a mesh file holds, as the other verbs number it.
#include "cli/mesh_info.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>

#include "cli/json.h"
#include "cli/selection.h"
#include "interface/host_api.h"
#include "meshio/formats.h"
#include "text/visible.h"

namespace quorbel::cli {

namespace {

// Turns a parsed mesh into a report, either indented text or a JSON document. describeMesh works
// out the bounding box once and hands it to meshText or meshJson, which both go through the
// layers, then the selection sets, then the bounds. Both take their polygon counts from
// typeCounts, whose slots follow the order of kPolygonTypes, so a row added to that table reaches
// the text's words and the JSON's keys together. The mesh is only read, and nothing is kept
// between calls.
struct PolygonType {
    std::uint32_t code;
    const char *key;     // the JSON's key
    const char *one;     // the text's for one, in the words of the guide and the messages
    const char *plural;  // the text's for any other count
};
// A bone is a skelegon to a modeller; the JSON keeps the key it has always had.
constexpr std::array<PolygonType, 4> kPolygonTypes = {{{QB_POLYGON_FACE, "face", "face", "faces"},
                                                       {QB_POLYGON_CURVE, "curve", "curve", "curves"},
                                                       {QB_POLYGON_PATCH, "patch", "patch", "patches"},
                                                       {QB_POLYGON_BONE, "bone", "skelegon", "skelegons"}}};

// Slot k counts the polygons of kPolygonTypes[k]. A type that is not in the table raises no slot,
// so the sum can be less than layer.polygonCount.
std::array<int, kPolygonTypes.size()> typeCounts(const meshio::MeshFile &file, const meshio::Layer &layer) {
    std::array<int, kPolygonTypes.size()> counts{};
    // A layer's polygons are one unbroken run in the file-wide arrays: firstPolygon 10 with
    // polygonCount 3 reads indices 10, 11 and 12. The run must lie within the types array.
    for (int i = layer.firstPolygon; i < layer.firstPolygon + layer.polygonCount; ++i) {
        const std::uint32_t type = file.polygonArrays().types[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < kPolygonTypes.size(); ++k) {
            counts[k] += kPolygonTypes[k].code == type ? 1 : 0;
        }
    }
    return counts;
}

// Both ends are inclusive: first 8 with count 4 gives "8-11", and count 1 gives "8". An empty run
// is caught first, since its last number would come before its first.
std::string range(int first, int count) {
    if (count == 0) {
        return "none";
    }
    return count == 1 ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// Only a count of exactly 1 takes the singular, so zero reads "0 points".
std::string counted(int count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
// For words whose plural just adds an s. The temporary string lives until the whole expression
// ends, so its c_str() stays valid for the call.
std::string counted(int count, const char *one) { return counted(count, one, (std::string(one) + "s").c_str()); }

// The layer a set belongs to: the one holding its first point.
int setLayer(const meshio::MeshFile &file, const meshio::SelectionSet &set) {
    // An empty set has no first point to look up, so it gives -1, which the text and the JSON both
    // treat as no layer.
    return set.points.empty() ? -1 : layerOf(file, set.points.front(), false);
}

struct Box {
    meshio::Position min{};
    meshio::Position max{};
};

// No points gives no box at all, so that an empty mesh cannot be taken for one with a single point
// at the origin.
std::optional<Box> boundsOf(const std::vector<meshio::Position> &points) {
    if (points.empty()) {
        return std::nullopt;
    }
    // Starting from the first point, not from zeros, keeps the origin out: x values 2 and 5 give 2
    // to 5, not 0 to 5.
    Box box{points.front(), points.front()};
    for (const meshio::Position &point : points) {
        for (std::size_t k = 0; k < 3; ++k) {
            box.min[k] = std::min(box.min[k], point[k]);
            box.max[k] = std::max(box.max[k], point[k]);
        }
    }
    return box;
}

// The shortest text that reads back to the same double, or, for a file of 32-bit values
// (LWO2), to the same float: -0.8, not the double's -0.800000011920929.
std::string number(double value, bool single) {
    char text[32];
    const auto [end, error] = single ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                                     : std::to_chars(text, text + sizeof text, value);
    static_cast<void>(error);  // a double fits 32 characters
    // to_chars writes no terminating null, so the text's length has to come from end.
    return std::string(text, end);
}

bool singlePrecision(const meshio::MeshFile &file) { return file.format() == meshio::Format::Lwo2; }

// The JSON's counterpart to the float branch of number(): the writer is given floats instead of
// doubles for an LWO2 file.
std::array<float, 3> single(const meshio::Position &position) {
    return {static_cast<float>(position[0]), static_cast<float>(position[1]), static_cast<float>(position[2])};
}

// Builds a line such as "  layer 1: points 0-7 (8 points), polygons 0-5 (4 faces, 2 skelegons)".
// An empty unnamed layer 2 gives "  layer 2: points none (0 points), polygons none (no polygons)".
std::string layerLine(const meshio::MeshFile &file, const meshio::Layer &layer) {
    std::ostringstream text;
    text << "  layer " << layer.number;
    if (!layer.name.empty()) {
        text << " " << text::quoted(layer.name);
    }
    text << ": points " << range(layer.firstPoint, layer.pointCount) << " (" << counted(layer.pointCount, "point")
         << "), polygons " << range(layer.firstPolygon, layer.polygonCount) << " (";
    const auto counts = typeCounts(file, layer);
    std::string types;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        // Types with no polygons are left out here, while layerJson writes them as zero.
        if (counts[k] != 0) {
            types += (types.empty() ? "" : ", ") + counted(counts[k], kPolygonTypes[k].one, kPolygonTypes[k].plural);
        }
    }
    text << (types.empty() ? "no polygons" : types) << ")\n";
    return text.str();
}

std::string meshText(const meshio::MeshFile &file, const std::string &name, const std::optional<Box> &box) {
    std::ostringstream text;
    // Any format but Obj is called LWO2, and meshJson makes the same two-way choice; a further
    // format would need a branch in both.
    text << name << ": " << (file.format() == meshio::Format::Obj ? "OBJ" : "LWO2") << ", "
         << counted(static_cast<int>(file.points().size()), "point") << ", "
         << counted(static_cast<int>(file.polygonArrays().size()), "polygon") << ", "
         << counted(static_cast<int>(file.layers().size()), "layer") << '\n';
    for (const meshio::Layer &layer : file.layers()) {
        text << layerLine(file, layer);
    }
    for (const meshio::SelectionSet &set : file.selectionSets()) {
        text << "  selection set " << text::quoted(set.name) << ": "
             << counted(static_cast<int>(set.points.size()), "point");
        if (const int layer = setLayer(file, set); layer >= 0) {
            text << ", in layer " << layer;
        }
        text << '\n';
    }
    // A mesh without points gets no bounding box line, where the JSON writes a null.
    if (box) {
        const char *const axes[] = {"x", "y", "z"};
        text << "  bounding box:";
        for (std::size_t k = 0; k < 3; ++k) {
            text << (k == 0 ? " " : ", ") << axes[k] << " " << number(box->min[k], singlePrecision(file)) << " to "
                 << number(box->max[k], singlePrecision(file));
        }
        text << '\n';
    }
    return text.str();
}

// Adds one object to the open layers array. The nested types object is declared after entry, so it
// is destroyed before the object that holds it.
void layerJson(JsonWriter::Array &layers, const meshio::MeshFile &file, const meshio::Layer &layer) {
    JsonWriter::Object entry = layers.object();
    entry.field("number", layer.number).field("name", layer.name);
    entry.field("firstPoint", layer.firstPoint).field("pointCount", layer.pointCount);
    entry.field("firstPolygon", layer.firstPolygon).field("polygonCount", layer.polygonCount);
    JsonWriter::Object types = entry.object("polygonTypes");
    const auto counts = typeCounts(file, layer);
    for (std::size_t k = 0; k < counts.size(); ++k) {
        // Each key is written even when its count is zero, so a reader of the JSON need not test
        // for a missing one.
        types.field(kPolygonTypes[k].key, counts[k]);
    }
}

std::string meshJson(const meshio::MeshFile &file, const std::string &name, const std::optional<Box> &box) {
    JsonWriter json;
    {
        // The writers nest as the JSON does, and the braces end each one's life in turn: layers is
        // gone before sets is opened, and out before document() is called.
        JsonWriter::Object out = json.object();
        out.field("schema", kJsonSchema).field("file", name);
        out.field("format", file.format() == meshio::Format::Obj ? "obj" : "lwo");
        out.field("points", file.points().size()).field("polygons", file.polygonArrays().size());
        {
            JsonWriter::Array layers = out.array("layers");
            for (const meshio::Layer &layer : file.layers()) {
                layerJson(layers, file, layer);
            }
        }
        {
            JsonWriter::Array sets = out.array("selectionSets");
            for (const meshio::SelectionSet &set : file.selectionSets()) {
                const int layer = setLayer(file, set);
                sets.object()
                    .field("name", set.name)
                    .field("points", set.points.size())
                    .field("layer", layer >= 0 ? std::optional(layer) : std::nullopt);
            }
        }
        if (box && singlePrecision(file)) {
            out.object("boundingBox").field("min", single(box->min)).field("max", single(box->max));
        } else if (box) {
            out.object("boundingBox").field("min", box->min).field("max", box->max);
        } else {
            out.field("boundingBox", nullptr);
        }
    }
    return json.document();
}

}  // namespace

std::string describeMesh(const meshio::MeshFile &file, const std::string &name, bool json) {
    // The bounds take in each point of the file, across layers and whether or not a polygon uses
    // it.
    const std::optional<Box> box = boundsOf(file.points());
    return json ? meshJson(file, name, box) : meshText(file, name, box);
}

}  // namespace quorbel::cli
