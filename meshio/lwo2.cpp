// LWO2 object files (an IFF FORM): every layer's points, polygons and selection sets, patched in place.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "interface/host_api.h"
#include "memory/large_pages.h"
#include "meshio/formats.h"
#include "meshio/lwo2_chunks.h"

namespace quorbel::meshio::detail {

namespace {

using lwo2::putChunk;
using lwo2::putF4;
using lwo2::putU2;
using lwo2::putVx;

constexpr std::uint32_t kMaxIndex = 0xFFFFFF;          // a VX holds 24 bits
constexpr std::uint32_t kMaxPolygonPoints = 0x3FF;     // the low 10 bits of a polygon's count
constexpr std::uint32_t kCurveStartControlBit = 0x01;  // of the 6 flag bits above them
constexpr std::uint32_t kCurveEndControlBit = 0x02;

std::uint32_t fourCc(std::string_view id) {
    std::uint32_t value = 0;
    for (char c : id) {
        value = value << 8 | static_cast<unsigned char>(c);
    }
    return value;
}

// An IFF chunk ID is four printable ASCII characters; anything else is not where a chunk starts.
bool isChunkId(std::string_view id) {
    return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

class Reader {
  public:
    Reader(std::string_view bytes, const std::string &name) : bytes_(bytes), name_(name) {}

    [[noreturn]] void fail(std::size_t offset, const std::string &what) const {
        throw MeshFileError(name_ + ": byte " + std::to_string(offset) + ": " + what);
    }

    std::string_view id(std::size_t at) const { return bytes_.substr(at, 4); }
    std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
    std::uint32_t u2(std::size_t at) const { return byte(at) << 8 | byte(at + 1); }
    std::uint32_t u4(std::size_t at) const { return u2(at) << 16 | u2(at + 2); }
    double f4(std::size_t at) const {
        const std::uint32_t bits = u4(at);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return static_cast<double>(value);
    }

    // A VX at `at`, which must end by `stop`; moves `at` past it.
    std::uint32_t vx(std::size_t &at, std::size_t stop, const char *what) const {
        const std::size_t size = at < stop && byte(at) == 0xFF ? 4 : 2;
        if (stop - at < size) {
            fail(at, std::string(what) + " runs past the end of its chunk");
        }
        const std::uint32_t value = size == 4 ? u4(at) & kMaxIndex : u2(at);
        at += size;
        return value;
    }

    // A point index at `at` that must name one of the layer's `count` points, which
    // start at `first` in the numbering across layers.
    int point(std::size_t &at, std::size_t stop, const Layer &layer, const char *what) const {
        const std::size_t where = at;
        const std::uint32_t index = vx(at, stop, what);
        if (index >= static_cast<std::uint32_t>(layer.pointCount)) {
            fail(where, std::string(what) + " " + std::to_string(index) + " is out of range (" +
                            std::to_string(layer.pointCount) + " points)");
        }
        return layer.firstPoint + static_cast<int>(index);
    }

    std::string_view bytes() const { return bytes_; }

  private:
    std::string_view bytes_;
    const std::string &name_;
};

const char *const kAxes[] = {"x", "y", "z"};

template <class T>
void reserveMore(std::vector<T> &list, std::size_t more) {
    // Geometric growth still, for a file of many small PNTS or POLS chunks.
    if (list.size() + more > list.capacity()) {
        memory::reserveLarge(list, std::max(list.size() + more, 2 * list.capacity()));
    }
}

void readPoints(const Reader &reader, std::size_t chunk, std::size_t data, std::size_t size, Lwo2Contents &contents) {
    if (size % 12 != 0) {
        reader.fail(chunk, "PNTS chunk of " + std::to_string(size) + " bytes is not a whole number of points");
    }
    if (size / 12 > static_cast<std::size_t>(std::numeric_limits<int>::max()) - contents.points.size()) {
        reader.fail(chunk, "more points than can be numbered");
    }
    contents.pointsOffsets.back() = data;
    contents.layers.back().pointCount = static_cast<int>(size / 12);
    const std::size_t first = contents.points.size();
    reserveMore(contents.points, size / 12);
    contents.points.resize(first + size / 12);
    Position *point = contents.points.data() + first;
    for (std::size_t at = data; at < data + size; at += 12, ++point) {
        for (std::size_t k = 0; k < 3; ++k) {
            (*point)[k] = reader.f4(at + 4 * k);
            // A NaN or infinity has no place to move from, and the OBJ reader refuses them too.
            if (!std::isfinite((*point)[k])) {
                reader.fail(at + 4 * k, "point " + std::to_string(point - contents.points.data()) +
                                            " has a coordinate that is not a finite number (" + kAxes[k] + " is " +
                                            (std::isnan((*point)[k]) ? "NaN" : "infinite") + ")");
            }
        }
    }
}

// How many polygons the POLS data from `at` to `stop` holds, and their point indices,
// counted by their headers and index sizes alone, so that reading stores each once
// instead of moving it every time the list grows. A damaged chunk is counted as far as
// it goes; reading reports it.
struct PolygonCount {
    std::size_t polygons = 0;
    std::size_t points = 0;
};

PolygonCount countPolygons(const Reader &reader, std::size_t at, std::size_t stop) {
    PolygonCount counted;
    while (stop - at >= 2) {
        const std::uint32_t count = reader.u2(at) & kMaxPolygonPoints;
        at += 2;
        for (std::uint32_t i = 0; i < count && at < stop; ++i) {
            at += reader.byte(at) == 0xFF ? std::size_t{4} : std::size_t{2};
        }
        if (at > stop) {
            break;
        }
        ++counted.polygons;
        counted.points += count;
    }
    return counted;
}

void readPolygons(const Reader &reader, std::size_t chunk, std::size_t data, std::size_t size, bool keep,
                  Lwo2Contents &contents) {
    if (size < 4) {
        reader.fail(chunk, "POLS chunk has no polygon type");
    }
    const std::uint32_t type = fourCc(reader.id(data));
    // Sub-patches of later versions (SUBD), metaballs (MBAL) and any other kind have no
    // counterpart in the host's polygon types: they stay out of the polygons and their
    // bytes are written back as they were.
    const bool known =
        type == QB_POLYGON_FACE || type == QB_POLYGON_CURVE || type == QB_POLYGON_PATCH || type == QB_POLYGON_BONE;
    const std::size_t stop = data + size;
    PolygonArrays &polygons = contents.polygons;
    Layer &layer = contents.layers.back();
    const bool kept = known && keep;
    if (kept) {
        const PolygonCount counted = countPolygons(reader, data + 4, stop);
        reserveMore(polygons.types, counted.polygons);
        reserveMore(polygons.flags, counted.polygons);
        reserveMore(polygons.starts, counted.polygons);
        reserveMore(polygons.points, counted.points);
    }
    std::vector<int> skipped;
    for (std::size_t at = data + 4; at < stop;) {
        if (stop - at < 2) {
            reader.fail(at, "polygon runs past the end of its chunk");
        }
        const std::uint32_t header = reader.u2(at);
        at += 2;
        const std::uint32_t count = header & kMaxPolygonPoints;
        if (known && !keep) {
            // Checked as it is read, and dropped; counted as the kept ones are, for their limit.
            for (std::uint32_t i = 0; i < count; ++i) {
                static_cast<void>(reader.point(at, stop, layer, "polygon point index"));
            }
            contents.checkedPolygonPoints += count;
            if (contents.checkedPolygonPoints > std::numeric_limits<std::uint32_t>::max()) {
                reader.fail(chunk, "more polygon points than can be numbered");
            }
            continue;
        }
        std::vector<int> &into = kept ? polygons.points : skipped;
        const std::size_t first = into.size();
        into.resize(first + count);
        int *const corners = into.data() + first;
        for (std::uint32_t i = 0; i < count; ++i) {
            corners[i] = reader.point(at, stop, layer, "polygon point index");
        }
        if (!known) {
            skipped.clear();
            contents.otherPolygons.add(reader.id(data));
            continue;
        }
        std::uint32_t flags = 0;
        if (type == QB_POLYGON_CURVE) {
            const std::uint32_t bits = header >> 10;
            flags = ((bits & kCurveStartControlBit) != 0 ? QB_FLAG_CURVE_START_CONTROL : 0u) |
                    ((bits & kCurveEndControlBit) != 0 ? QB_FLAG_CURVE_END_CONTROL : 0u);
        }
        // The indices are in place already; add() would copy them.
        if (polygons.points.size() > std::numeric_limits<std::uint32_t>::max()) {
            reader.fail(chunk, "more polygon points than can be numbered");
        }
        polygons.starts.push_back(static_cast<std::uint32_t>(polygons.points.size()));
        polygons.types.push_back(type);
        polygons.flags.push_back(flags);
        ++layer.polygonCount;
    }
}

void readVertexMap(const Reader &reader, std::size_t chunk, std::size_t data, std::size_t size,
                   Lwo2Contents &contents) {
    if (size < 6) {
        reader.fail(chunk, "VMAP chunk too short for its type and dimension");
    }
    if (reader.id(data) != "PICK") {
        return;
    }
    const std::string_view bytes = reader.bytes();
    const std::size_t stop = data + size;
    const std::size_t dimension = reader.u2(data + 4);
    const std::size_t nameAt = data + 6;
    const std::size_t nul = bytes.find('\0', nameAt);
    if (nul == std::string::npos || nul >= stop) {
        reader.fail(nameAt, "VMAP name runs past the end of its chunk");
    }
    SelectionSet set{std::string(bytes.substr(nameAt, nul - nameAt)), {}};
    // The name with its null is padded to an even length.
    std::size_t at = nameAt + ((nul - nameAt + 2) & ~std::size_t{1});
    // Each entry takes two bytes or more: a bound for the list.
    memory::reserveLarge(set.points, at < stop ? (stop - at) / (2 + 4 * dimension) + 1 : 0);
    while (at < stop) {
        set.points.push_back(reader.point(at, stop, contents.layers.back(), "selection set point index"));
        if ((stop - at) / 4 < dimension) {
            reader.fail(at, "VMAP values run past the end of its chunk");
        }
        at += 4 * dimension;
    }
    contents.selectionSets.push_back(std::move(set));
}

void encodeF4(char *at, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 24, i = 0; i < 4; shift -= 8, ++i) {
        at[i] = static_cast<char>(bits >> shift & 0xFF);
    }
}

// LWO2 stores float32: a coordinate is rounded to the nearest float, so a written file
// reads back within half a float's step of what was set.
float toFloat(double value, std::size_t point, const std::string &name) {
    if (std::fabs(value) > static_cast<double>(FLT_MAX)) {
        throw MeshFileError(name + ": point " + std::to_string(point) +
                            " has a coordinate too large for LWO2's 32-bit floats");
    }
    return static_cast<float>(value);
}

struct Bounds {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

Bounds boundsOf(const std::vector<std::array<float, 3>> &points) {
    Bounds bounds;
    bool first = true;
    for (const auto &point : points) {
        if (std::isnan(point[0]) || std::isnan(point[1]) || std::isnan(point[2])) {
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            bounds.min[k] = first ? point[k] : std::min(bounds.min[k], point[k]);
            bounds.max[k] = first ? point[k] : std::max(bounds.max[k], point[k]);
        }
        first = false;
    }
    return bounds;
}

bool anyMoved(const std::vector<bool> &moved, std::size_t first, std::size_t count) {
    const auto from = moved.begin() + static_cast<std::ptrdiff_t>(first);
    const auto to = from + static_cast<std::ptrdiff_t>(count);
    return std::find(from, to, true) != to;
}

// A point as LWO2's floats hold it. Unmoved points were read from float32, so this gives
// their bytes' value.
std::array<float, 3> storedOf(const Position &point) {
    return {static_cast<float>(point[0]), static_cast<float>(point[1]), static_cast<float>(point[2])};
}

// A BBOX's data for the `count` points from `first`, at least one: the least x, y and z,
// then the greatest, of the points as stored.
std::array<char, 24> encodedBox(const std::vector<Position> &points, std::size_t first, std::size_t count) {
    Bounds bounds;
    for (std::size_t i = first; i < first + count; ++i) {
        const std::array<float, 3> point = storedOf(points[i]);
        for (std::size_t k = 0; k < 3; ++k) {
            bounds.min[k] = i == first ? point[k] : std::min(bounds.min[k], point[k]);
            bounds.max[k] = i == first ? point[k] : std::max(bounds.max[k], point[k]);
        }
    }
    std::array<char, 24> box{};
    for (std::size_t k = 0; k < 3; ++k) {
        encodeF4(box.data() + 4 * k, bounds.min[k]);
        encodeF4(box.data() + 12 + 4 * k, bounds.max[k]);
    }
    return box;
}

std::string_view typeId(std::uint32_t type) {
    switch (type) {
    case QB_POLYGON_CURVE: return "CURV";
    case QB_POLYGON_PATCH: return "PTCH";
    case QB_POLYGON_BONE: return "BONE";
    default: return "FACE";
    }
}

}  // namespace

Lwo2Contents parseLwo2(std::string_view bytes, const std::string &name, bool keepPolygons) {
    const Reader reader(bytes, name);
    if (bytes.size() < 12) {
        reader.fail(0, "too short for an LWO2 file (" + std::to_string(bytes.size()) + " bytes)");
    }
    if (reader.id(0) != "FORM") {
        reader.fail(0, "not an IFF file (no FORM)");
    }
    const std::size_t formSize = reader.u4(4);
    if (formSize > bytes.size() - 8) {
        reader.fail(4, "FORM of " + std::to_string(formSize) + " bytes runs past the end of the file (" +
                           std::to_string(bytes.size()) + " bytes)");
    }
    if (formSize < 4) {
        reader.fail(4, "FORM of " + std::to_string(formSize) + " bytes is too small to hold its type (4 bytes)");
    }
    if (reader.id(8) != "LWO2") {
        reader.fail(8, "not an LWO2 object (the FORM is of type '" + visible(reader.id(8)) + "')");
    }

    Lwo2Contents contents;
    const auto startLayer = [&contents](int number, std::string layerName) {
        const auto points = static_cast<int>(contents.points.size());
        const auto polygons = static_cast<int>(contents.polygons.size());
        contents.layers.push_back({number, std::move(layerName), points, 0, polygons, 0});
        contents.pointsOffsets.push_back(0);
    };
    // Data before any LAYR is a layer of its own, number 0. A second PNTS in a layer
    // starts another of the same number and name, so that its polygons can be told
    // from the first's.
    const auto currentLayer = [&]() {
        if (contents.layers.empty()) {
            startLayer(0, "");
        }
    };
    // A BBOX bounds its whole layer, every PNTS up to the next LAYR, wherever it stands
    // among them: its points are known once the layer ends. `layerBoxes` is the first
    // box of the layer being read.
    std::size_t layerBoxes = 0;
    std::size_t layerFirstPoint = 0;
    const auto endLayer = [&]() {
        for (std::size_t b = layerBoxes; b < contents.boxes.size(); ++b) {
            contents.boxes[b].firstPoint = layerFirstPoint;
            contents.boxes[b].pointCount = contents.points.size() - layerFirstPoint;
        }
        layerBoxes = contents.boxes.size();
        layerFirstPoint = contents.points.size();
    };
    const std::size_t end = 8 + formSize;
    // The chunk before, to tell a missing pad byte from other damage.
    std::size_t previous = 0;
    std::size_t previousSize = 0;
    for (std::size_t next = 12; next < end;) {
        const std::size_t chunk = next;
        const bool hasHeader = end - chunk >= 8;
        // After an odd size comes a pad byte. Without it the next chunk starts a byte
        // early: no ID where one is looked for, but one a byte before.
        if (previousSize % 2 != 0 && (!hasHeader || !isChunkId(reader.id(chunk))) && end - (chunk - 1) >= 8 &&
            isChunkId(reader.id(chunk - 1))) {
            reader.fail(previous, std::string(reader.id(previous)) + " chunk of odd size " +
                                      std::to_string(previousSize) +
                                      " has no pad byte: the next chunk starts at byte " + std::to_string(chunk - 1) +
                                      ", not at byte " + std::to_string(chunk));
        }
        if (!hasHeader) {
            reader.fail(chunk, "chunk header runs past the end of the FORM");
        }
        const std::string_view id = reader.id(chunk);
        if (!isChunkId(id)) {
            reader.fail(chunk, "no chunk starts here: '" + visible(id) + "' is not a chunk ID");
        }
        const std::size_t size = reader.u4(chunk + 4);
        const std::size_t data = chunk + 8;
        if (size > end - data) {
            reader.fail(chunk,
                        std::string(id) + " chunk of " + std::to_string(size) + " bytes runs past the end of the FORM");
        }
        next = data + size + size % 2;
        previous = chunk;
        previousSize = size;
        const bool pick = id == "VMAP" && size >= 4 && reader.id(data) == "PICK";
        if (id != "LAYR" && id != "PNTS" && id != "BBOX" && id != "POLS" && !pick) {
            contents.otherChunks.add(id);
        }
        if (id == "LAYR") {
            // The number, the flags, the pivot, then the name up to its null.
            constexpr std::size_t kNameAt = 16;
            const int number = size >= 2 ? static_cast<int>(reader.u2(data)) : 0;
            std::string layerName;
            if (size > kNameAt) {
                const std::string_view rest = bytes.substr(data + kNameAt, size - kNameAt);
                layerName = std::string(rest.substr(0, rest.find('\0')));
            }
            endLayer();
            startLayer(number, std::move(layerName));
        } else if (id == "PNTS") {
            currentLayer();
            if (contents.pointsOffsets.back() != 0) {
                const Layer &layer = contents.layers.back();
                startLayer(layer.number, layer.name);
            }
            readPoints(reader, chunk, data, size, contents);
        } else if (id == "POLS") {
            currentLayer();
            readPolygons(reader, chunk, data, size, keepPolygons, contents);
        } else if (id == "BBOX") {
            currentLayer();
            // Every box of a layer is rewritten when its points move, so each must be one.
            if (size != 24) {
                reader.fail(chunk, "BBOX chunk of " + std::to_string(size) + " bytes, not 24");
            }
            contents.boxes.push_back({data, 0, 0});
        } else if (id == "VMAP") {
            currentLayer();
            readVertexMap(reader, chunk, data, size, contents);
        }
    }
    currentLayer();
    endLayer();
    return contents;
}

void checkLwo2Moves(const std::vector<Position> &points, const std::vector<bool> &moved, const std::string &name) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (moved[i]) {
            for (const double coordinate : points[i]) {
                toFloat(coordinate, i, name);
            }
        }
    }
}

