// Before-and-after pictures of a command's run, as SVG: the mesh, the selection, the
// moves, and the construction the command computed, with a key and a scale.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/facts.h"
#include "meshio/mesh_file.h"

namespace quorbel::cli {

// The orthographic view: the plane of two model axes, seen from the third. ZX shows x to
// the right and z up.
enum class View { Auto, XY, ZX, YZ };

// "xy", "yz", "zx" (or "xz") or "auto"; std::nullopt for anything else.
std::optional<View> parseView(std::string_view text);

struct PictureMove {
    int point;
    meshio::Position to;
};

// One control of the command's panel as it was accepted.
struct PictureSetting {
    std::string label;
    std::optional<double> number;     // a float field's number, an angle in degrees
    std::optional<std::string> item;  // a choice's item text
};

// What the command did, as the run reported it: enough to draw its construction again
// from the gathered positions, and to say what it gave.
struct PictureRun {
    // The command, which picks the construction; none for a command that is not one of
    // ours (another module's), which gets the caption alone.
    std::optional<CommandId> command;
    int selectionMode = 0;                 // QB_MODE_*
    std::string argument;                  // the command argument (GetLength's samples per span)
    std::vector<PictureSetting> settings;  // empty when no panel was accepted
    std::vector<std::string> messages;     // each as shown, e.g. "info: Rot -30, Axis 0/0/1"
    std::optional<std::string> clipboard;  // the text the command put there
    bool kept = false;                     // the edit was kept
    std::string pointsMoved{};             // as the run counted them, e.g. "3 points moved"
};

struct Picture {
    std::string title;                       // shown at the top, e.g. the command's name
    std::vector<meshio::Position> points;    // every point, before the command
    std::vector<meshio::Polygon> polygons;   // drawn as outlines
    std::vector<int> selection;              // selected points, in delivery order: "#4 (1st)", ...
    std::vector<std::pair<int, int>> edges;  // selected edges, highlighted
    std::vector<int> selectedPolygons;       // highlighted
    std::vector<PictureMove> moves;          // each drawn as an arrow from the old to the new place
    std::optional<std::string> caption;      // shown under the picture; else what `run` gave
    std::optional<PictureRun> run;           // the command's construction is drawn when given
};

// The view that best faces the selection: the axis plane nearest to the plane of the
// selected points, else of the selection with the command's construction; points that
// lie on a line are seen across their least spread. With fewer than two such points,
// all points count.
View bestView(const Picture &picture);

// A complete SVG document. View::Auto means bestView(picture). Non-finite coordinates
// are left out of the drawing, never written as NaN. The size does not grow with the
// mesh: only what is in view is drawn, and detail finer than the drawing is merged.
std::string renderSvg(const Picture &picture, View view);

}  // namespace quorbel::cli
