// The mesh files quorbel_scale runs the tool on: one grid of points with its quads, as OBJ and as LWO2.
#pragma once

#include <filesystem>
#include <string>

namespace quorbel::bench {

// A side x side grid of points 1 cm apart on a gentle height field, and a quad in every cell. Point
// j * side + i is column i of row j.
struct Grid {
    int side = 1000;

    long long points() const { return static_cast<long long>(side) * side; }
    long long quads() const { return static_cast<long long>(side - 1) * (side - 1); }
};

// Every coordinate with six decimals, as most OBJ writers print them.
std::string gridObj(const Grid &grid);
// The same points as float32, the quads, and a point selection set "all" of every point in order.
std::string gridLwo2(const Grid &grid);
// Every point's index, one a line, for the tool's --select @FILE.
std::string gridSelection(const Grid &grid);

// The edge between each point and its right neighbour, "A-B" one a line, for --select-edges @FILE.
std::string gridEdges(const Grid &grid);
long long gridEdgeCount(const Grid &grid);

// Writes `bytes` to `path`, replacing it. Throws std::runtime_error.
void writeFile(const std::filesystem::path &path, const std::string &bytes);

}  // namespace quorbel::bench
