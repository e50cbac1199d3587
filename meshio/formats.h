// The OBJ and LWO2 readers and writers behind MeshFile, one pair per format.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "meshio/mesh_file.h"

namespace quorbel::meshio::detail {

// An OBJ file as read, and for each point the offset in the text of the line it came
// from (ascending, as points come in file order).
struct ObjContents {
    std::vector<Position> points;
    std::vector<Polygon> polygons;
    std::vector<std::size_t> vertexLineStarts;
};

// `name` is what error messages call the file.
ObjContents parseObj(const std::string &text, const std::string &name);
// The file's text with the moved points' `v` lines rewritten; `vertexLineStarts` is
// parseObj's for the same text.
std::string patchObj(const std::string &text, const std::vector<std::size_t> &vertexLineStarts,
                     const std::vector<Position> &points, const std::vector<bool> &moved);
std::string plainObj(const std::vector<Position> &points, const std::vector<Polygon> &polygons);

// An LWO2 file's first layer as read, and where its coordinates sit in the bytes.
struct Lwo2Contents {
    std::vector<Position> points;
    std::vector<Polygon> polygons;
    std::vector<SelectionSet> selectionSets;
    std::size_t pointsOffset = 0;
    std::size_t boundsOffset = 0;  // 0 when the layer has no BBOX
};

Lwo2Contents parseLwo2(const std::string &bytes, const std::string &name);
// The file's bytes with the moved points' coordinates (and the bounding box) replaced.
// `name` is the target, for the error of a coordinate that float32 cannot hold.
std::string patchLwo2(std::string bytes, std::size_t pointsOffset, std::size_t boundsOffset,
                      const std::vector<Position> &points, const std::vector<bool> &moved, const std::string &name);
std::string plainLwo2(const std::vector<Position> &points, const std::vector<Polygon> &polygons,
                      const std::string &name);

}  // namespace quorbel::meshio::detail
