// The OBJ and LWO2 readers and writers behind MeshFile, one pair per format.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meshio/mesh_file.h"
#include "meshio/output_file.h"
#include "meshio/source_bytes.h"
#include "text/visible.h"

namespace quorbel::meshio::detail {

// Text from the file as an error message quotes it.
using text::visible;

// Kinds of things a reader passed over (OBJ keywords, LWO2 chunk IDs), counted in the
// order they first appear. Only the first few kinds are told apart, so that a file of
// endless made-up kinds costs no more than one of a few.
struct KindCounts {
    static constexpr std::size_t kMostKinds = 8;
    std::vector<std::pair<std::string, std::size_t>> kinds;
    std::size_t ofOtherKinds = 0;

    void add(std::string_view kind) {
        for (auto &[name, count] : kinds) {
            if (name == kind) {
                ++count;
                return;
            }
        }
        if (kinds.size() < kMostKinds) {
            kinds.emplace_back(kind, 1);
        } else {
            ++ofOtherKinds;
        }
    }
    bool empty() const { return kinds.empty(); }
};

// An OBJ file as read, and for each point the offset in the text of the line it came
// from (ascending, as points come in file order).
struct ObjContents {
    std::vector<Position> points;
    PolygonArrays polygons;
    std::vector<std::size_t> vertexLineStarts;
    // What a plain file of the points and polygons leaves out: lines of other kinds by
    // keyword (vt, vn, g, usemtl, p, ...; comments are none), and the points with more
    // than three numbers (a w other than 1, colours).
    KindCounts otherLines;
    std::size_t pointsWithExtras = 0;
};

// `name` is what error messages call the file. Without `keepPolygons` the polygons are
// checked and left out.
ObjContents parseObj(std::string_view text, const std::string &name, bool keepPolygons = true);
// The file's text with the moved points' `v` lines rewritten, the rest copied in runs;
// `vertexLineStarts` is parseObj's for the same text.
void patchObj(ByteSink &out, SourceBytes &text, const std::vector<std::size_t> &vertexLineStarts,
              const std::vector<Position> &points, const std::vector<bool> &moved);
std::string plainObj(const std::vector<Position> &points, const PolygonArrays &polygons);

// An LWO2 file's layers as read, and where each layer's coordinates sit in the bytes.
struct Lwo2Contents {
    std::vector<Position> points;
    PolygonArrays polygons;
    std::vector<SelectionSet> selectionSets;
    std::vector<Layer> layers;
    std::vector<std::size_t> pointsOffsets;  // per layer; its points' bytes are 12 each from there
    std::vector<Lwo2Box> boxes;              // every BBOX, in file order
    // What a plain file of the points, polygons and selection sets leaves out: the
    // polygons of types the host has not (SUBD, MBAL), and the chunks of any other kind
    // (surfaces, UV maps, images).
    KindCounts otherPolygons;
    KindCounts otherChunks;
    // The points of the polygons read without being kept.
    std::size_t checkedPolygonPoints = 0;
};

// As parseObj, for an LWO2 file's bytes.
Lwo2Contents parseLwo2(std::string_view bytes, const std::string &name, bool keepPolygons = true);
// Throws the MeshFileError of a moved point's coordinate that float32 cannot hold;
// `name` is the target.
void checkLwo2Moves(const std::vector<Position> &points, const std::vector<bool> &moved, const std::string &name);
// The file's bytes with the moved points' coordinates, and the boxes of the layers they
// are in, replaced. checkLwo2Moves must have passed.
void patchLwo2(ByteSink &out, SourceBytes &bytes, const std::vector<Layer> &layers,
               const std::vector<std::size_t> &pointsOffsets, const std::vector<Lwo2Box> &boxes,
               const std::vector<Position> &points, const std::vector<bool> &moved);
// Throws the MeshFileError of what plainLwo2 cannot write.
void checkPlainLwo2(const std::vector<Position> &points, const PolygonArrays &polygons, const std::string &name);
std::string plainLwo2(const std::vector<Position> &points, const PolygonArrays &polygons, const std::string &name);

}  // namespace quorbel::meshio::detail
