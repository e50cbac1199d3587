// The view of a picture: the plane it shows, what it frames, and the map from model
// positions to the document's pixels.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "cli/picture/picture.h"
#include "cli/picture/xml_writer.h"
#include "meshio/mesh_file.h"

namespace quorbel::cli {

// The model axes that point right and up in the view.
struct Axes {
    std::size_t right;
    std::size_t up;
};

Axes axesOf(View view);
const char *viewName(View view);         // "x-y", "x-z", "y-z"
const char *axisName(std::size_t axis);  // "x", "y", "z"

bool isFinite(const meshio::Position &p);
bool inRange(int index, std::size_t size);
// The point's position when it can be drawn: in range and finite; else null.
const meshio::Position *drawable(const Picture &picture, int index);
bool movesKnownPoint(const Picture &picture, const PictureMove &move);

struct Rect {
    double left;
    double top;
    double right;
    double bottom;

    bool overlaps(const Rect &other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    bool contains(const Rect &other) const {
        return other.left >= left && other.right <= right && other.top >= top && other.bottom <= bottom;
    }
    bool contains(Pixel p, double margin) const {
        return p.x >= left - margin && p.x <= right + margin && p.y >= top - margin && p.y <= bottom + margin;
    }
};

// Where a pixel lies against the clip rectangle: a bit for each side it is beyond. Two
// pixels that share a bit draw no line across the rectangle.
unsigned outcode(Pixel p, const Rect &clip);

// The bounding box, in the view's two axes, of what the view must show.
struct Box {
    std::array<double, 2> low;
    std::array<double, 2> high;

    Box();
    void include(const meshio::Position &p, Axes axes);
    bool empty() const { return low[0] > high[0]; }
    // Halves first: the full extent of finite coordinates can overflow.
    double halfRight() const { return high[0] / 2 - low[0] / 2; }
    double halfUp() const { return high[1] / 2 - low[1] / 2; }
};

// Maps model positions to pixels: the box centred in the drawing area at one scale for
// both axes.
class Frame {
  public:
    Frame(const Box &fitted, Axes axes, bool zoomed);

    Pixel at(const meshio::Position &p) const;
    double bottom() const;
    double scale() const { return scale_; }
    bool zoomed() const { return zoomed_; }
    Axes axes() const { return axes_; }
    // The frame that clips the mesh.
    Rect clip() const;

  private:
    Axes axes_;
    bool zoomed_;
    std::array<double, 2> centre_{};
    double scale_ = 0.0;
    double drawingHeight_;
};

// The whole mesh, or, when that is much smaller, the selection, its moves and the
// construction, with as much of the polygons they touch as keeps the view zoomed.
Frame frameFor(const Picture &picture, const std::vector<meshio::Position> &construction, Axes axes);

// The view that best faces the selection and then the construction (see bestView).
View bestViewOf(const Picture &picture, const std::vector<meshio::Position> &construction);

}  // namespace quorbel::cli
