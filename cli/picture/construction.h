// What each command constructed, in model space, for its picture: computed again from
// the gathered positions by the module's own geometry.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/picture/picture.h"
#include "meshio/mesh_file.h"

namespace quorbel::cli {

enum class Ink {
    Construction,  // lines the command built: arms, axes, rays, chords
    Measured,      // what a measuring command measured, drawn as measured
    Curve,         // a curve the command laid points on: the ellipse, the span
};

// Part of the construction as a whole, drawn whatever the selection; see Construction::items.
inline constexpr int kWhole = -1;

// A polyline in model space.
struct Stroke {
    Ink ink;
    std::vector<meshio::Position> path;
    bool closed = false;
    bool dashed = false;
    bool arrow = false;  // an arrowhead at the last point
    int item = kWhole;   // see Construction::items
};

// The angle at `vertex` from the direction toward `from` to the direction toward `to`,
// drawn as an arc a fixed number of pixels out, labelled with `text` when it is not empty.
struct AngleArc {
    meshio::Position vertex;
    meshio::Position from;
    meshio::Position to;
    std::string text;
    int ring = 0;  // arcs of successive steps alternate between two radii, so each step shows
    int item = kWhole;
    Ink ink = Ink::Construction;
};

// A right angle at `corner` between the directions toward `first` and `second`.
struct RightAngleMark {
    meshio::Position corner;
    meshio::Position first;
    meshio::Position second;
    int item = kWhole;
};

// A length from `from` to `to`, drawn beside it as a dimension line.
struct Dimension {
    meshio::Position from;
    meshio::Position to;
    std::string text;
    int ring = 0;  // arcs of successive steps alternate between two radii, so each step shows
    int item = kWhole;
};

// A short label beside a point of the construction.
struct Note {
    meshio::Position at;
    std::string text;
    Ink ink = Ink::Curve;
};

struct KeyLine {
    Ink ink;
    std::string text;
    bool dashed = false;  // what it tells of is drawn dashed
};

struct Construction {
    std::vector<Stroke> strokes;
    std::vector<AngleArc> arcs;
    std::vector<RightAngleMark> marks;
    std::vector<Dimension> dimensions;
    std::vector<Note> notes;
    std::vector<KeyLine> key;  // for the legend: what the construction shows, by ink
    // What the numbers of the command's message stand for, where the message does not say.
    std::string messageNote;
    // A measuring command's value, computed by its own geometry from the gathered positions.
    std::optional<double> measured;
    // The measured lines lie on the selected edges or polygon, which are then not drawn
    // under them again, where they could not be seen.
    bool tracesSelection = false;
    const char *unit = "";  // after the command's value: " m" or "°"; empty for none
    // The parts repeated for the selection, e.g. 500,000 "pairs": each stroke, arc, mark
    // and dimension of the same item from 0 is drawn, or merged, together.
    std::size_t items = 0;
    const char *itemsName = "";
};

// The construction of the picture's run; empty (no strokes, no key) when there is no run,
// the command is not known, or the command did not get as far as constructing.
Construction constructionOf(const Picture &picture);

// How many of the selected points, from the first, the command tells apart by their
// place in the selection: kEveryPoint for all of them, 0 where it reads no selected
// point in order (GetLength on polygons or edges). A command that is not known may read
// them in any order, so all of its points count.
inline constexpr std::size_t kEveryPoint = static_cast<std::size_t>(-1);
std::size_t orderedPoints(const Picture &picture);

// The command's mode as its run chose it, for the picture's title: the panel's item
// ("\"keepCB\"", "steps of 18°") or what the selection made it measure ("a skelegon");
// empty for a command of one mode, or none known.
std::string modeOf(const Picture &picture);

// Every position the construction draws through, finite or not.
std::vector<meshio::Position> constructionPoints(const Construction &construction);

// A number as "%g" writes it in the C locale, whatever the locale is.
std::string formatNumber(double value);

}  // namespace quorbel::cli
