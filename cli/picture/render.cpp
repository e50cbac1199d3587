// Renders a command's before-and-after picture as a standalone SVG document: the mesh
// around the selection, the moves, the command's construction, a key and a scale.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/picture/construction.h"
#include "cli/picture/key.h"
#include "cli/picture/labels.h"
#include "cli/picture/layers.h"
#include "cli/picture/merge.h"
#include "cli/picture/picture.h"
#include "cli/picture/style.h"
#include "cli/picture/view.h"
#include "cli/picture/xml_writer.h"

namespace quorbel::cli {

using namespace style;

namespace {

// The drawing, bottom layer first; gives what it drew, for the key.
Drawn writeDrawing(XmlWriter &out, const Picture &picture, const Construction &construction, const Frame &frame) {
    // Filled by the writers below and read by keyOf in writeBottom, so the drawing has to be
    // finished before the key is laid out.
    Drawn drawn;
    Raster merged(frame.clip());
    // Before the polygons, whose raster the points may join; drawn above the construction.
    XmlWriter points;
    writePoints(points, picture, frame, merged, drawn);
    // What the construction measured along the selection is drawn once, as measured.
    writePolygons(out, picture, frame, merged, drawn, !construction.tracesSelection);
    writeAfter(out, picture, frame, drawn);
    if (!construction.tracesSelection) {
        writeEdges(out, picture, frame, drawn);
    }
    std::vector<PendingLabel> pending;
    LineCells lines(frame.clip());
    writeConstruction(out, construction, frame, pending, lines, drawn);
    // The points, buffered in their own writer, land here: over the polygons, edges and
    // construction, under the selected points and the moves.
    out.insert(std::move(points));
    // Worked out once and shared, so that the marks, the arrows and the labels agree on where each
    // selected point falls.
    const std::vector<std::pair<std::size_t, Pixel>> selected = selectedInView(picture, frame);
    writeSelectedPoints(out, selected, frame, drawn);
    writeMoves(out, picture, selected, frame, drawn);
    // Counts picture.selection itself, so duplicates and indices without a drawable point count
    // too, which `selected` may lack.
    drawn.selected = picture.selection.size();
    // Capped by the selection's size: an order of 3 points with 2 selected gives 2. Set before
    // writeLabels, which takes it.
    drawn.ordered = std::min(orderedPoints(picture), drawn.selected);
    writeLabels(out, picture.selection, selected, drawn.ordered, pending, lines, frame);  // last: above every arrow
    return drawn;
}

// The caption, the key and the legend from the drawing's bottom; gives the document's height.
double writeBottom(XmlWriter &out, const Picture &picture, const Construction &construction, const Drawn &drawn,
                   const Frame &frame, View view) {
    // Stays the baseline when there is no caption, so the key then starts kCaptionGap + kKeyGap =
    // 40 pixels below the drawing.
    double captionY = frame.bottom() + kCaptionGap;
    // The wrapping width is scaled by 11/13: the 584 pixels between the pads become about 494 at
    // kFontSize, which hold as many characters.
    if (const std::optional<std::string> caption = captionOf(picture, construction)) {
        // Wrapped in the caption's larger font, each line centred.
        const std::vector<std::string> lines = wrapText(*caption, (kWidth - 2 * kPad) * kFontSize / kCaptionFontSize);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Stepping before each line but the first leaves captionY on the last baseline, from
            // which the key is placed; three lines move it by 32.
            if (i > 0) {
                captionY += kCaptionRow;
            }
            out.element("text",
                        {{"class", "caption"},
                         {"x", kWidth / 2},
                         {"y", captionY},
                         {"text-anchor", "middle"},
                         {"font-size", kCaptionFontSize},
                         {"fill", kTextColour}},
                        lines[i]);
        }
    }
    // The legend hangs from what writeKey returns, so a key with more rows pushes the legend and
    // the document's height down.
    const double legendY = writeKey(out, keyOf(drawn, construction, frame), captionY + kKeyGap) + kLegendGap;
    writeLegend(out, view, frame, legendY);
    return legendY + kBottomPad;
}

// The reference point (10, 5) is the triangle's tip, so the head ends exactly where its line ends.
// Marker sizes count in line widths: on a 1.5 pixel line the head is 9 pixels.
void writeMarker(XmlWriter &out, const char *id, const char *colour) {
    out.start("marker", {{"id", id},
                         {"viewBox", "0 0 10 10"},
                         {"refX", 10.0},
                         {"refY", 5.0},
                         {"markerWidth", 6.0},
                         {"markerHeight", 6.0},
                         {"orient", "auto"}});
    out.path(PathData().move({0, 0}).line({10, 5}).line({0, 10}).add('Z'), {{"fill", colour}});
    out.end("marker");
}

Attributes rectOf(const Rect &r) {
    return {{"x", r.left}, {"y", r.top}, {"width", r.right - r.left}, {"height", r.bottom - r.top}};
}

// A marker does not take the colour of the line it ends, hence one for each colour. The ids are
// what url(#...) references name, so both must change together.
void writeDefinitions(XmlWriter &out, const Rect &clip) {
    out.start("defs");
    writeMarker(out, "arrow", kMoveColour);
    writeMarker(out, "tangent", kCurveColour);
    writeMarker(out, "axis", kQuietTextColour);
    out.start("clipPath", {{"id", "frame"}});
    out.element("rect", rectOf(clip));
    out.end("clipPath");
    out.end("defs");
}

}  // namespace

