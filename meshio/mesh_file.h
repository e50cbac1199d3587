// Mesh files the stand-in host's tool reads and writes: Wavefront OBJ and LWO2. A file
// is read into flat arrays, and written back with only the moved points changed;
// everything else in it stays as it was, byte for byte, copied from the file again.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "meshio/source_bytes.h"

namespace quorbel::meshio {

using Position = std::array<double, 3>;

enum class Format { Obj, Lwo2 };

// The format a path's ending names (".obj", ".lwo", any case); throws MeshFileError for
// any other ending.
Format formatOf(const std::filesystem::path &path);

// A file that cannot be read or written. what() is one line naming the file, and the
// line (OBJ) or the byte offset of the chunk (LWO2) where there is one.
class MeshFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Polygon {
    std::uint32_t type;       // QB_POLYGON_* of interface/host_api.h
    std::vector<int> points;  // indices into points(), in polygon order
    std::uint32_t flags = 0;  // QB_FLAG_CURVE_START_CONTROL, QB_FLAG_CURVE_END_CONTROL
};

// The polygons as flat arrays, one entry per polygon in each but `points`: polygon i
// has the points points[starts[i]] up to points[starts[i + 1]], so that a mesh of
// millions of polygons is four allocations, not one per polygon.
struct PolygonArrays {
    std::vector<int> points;               // indices into points(), polygon after polygon
    std::vector<std::uint32_t> starts{0};  // one more than there are polygons
    std::vector<std::uint32_t> types;      // QB_POLYGON_*
    std::vector<std::uint32_t> flags;      // QB_FLAG_CURVE_START_CONTROL, QB_FLAG_CURVE_END_CONTROL

    std::size_t size() const { return types.size(); }
    std::size_t pointCount(std::size_t polygon) const { return starts[polygon + 1] - starts[polygon]; }
    const int *pointsOf(std::size_t polygon) const { return points.data() + starts[polygon]; }
    // Appends a polygon. Throws MeshFileError when the indices of all polygons together
    // pass what `starts` can count.
    void add(std::uint32_t type, const int *first, std::size_t count, std::uint32_t polygonFlags = 0);
    // The same polygons, as one record each.
    std::vector<Polygon> records() const;
    static PolygonArrays of(const std::vector<Polygon> &polygons);
};

// A named point selection set (LWO2: a VMAP of type PICK), in its stored order.
struct SelectionSet {
    std::string name;
    std::vector<int> points;
};

// A layer of the file and the run of points and polygons it holds; points and
// polygons are numbered across the layers in file order. OBJ has one layer, number 0.
struct Layer {
    int number = 0;    // LWO2: the LAYR chunk's number
    std::string name;  // LWO2: the LAYR chunk's name; OBJ: empty
    int firstPoint = 0;
    int pointCount = 0;
    int firstPolygon = 0;
    int polygonCount = 0;
};

class ByteSink;

namespace detail {
// Where an LWO2 BBOX chunk's data starts, and the points it bounds: all of its layer's,
// in every PNTS from the layer's LAYR to the next.
struct Lwo2Box {
    std::size_t offset = 0;
    std::size_t firstPoint = 0;
    std::size_t pointCount = 0;
};
}  // namespace detail

// What reading keeps of the polygons: every one, or none, each still checked as it is
// read (its points in range, enough of them), for a run that reads no polygon: they are
// often the larger part of a mesh's memory. A file read without them has none, and
// cannot be written in the other format.
enum class Polygons { Kept, CheckedOnly };

class MeshFile {
  public:
    // Reads OBJ or LWO2 by the path's ending. Throws MeshFileError. The file's bytes are
    // not kept: a write reads them again, and refuses if the file is not as it was read.
    static MeshFile read(const std::filesystem::path &path);
    // As read(), keeping the polygons or not.
    static MeshFile readKeeping(const std::filesystem::path &path, Polygons polygons);
    // Reads a file's bytes in the given format, and keeps them to write back; error
    // messages call it `name`. Throws MeshFileError.
    static MeshFile parse(std::string bytes, Format format, const std::string &name,
                          Polygons polygons = Polygons::Kept);

    Format format() const { return format_; }
    // Whether the polygons were kept when the file was read (Polygons::Kept).
    bool polygonsKept() const { return polygonsKept_; }
    // The points and polygons of every layer, in file order.
    const std::vector<Position> &points() const { return points_; }
    const PolygonArrays &polygonArrays() const { return polygons_; }
    // polygonArrays() as one record per polygon: made on the first call and kept, for
    // callers that want records and meshes small enough to afford them.
    const std::vector<Polygon> &polygons() const;
    // LWO2: the sets of every layer, their points numbered across the layers.
    const std::vector<SelectionSet> &selectionSets() const { return selectionSets_; }
    const std::vector<Layer> &layers() const { return layers_; }
    // The stamp of the file read (read(), readKeeping()) as it was opened; none for bytes
    // parsed from elsewhere.
    std::optional<FileStamp> readStamp() const { return source_ ? source_->stamp : std::nullopt; }

    // Moves a point; the change reaches the file when it is written. Throws
    // std::out_of_range for an index out of range.
    void setPosition(int point, const Position &position);

    // Writes the file in the format of the path's ending. In the format it was read
    // from, everything but the moved points' coordinates is written back unchanged;
    // in the other format a plain file of the points and polygons is written. The
    // target is replaced whole or not at all, as replaceFile (output_file.h) does.
    // Throws MeshFileError.
    void write(const std::filesystem::path &path) const;
    // The bytes that write() puts in a file of `format`; error messages call it `name`.
    // Throws MeshFileError.
    std::string contents(Format format, const std::string &name) const;
    // Throws the MeshFileError that writing in `format` would, before anything is
    // written: a moved point that is not finite, a coordinate or polygon LWO2 cannot hold.
    void checkWritable(Format format, const std::string &name) const;
    // Hands the bytes of contents() to `sink` piece by piece: the read bytes in runs,
    // the moved points' bytes between them, so that no second copy of the file is made.
    // Throws what checkWritable throws before the first piece.
    void writeTo(ByteSink &sink, Format format, const std::string &name) const;

    // What writing the file in `target` would lose, one short line for the user each
    // ("2 curves become lines"): what the plain file of the other format changes or
    // leaves out. Empty when nothing is lost: in the format it was read from, or when the
    // other holds all of it. What write() refuses (a coordinate beyond LWO2's range, a
    // polygon too long for it) is no loss here: the write says why.
    std::vector<std::string> conversionLosses(Format target) const;

  private:
    Format format_ = Format::Obj;
    bool polygonsKept_ = true;
    std::vector<Position> points_;
    PolygonArrays polygons_;
    mutable std::optional<std::vector<Polygon>> polygonRecords_;
    std::vector<SelectionSet> selectionSets_;
    std::vector<Layer> layers_;
    std::vector<bool> moved_;
    std::size_t movedCount_ = 0;
    // The format checkWritable last passed for, until the next move.
    mutable std::optional<Format> writableAs_;
    // What the file holds besides points, polygons and selection sets, which any write in
    // the other format leaves out: lines for conversionLosses.
    std::vector<std::string> unread_;
    // What the file was, to write it back: its bytes, or where to read them again.
    std::string bytes_;
    std::optional<detail::ReadFile> source_;
    std::vector<std::size_t> vertexLineStarts_;  // OBJ: where each point's line starts
    std::vector<std::size_t> pointsOffsets_;     // LWO2: where each layer's PNTS data starts
    std::vector<detail::Lwo2Box> boxes_;         // LWO2: every BBOX and the points it bounds
};

}  // namespace quorbel::meshio
