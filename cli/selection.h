// The selection a run is given, read from its lists: points, polygons, edges, a
// selection set, and the layers they are taken from. Every function throws InputError
// for the list at fault.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "meshio/mesh_file.h"

namespace quorbel::cli {

// The layers a run works on, and how the host's mesh, made of their points and
// polygons alone, numbers them: the file numbers across every layer. With every layer
// the two numberings are one, and no map is kept.
class LayerView {
  public:
    std::vector<std::size_t> layers;  // into file.layers(), in file order
    bool whole = true;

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
        return whole ? index : (polygon ? hostPolygon_ : hostPoint_)[static_cast<std::size_t>(index)];
    }
    // The file's index of a host index.
    int fileIndex(int index, bool polygon) const {
        return whole ? index : (polygon ? filePolygon_ : filePoint_)[static_cast<std::size_t>(index)];
    }
    // How many the host has, and how many the file has.
    std::size_t hostCount(bool polygon) const {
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

// The layers named by `list` ("N,M,..."), or every layer without one; `name` is the
// mesh as messages call it.
LayerView chooseLayers(const meshio::MeshFile &file, const std::optional<std::string> &list, const std::string &name);

// The number of the layer that holds a file point or polygon; -1 for none.
int layerOf(const meshio::MeshFile &file, int index, bool polygon);

// A list of file indices, ranges "A-B" and "all", as the host's indices. `list` is the
// option's value as given, or "@FILE" for a file where commas, spaces and line ends
// separate the items, read as it is parsed and no more than `inputLimit` bytes of it: a
// selection too long for one argument still fits a file. The list is of polygons or of
// points, and `meshText` the mesh as messages call it.
std::vector<int> parseIndices(const std::string &list, std::uint64_t inputLimit, const meshio::MeshFile &file,
                              const std::string &meshText, const LayerView &view, bool polygons);

// Edges "A-B" by their file indices, as the host's point pairs; `list` as parseIndices
// takes it.
std::vector<std::pair<int, int>> parseEdges(const std::string &list, std::uint64_t inputLimit,
                                            const meshio::MeshFile &file, const std::string &meshText,
                                            const meshio::PolygonArrays &hostPolygons, const LayerView &view);

// The points of the selection sets named `name` in the chosen layers, as the host's.
std::vector<int> setPoints(const meshio::MeshFile &file, const std::string &name, const std::string &meshText,
                           const LayerView &view);

}  // namespace quorbel::cli