// Matches exactly, case included: "XY" and empty text give std::nullopt.
std::optional<View> parseView(std::string_view text) {
    if (text == "xy") {
        return View::XY;
    }
    if (text == "zx" || text == "xz") {
        return View::ZX;
    }
    if (text == "yz") {
        return View::YZ;
    }
    if (text == "auto") {
        return View::Auto;
    }
    return std::nullopt;
}

View bestView(const Picture &picture) { return bestViewOf(picture, constructionPoints(constructionOf(picture))); }

std::string renderSvg(const Picture &picture, View view) {
    const Construction construction = constructionOf(picture);
    const std::vector<meshio::Position> constructed = constructionPoints(construction);
    // Resolved before axesOf, which would treat Auto as XY; the legend also gets the view really
    // drawn.
    if (view == View::Auto) {
        view = bestViewOf(picture, constructed);
    }
    const Frame frame = frameFor(picture, constructed, axesOf(view));
    const std::string mode = modeOf(picture);
    const Rect clip = frame.clip();

    // The drawing and the bottom are written to buffers first, because the svg start tag needs the
    // height, and that is known only once the caption, key and legend are laid out.
    XmlWriter drawing;
    const Drawn drawn = writeDrawing(drawing, picture, construction, frame);
    XmlWriter bottom;
    const double height = writeBottom(bottom, picture, construction, drawn, frame, view);

    XmlWriter out;
    // Both sizes are read before the buffers are moved from; the 2048 is spare room for what is
    // written here directly.
    out.reserve(drawing.size() + bottom.size() + 2048);
    out.declaration();
    out.start("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                      {"version", "1.1"},
                      {"width", kWidth},
                      {"height", height},
                      {"viewBox", "0 0 " + numberText(kWidth) + ' ' + numberText(height)},
                      {"font-family", kFontFamily}});
    writeDefinitions(out, clip);
    out.element("rect", {{"class", "background"}, {"width", "100%"}, {"height", "100%"}, {"fill", kBackgroundColour}});
    out.element("text",
                {{"class", "title"},
                 {"x", kWidth / 2},
                 {"y", kTitleBaseline},
                 {"text-anchor", "middle"},
                 {"font-size", kTitleFontSize},
                 {"font-weight", "bold"},
                 {"fill", kTextColour}},
                mode.empty() ? picture.title : picture.title + ": " + mode);
    // Only the drawing is clipped; the title and the bottom stay outside the group. The clip lies
    // 6 pixels in from the sides, leaving 22 of the 28 pixel pad for labels.
    out.start("g", {{"class", "view"}, {"clip-path", "url(#frame)"}});
    out.insert(std::move(drawing));
    out.end("g");
    // Zoomed in, the mesh can run past the clip, so a border shows where it is cut. Drawn after
    // the group closes, or the clip would remove the outer half of its stroke.
    if (frame.zoomed()) {
        Attributes attributes{{"class", "frame"}};
        const Attributes rect = rectOf(clip);
        attributes.insert(attributes.end(), rect.begin(), rect.end());
        attributes.emplace_back("fill", "none");
        attributes.emplace_back("stroke", kOutlineColour);
        out.element("rect", attributes);
    }
    out.insert(std::move(bottom));
    out.end("svg");
    return out.take();
}

}  // namespace quorbel::cli
