// The stand-in host's in-memory mesh: points, polygons and edges, each with a
// selected flag, and the order in which the elements were selected; and the flat
// arrays of a mesh kept elsewhere, which the host serves without a copy.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quorbel::standin {

using Position = std::array<double, 3>;

struct MeshPoint {
    Position position;
    bool selected = false;
};

struct MeshPolygon {
    std::uint32_t type;       // QB_POLYGON_*
    std::vector<int> points;  // point indices, in polygon order
    std::uint32_t flags = 0;  // QB_FLAG_CURVE_*; the selected bit is kept in `selected`
    bool selected = false;
};

struct MeshEdge {
    int first;
    int second;
    bool selected = false;
};

// Elements are addressed by their index, in the order they were added (mesh order).
// Selecting appends to that kind's selection order; selecting an element again keeps
// its first place. Indices out of range throw std::out_of_range.
class Mesh {
  public:
    int addPoint(const Position &position);
    int addPolygon(std::uint32_t type, std::vector<int> points, std::uint32_t flags = 0);
    int addEdge(int first, int second);

    void selectPoint(int index);
    void selectPolygon(int index);
    void selectEdge(int index);
    void deselectAll();

    void setPosition(int point, const Position &position);

    const std::vector<MeshPoint> &points() const { return points_; }
    const std::vector<MeshPolygon> &polygons() const { return polygons_; }
    const std::vector<MeshEdge> &edges() const { return edges_; }

    // Indices of the selected elements, in selection order.
    const std::vector<int> &pointSelection() const { return pointSelection_; }
    const std::vector<int> &polygonSelection() const { return polygonSelection_; }
    const std::vector<int> &edgeSelection() const { return edgeSelection_; }

  private:
    std::vector<MeshPoint> points_;
    std::vector<MeshPolygon> polygons_;
    std::vector<MeshEdge> edges_;
    std::vector<int> pointSelection_;
    std::vector<int> polygonSelection_;
    std::vector<int> edgeSelection_;
};

// A mesh whose arrays another owner keeps, as the host serves it: nothing is copied.
// Polygon i has the points polygonPoints[polygonStarts[i]] up to
// polygonPoints[polygonStarts[i + 1]]; polygonStarts has one entry more than there are
// polygons. The edges are the selected ones, in selection order; edge i's identifier
// is edgeId(i). Each selection names an element once.
struct MeshView {
    std::span<const Position> points;
    std::span<const int> polygonPoints;
    std::span<const std::uint32_t> polygonStarts;
    std::span<const std::uint32_t> polygonTypes;  // QB_POLYGON_*
    std::span<const std::uint32_t> polygonFlags;  // QB_FLAG_CURVE_*
    std::span<const int> pointSelection;
    std::span<const int> polygonSelection;
    std::span<const std::pair<int, int>> edges;
};

}  // namespace quorbel::standin
