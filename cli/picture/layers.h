// The layers that draw a picture, bottom to top: merged detail and the polygons, the
// polygons after the move, the selected edges, the construction, the points, the
// selection and the moves. Each writes its group and says what it drew, for the key.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "cli/picture/construction.h"
#include "cli/picture/labels.h"
#include "cli/picture/merge.h"
#include "cli/picture/picture.h"
#include "cli/picture/view.h"
#include "cli/picture/xml_writer.h"

namespace quorbel::cli {

// What the drawing shows, so that the key lists it.
struct Drawn {
    bool selection = false;
    // How many selected points, from the first, are labelled with their place in the
    // selection besides their index; all of them at the selection's size.
    std::size_t ordered = 0;
    std::size_t selected = 0;
    bool moves = false;
    bool points = false;    // the mesh's points, as dots
    bool outlines = false;  // the mesh's polygons, before the command
    bool edges = false;
    bool polygons = false;
    bool after = false;
    bool merged = false;
    // Of the construction: its items drawn one by one, whether some were merged, and the
    // colour of what of it was merged (null: nothing).
    std::size_t itemsDrawn = 0;
    bool itemsMerged = false;
    const char *constructionMerged = nullptr;
};

// One path through the vertices; a vertex that cannot be drawn (none) breaks it there.
// Long paths lose what cannot show: vertices a fraction of a pixel apart, runs beyond
// one side of the clip.
PathData pathThrough(std::vector<std::optional<Pixel>> vertices, bool closed, const Rect &clip);

// The polygons, their finest merged onto `merged`, which is drawn first; then the
// selected polygons, unless `selected` is false.
void writePolygons(XmlWriter &out, const Picture &picture, const Frame &frame, Raster &merged, Drawn &drawn,
                   bool selected = true);
// The polygons that a kept move changed, drawn again through the new places.
void writeAfter(XmlWriter &out, const Picture &picture, const Frame &frame, Drawn &drawn);
void writeEdges(XmlWriter &out, const Picture &picture, const Frame &frame, Drawn &drawn);
// The points as dots; too many to show one by one, they join `merged`.
void writePoints(XmlWriter &out, const Picture &picture, const Frame &frame, Raster &merged, Drawn &drawn);

// The selected points in view: each one's place in the selection, and its pixel.
std::vector<std::pair<std::size_t, Pixel>> selectedInView(const Picture &picture, const Frame &frame);
void writeSelectedPoints(XmlWriter &out, const std::vector<std::pair<std::size_t, Pixel>> &selected, const Frame &frame,
                         Drawn &drawn);
// The moves, each an arrow to a hollow circle; a new place where a selected point or
// another new place is drawn gets a larger ring, so that both show.
void writeMoves(XmlWriter &out, const Picture &picture, const std::vector<std::pair<std::size_t, Pixel>> &selected,
                const Frame &frame, Drawn &drawn);

// The command's construction; its labels wait in `labels`, to go above every line, and
// the lines it drew are marked on `lines`, for the labels to keep off. Past
// kMostConstructionItems items, and where an item is finer than the drawing, it is
// merged, labels and all.
void writeConstruction(XmlWriter &out, const Construction &construction, const Frame &frame,
                       std::vector<PendingLabel> &labels, LineCells &lines, Drawn &drawn);

}  // namespace quorbel::cli
