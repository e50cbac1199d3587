// Merging: what the drawing could not show item by item goes onto a raster of small
// cells, so a picture's size follows the drawing and not the mesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "cli/picture/view.h"
#include "cli/picture/xml_writer.h"

namespace quorbel::cli {

// What the file may hold of each kind before the rest is merged: together well under a
// megabyte, whatever the mesh.
inline constexpr std::size_t kMostDots = 3000;
inline constexpr std::size_t kMostOutlines = 4000;
inline constexpr std::size_t kMostEdges = 2000;
inline constexpr std::size_t kMostMoves = 1500;
inline constexpr std::size_t kMostLabels = 300;
inline constexpr std::size_t kFewLabels = 8;
inline constexpr std::size_t kMostAfterOutlines = 1500;
// The construction's repeated items (pairs, corners, rays, edges) drawn one by one; the
// rest are merged, and the key says how many there were.
inline constexpr std::size_t kMostConstructionItems = 1200;
// A construction's path with more vertices than this, as drawn, is merged.
inline constexpr std::size_t kMostPathVertices = 4000;
// Outlines smaller than this, in pixels, are merged into the raster of fine detail.
inline constexpr double kSmallestOutline = 1.5;

// Detail merged onto a raster of small cells, drawn as runs of filled cells.
class Raster {
  public:
    explicit Raster(const Rect &clip);

    void mark(double left, double top, double right, double bottom);
    void mark(Pixel p) { mark(p.x, p.y, p.x, p.y); }
    // Every cell the segment crosses inside the clip. A segment between two cells already
    // joined costs a look-up, so many lines between few cells stay cheap.
    void markLine(Pixel from, Pixel to);
    bool used() const { return used_; }

    // One path of the filled cells; `opacity` below 1 lets what lies under them show.
    void write(XmlWriter &out, const char *cssClass, const char *colour, double opacity = 1.0) const;

  private:
    Rect clip_;
    std::size_t columns_;
    std::size_t rows_;
    std::vector<bool> cells_;
    bool used_ = false;
    std::unordered_set<std::uint64_t> joined_;  // pairs of cells, for markLine
};

}  // namespace quorbel::cli
