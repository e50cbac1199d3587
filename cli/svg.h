// Before-and-after pictures of a command's run, as SVG.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meshio/mesh_file.h"

namespace quorbel::cli {

// The orthographic view: the plane of two model axes, seen from the third.
enum class View { Auto, XY, XZ, YZ };

// "xy", "xz", "yz" or "auto"; std::nullopt for anything else.
std::optional<View> parseView(std::string_view text);

struct PictureMove {
    int point;
    meshio::Position to;
};

struct Picture {
    std::string title;                       // shown at the top, e.g. the command's name
    std::vector<meshio::Position> points;    // every point, before the command
    std::vector<meshio::Polygon> polygons;   // drawn as outlines
    std::vector<int> selection;              // selected points, numbered 1, 2, ... in this order
    std::vector<std::pair<int, int>> edges;  // selected edges, highlighted
    std::vector<int> selectedPolygons;       // highlighted
    std::vector<PictureMove> moves;          // each drawn as an arrow from the old to the new place
    std::optional<std::string> caption;      // a measured value, shown under the picture
};

// The view that best faces the selection: the axis plane seen along the axis in which
// the selected points (all points, when fewer than two are selected) spread least.
View bestView(const Picture &picture);

// A complete SVG document. View::Auto means bestView(picture). Non-finite coordinates
// are left out of the drawing, never written as NaN.
std::string renderSvg(const Picture &picture, View view);

}  // namespace quorbel::cli