void patchLwo2(ByteSink &out, SourceBytes &bytes, const std::vector<Layer> &layers,
               const std::vector<std::size_t> &pointsOffsets, const std::vector<Lwo2Box> &boxes,
               const std::vector<Position> &points, const std::vector<bool> &moved) {
    // Everything before `copied` has gone out; patches come in the order of their bytes,
    // as layers, their points and their boxes come in file order.
    std::size_t copied = 0;
    const auto patch = [&](std::size_t at, const char *data, std::size_t size) {
        bytes.copy(out, copied, at);
        out.append({data, size});
        copied = at + size;
    };
    // Patches the boxes that start before `at`. A layer's boxes bound the same points, so
    // its box is made once however many BBOX chunks it has.
    std::size_t nextBox = 0;
    const Lwo2Box *made = nullptr;
    bool madeMoved = false;
    std::array<char, 24> box{};
    const auto patchBoxesBefore = [&](std::size_t at) {
        for (; nextBox < boxes.size() && boxes[nextBox].offset < at; ++nextBox) {
            const Lwo2Box &next = boxes[nextBox];
            if (made == nullptr || next.firstPoint != made->firstPoint || next.pointCount != made->pointCount) {
                made = &next;
                madeMoved = anyMoved(moved, next.firstPoint, next.pointCount);
                if (madeMoved) {
                    box = encodedBox(points, next.firstPoint, next.pointCount);
                }
            }
            // Only a layer where a point moved, so that others keep a box their writer may
            // have made looser.
            if (madeMoved) {
                patch(next.offset, box.data(), box.size());
            }
        }
    };
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const auto first = static_cast<std::size_t>(layers[l].firstPoint);
        const auto count = static_cast<std::size_t>(layers[l].pointCount);
        if (!anyMoved(moved, first, count)) {
            continue;
        }
        const std::size_t pointsAt = pointsOffsets[l];
        patchBoxesBefore(pointsAt);
        // The layer's points go out a block at a time, a block with moved points patched
        // in a copy, so that many moved points cost a few pieces rather than two each.
        constexpr std::size_t kBlockPoints = 2048;
        std::array<char, 12 * kBlockPoints> block{};
        for (std::size_t begin = first; begin < first + count; begin += kBlockPoints) {
            const std::size_t end = std::min(begin + kBlockPoints, first + count);
            const std::size_t at = pointsAt + 12 * (begin - first);
            if (!anyMoved(moved, begin, end - begin)) {
                continue;
            }
            // The bytes before the block go out first: the source is read in order.
            bytes.copy(out, copied, at);
            copied = at;
            std::memcpy(block.data(), bytes.read(at, at + 12 * (end - begin)).data(), 12 * (end - begin));
            for (std::size_t i = begin; i < end; ++i) {
                if (moved[i]) {
                    const std::array<float, 3> stored = storedOf(points[i]);
                    for (std::size_t k = 0; k < 3; ++k) {
                        encodeF4(block.data() + 12 * (i - begin) + 4 * k, stored[k]);
                    }
                }
            }
            patch(at, block.data(), 12 * (end - begin));
        }
    }
    patchBoxesBefore(bytes.size());
    bytes.copy(out, copied, bytes.size());
}

void checkPlainLwo2(const std::vector<Position> &points, const PolygonArrays &polygons, const std::string &name) {
    if (points.size() > kMaxIndex + std::size_t{1}) {
        throw MeshFileError(name + ": " + std::to_string(points.size()) + " points; LWO2 holds at most " +
                            std::to_string(kMaxIndex + std::size_t{1}));
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (const double coordinate : points[i]) {
            toFloat(coordinate, i, name);
        }
    }
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        if (polygons.pointCount(i) > kMaxPolygonPoints) {
            throw MeshFileError(name + ": polygon " + std::to_string(i) + " has " +
                                std::to_string(polygons.pointCount(i)) + " points; LWO2 holds at most " +
                                std::to_string(kMaxPolygonPoints));
        }
    }
}

std::string plainLwo2(const std::vector<Position> &points, const PolygonArrays &polygons, const std::string &name) {
    checkPlainLwo2(points, polygons, name);
    std::string form = "LWO2";
    // One surface, "Default", that every polygon uses.
    putChunk(form, "TAGS", std::string("Default\0", 8), name);

    std::string layer;
    putU2(layer, 0);         // number
    putU2(layer, 0);         // flags
    layer.append(12, '\0');  // pivot
    layer.append(2, '\0');   // no name, padded
    putChunk(form, "LAYR", layer, name);

    std::string pnts;
    std::vector<std::array<float, 3>> stored(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            stored[i][k] = toFloat(points[i][k], i, name);
            putF4(pnts, stored[i][k]);
        }
    }
    putChunk(form, "PNTS", pnts, name);
    std::string bbox;
    const Bounds bounds = boundsOf(stored);
    for (float value : bounds.min) {
        putF4(bbox, value);
    }
    for (float value : bounds.max) {
        putF4(bbox, value);
    }
    putChunk(form, "BBOX", bbox, name);

    // A POLS per run of one type keeps the polygons' order; its PTAG numbers the
    // polygons from the start of that POLS.
    for (std::size_t begin = 0; begin < polygons.size();) {
        const std::uint32_t type = polygons.types[begin];
        std::string pols(typeId(type));
        std::string ptag = "SURF";
        std::uint32_t count = 0;
        std::size_t i = begin;
        for (; i < polygons.size() && polygons.types[i] == type && count <= kMaxIndex; ++i, ++count) {
            std::uint32_t flags = 0;
            if (type == QB_POLYGON_CURVE) {
                flags = ((polygons.flags[i] & QB_FLAG_CURVE_START_CONTROL) != 0 ? kCurveStartControlBit : 0u) |
                        ((polygons.flags[i] & QB_FLAG_CURVE_END_CONTROL) != 0 ? kCurveEndControlBit : 0u);
            }
            putU2(pols, flags << 10 | static_cast<std::uint32_t>(polygons.pointCount(i)));
            for (std::size_t k = 0; k < polygons.pointCount(i); ++k) {
                putVx(pols, static_cast<std::uint32_t>(polygons.pointsOf(i)[k]));
            }
            putVx(ptag, count);
            putU2(ptag, 0);
        }
        putChunk(form, "POLS", pols, name);
        putChunk(form, "PTAG", ptag, name);
        begin = i;
    }

    std::string surf("Default\0", 8);
    surf.append(2, '\0');  // no source surface, padded
    std::string colour;
    for (int k = 0; k < 3; ++k) {
        putF4(colour, 0.8f);
    }
    putU2(colour, 0);  // no envelope
    surf += "COLR";
    putU2(surf, static_cast<std::uint32_t>(colour.size()));
    surf += colour;
    putChunk(form, "SURF", surf, name);

    std::string file;
    putChunk(file, "FORM", form, name);
    return file;
}

}  // namespace quorbel::meshio::detail
