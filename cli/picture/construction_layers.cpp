// The layer of the command's construction: its strokes, arcs, right-angle marks and
// dimension lines, with their labels left for the label layer.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <string>

#include "cli/picture/layers.h"
#include "cli/picture/style.h"

namespace quorbel::cli {

using namespace style;

namespace {

// The arc of an angle is drawn in this many straight steps.
constexpr int kArcSteps = 24;
// An arc's radius is this share of its shorter arm, within kSmallestArc and kLargestArc.
constexpr double kArcShare = 0.3;
// Half of a tick's extent along the dimension line and also across it, so a tick spans 8 by 8
// pixels and is about 11.3 long from end to end.
constexpr double kTickSize = 4.0;
// The extension lines of a dimension, from and beyond its line.
constexpr double kExtensionStart = 3.0;
constexpr double kExtensionBeyond = 4.0;

// The construction ink leaves the switch and takes the return after it, so a value outside the
// enum would get that colour too. The result is never null, which lets MergedInks::write use null
// for "nothing merged".
const char *inkColour(Ink ink) {
    switch (ink) {
    case Ink::Measured: return kMeasuredColour;
    case Ink::Curve: return kCurveColour;
    case Ink::Construction: break;
    }
    return kConstructionColour;
}

const char *inkClass(Ink ink) {
    switch (ink) {
    case Ink::Measured: return "measured";
    case Ink::Curve: return "curve";
    case Ink::Construction: break;
    }
    return "line";
}

// Moves `distance` pixels only when `direction` has unit length, as the results of directionOf do.
Pixel offsetPixel(Pixel p, Pixel direction, double distance) {
    return {p.x + direction.x * distance, p.y + direction.y * distance};
}

// The unit direction from a to b, in pixels; nothing when they coincide.
std::optional<Pixel> directionOf(Pixel a, Pixel b) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Written as a negated comparison so that a NaN length is refused along with one near zero;
    // the second test refuses an infinite one. What gets past can be divided by.
    if (!(length > 1e-9) || !std::isfinite(length)) {
        return std::nullopt;
    }
    return Pixel{(b.x - a.x) / length, (b.y - a.y) / length};
}

// Callers test this before they project, so one bad coordinate drops the whole arc, mark or
// dimension instead of reaching the path data.
bool allFinite(std::initializer_list<const meshio::Position *> points) {
    return std::all_of(points.begin(), points.end(), [](const meshio::Position *p) { return isFinite(*p); });
}

// A hidden item is skipped entirely, labels included. A merged one keeps only its strokes and
// dimension lines, as raster marks.
enum class ItemState : unsigned char { Hidden, Drawn, Merged };

// Each item's fate: out of view, drawn, or merged for being finer than the drawing or
// past the most the file may hold. Items are drawn in order, so the first ones show.
std::vector<ItemState> itemStates(const Construction &c, const Frame &frame, std::size_t &drawnCount) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Each box begins inside out, so the first point included sets all four sides. An item that
    // gets no finite point keeps left > right and stays hidden below.
    std::vector<Rect> boxes(c.items, Rect{kInfinity, kInfinity, -kInfinity, -kInfinity});
    const auto include = [&](int item, const meshio::Position &p) {
        // Parts of the whole carry kWhole, which is -1, and belong to no box. The sign is tested
        // before the cast, which would turn -1 into a huge index.
        if (item < 0 || static_cast<std::size_t>(item) >= boxes.size() || !isFinite(p)) {
            return;
        }
        const Pixel at = frame.at(p);
        Rect &r = boxes[static_cast<std::size_t>(item)];
        r = {std::min(r.left, at.x), std::min(r.top, at.y), std::max(r.right, at.x), std::max(r.bottom, at.y)};
    };
    for (const Stroke &stroke : c.strokes) {
        for (const meshio::Position &p : stroke.path) {
            include(stroke.item, p);
        }
    }
    // An arc or a mark counts by its vertex or corner alone, since its arms' far points serve to
    // aim and size it and are not drawn by it. An item with nothing else therefore has a box of no
    // size.
    for (const AngleArc &arc : c.arcs) {
        include(arc.item, arc.vertex);
    }
    for (const RightAngleMark &mark : c.marks) {
        include(mark.item, mark.corner);
    }
    for (const Dimension &dimension : c.dimensions) {
        include(dimension.item, dimension.from);
        include(dimension.item, dimension.to);
    }
    const Rect clip = frame.clip();
    std::vector<ItemState> states(c.items, ItemState::Hidden);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Rect &box = boxes[i];
        // The box is tested one pixel larger to the right and below, so that a single point or a
        // level line still has an area to overlap with.
        if (box.left > box.right || !Rect{box.left, box.top, box.right + 1, box.bottom + 1}.overlaps(clip)) {
            continue;
        }
        // The longer side decides: a long, thin item is not fine, however narrow it is.
        const bool fine = std::max(box.right - box.left, box.bottom - box.top) < kSmallestOutline;
        // The count is the caller's and goes on from the value it had. Hidden items do not use it
        // up, so the limit applies to the items in view, lowest index first.
        states[i] = !fine && drawnCount < kMostConstructionItems ? ItemState::Drawn : ItemState::Merged;
        drawnCount += states[i] == ItemState::Drawn ? 1U : 0U;
    }
    return states;
}

// The merged parts of the construction, a raster for each ink.
class MergedInks {
  public:
    // The rasters stand in the order of Ink's enumerators, because of() and write() index them by
    // the enum's value. A new ink needs a raster here and a place in write()'s list.
    explicit MergedInks(const Rect &clip) : rasters_{Raster(clip), Raster(clip), Raster(clip)} {}

    Raster &of(Ink ink) { return rasters_[static_cast<std::size_t>(ink)]; }
    void line(Ink ink, const Frame &frame, const meshio::Position &a, const meshio::Position &b) {
        if (isFinite(a) && isFinite(b)) {
            of(ink).markLine(frame.at(a), frame.at(b));
        }
    }
    void stroke(const Stroke &stroke, const Frame &frame) {
        for (std::size_t i = 1; i < stroke.path.size(); ++i) {
            line(stroke.ink, frame, stroke.path[i - 1], stroke.path[i]);
        }
        // Closing needs at least three points; with two, the closing line would only retrace the
        // first segment.
        if (stroke.closed && stroke.path.size() > 2) {
            line(stroke.ink, frame, stroke.path.back(), stroke.path.front());
        }
    }
    // Under the lines drawn one by one; gives the colour of what was merged.
    const char *write(XmlWriter &out) const {
        const char *colour = nullptr;
        // The colour returned is that of the first used ink in this order, even when several were
        // merged, because the key has one entry for all of them. It is null when no raster was
        // marked.
        for (const Ink ink : {Ink::Construction, Ink::Measured, Ink::Curve}) {
            const Raster &raster = rasters_[static_cast<std::size_t>(ink)];
            if (raster.used()) {
                raster.write(out, "construction-merged", inkColour(ink));
                colour = colour != nullptr ? colour : inkColour(ink);
            }
        }
        return colour;
    }

  private:
    std::array<Raster, 3> rasters_;
};

// A stroke as a path, unless it has more vertices than can show: then it is merged.
void writeStroke(XmlWriter &out, const Stroke &stroke, const Frame &frame, MergedInks &merged, LineCells &lines) {
    // A point that is not finite keeps its place as an empty vertex. Dropping it would make the
    // loop below join its two neighbours with a line the stroke does not have.
    std::vector<std::optional<Pixel>> vertices;
    vertices.reserve(stroke.path.size());
    for (const meshio::Position &p : stroke.path) {
        vertices.push_back(isFinite(p) ? std::optional<Pixel>(frame.at(p)) : std::nullopt);
    }
    // The segments are recorded before the path is built, because the vertices are moved into
    // pathThrough afterwards. A stroke that is then merged for its length has thus been recorded
    // in `lines`, unlike the strokes of a merged item.
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        if (vertices[i - 1] && vertices[i]) {
            lines.add(*vertices[i - 1], *vertices[i]);
        }
    }
    if (stroke.closed && vertices.size() > 2 && vertices.front() && vertices.back()) {
        lines.add(*vertices.back(), *vertices.front());
    }
    const PathData d = pathThrough(std::move(vertices), stroke.closed, frame.clip());
    // The count is of the commands in the finished path, not of the points in the stroke. Merging
    // here can happen when no item was merged, which is why keyOf has a second wording for it.
    if (d.commands() > kMostPathVertices) {
        merged.stroke(stroke, frame);
        return;
    }
    Attributes attributes{{"class", inkClass(stroke.ink)}, {"stroke", inkColour(stroke.ink)}};
    // The other inks inherit their width from the group that writeConstruction opens.
    if (stroke.ink == Ink::Measured) {
        attributes.emplace_back("stroke-width", kMeasuredWidth);
    }
    if (stroke.dashed) {
        attributes.emplace_back("stroke-dasharray", kConstructionDashes);
    }
    if (stroke.arrow) {
        attributes.emplace_back("marker-end", "url(#tangent)");
    }
    out.path(d, attributes);
}

// The arc of an angle, drawn in the picture's plane at a fixed radius, with the label's
// place beyond its middle.
void writeArc(XmlWriter &out, const AngleArc &arc, const Frame &frame, std::vector<PendingLabel> &labels,
              LineCells &lines) {
    if (!allFinite({&arc.vertex, &arc.from, &arc.to})) {
        return;
    }
    const Pixel v = frame.at(arc.vertex);
    const Pixel a = frame.at(arc.from);
    const Pixel b = frame.at(arc.to);
    const std::optional<Pixel> da = directionOf(v, a);
    const std::optional<Pixel> db = directionOf(v, b);
    // An arm whose end falls on the vertex in this view, such as one seen end on, has no
    // direction, so neither the arc nor its label is drawn.
    if (!da || !db) {
        return;
    }
    const double shortest = std::min(std::hypot(a.x - v.x, a.y - v.y), std::hypot(b.x - v.x, b.y - v.y));
    // The ring is added after the clamp, so arcs on different rings stay apart even when both
    // radii are held at a limit. A shorter arm of 100 pixels asks for 30 before the clamp.
    const double radius = std::clamp(shortest * kArcShare, kSmallestArc, kLargestArc) + kRingStep * arc.ring;
    const double start = std::atan2(da->y, da->x);
    // Both angles lie within half a turn of zero, so their difference can reach almost a full
    // turn. From 170° to -170° it is -340°, which the loop below turns into 20°. This is the angle
    // as projected; the label's text is printed as given and not worked out from it.
    double sweep = std::atan2(db->y, db->x) - start;
    // The angle between the arms, under half a turn, either way round.
    while (sweep > std::numbers::pi) {
        sweep -= 2 * std::numbers::pi;
    }
    while (sweep < -std::numbers::pi) {
        sweep += 2 * std::numbers::pi;
    }
    PathData d;
    Pixel previous{};
    // Both ends are included, which makes 25 points for 24 steps; a sweep of 90° advances 3.75° a
    // step. `previous` is first read at the second point, after it has been set.
    for (int i = 0; i <= kArcSteps; ++i) {
        const double t = start + sweep * i / kArcSteps;
        const Pixel p{v.x + radius * std::cos(t), v.y + radius * std::sin(t)};
        if (i == 0) {
            d.move(p);
        } else {
            d.line(p);
            lines.add(previous, p);
        }
        previous = p;
    }
    if (arc.ink == Ink::Construction) {
        out.path(d);
    } else {
        out.path(d, {{"stroke", inkColour(arc.ink)}});
    }
    if (!arc.text.empty()) {
        // Half the signed sweep gives the bisector whichever way the arc turns. The label gets
        // this direction along with its place, so the label layer knows which way is outward.
        const double middle = start + sweep / 2;
        const double reach = radius + kArcLabelDistance;
        const Pixel outward{std::cos(middle), std::sin(middle)};
        labels.push_back({offsetPixel(v, outward, reach), arc.text, kTextColour, false, outward});
    }
}

// Draws the two outer sides of a small square whose other two sides lie along the arms. Its edges
// follow the arms as projected, so a right angle seen at a slant gets a slanted mark.
void writeMark(XmlWriter &out, const RightAngleMark &mark, const Frame &frame, LineCells &lines) {
    if (!allFinite({&mark.corner, &mark.first, &mark.second})) {
        return;
    }
    const Pixel c = frame.at(mark.corner);
    const std::optional<Pixel> u = directionOf(c, frame.at(mark.first));
    const std::optional<Pixel> w = directionOf(c, frame.at(mark.second));
    if (!u || !w) {
        return;
    }
    const Pixel first = offsetPixel(c, *u, kMarkSize);
    const Pixel square = offsetPixel(first, *w, kMarkSize);
    const Pixel second = offsetPixel(c, *w, kMarkSize);
    lines.add(first, square);
    lines.add(square, second);
    PathData d;
    d.move(first).line(square).line(second);
    out.path(d);
}

void writeDimension(XmlWriter &out, const Dimension &dimension, const Frame &frame, std::vector<PendingLabel> &labels,
                    LineCells &lines) {
    if (!allFinite({&dimension.from, &dimension.to})) {
        return;
    }
    const Pixel a = frame.at(dimension.from);
    const Pixel b = frame.at(dimension.to);
    const std::optional<Pixel> u = directionOf(a, b);
    // When both ends fall on one pixel position there is no side to draw on, but the length is
    // still labelled there. An arc in the same case is dropped.
    if (!u) {
        labels.push_back({a, dimension.text, kConstructionColour});
        return;
    }
    // Beside the line, on its left as drawn: extension lines, the dimension line, ticks.
    const Pixel n{u->y, -u->x};
    // For a line going right, u is (1, 0) and n is (0, -1), which is up where y grows downward.
    // Swapping `from` and `to` puts the dimension on the other side.
    const Pixel a1 = offsetPixel(a, n, kDimensionOffset);
    const Pixel b1 = offsetPixel(b, n, kDimensionOffset);
    PathData d;
    d.move(offsetPixel(a, n, kExtensionStart)).line(offsetPixel(a, n, kDimensionOffset + kExtensionBeyond));
    d.move(offsetPixel(b, n, kExtensionStart)).line(offsetPixel(b, n, kDimensionOffset + kExtensionBeyond));
    d.move(a1).line(b1);
    lines.add(offsetPixel(a, n, kExtensionStart), offsetPixel(a, n, kDimensionOffset + kExtensionBeyond));
    lines.add(offsetPixel(b, n, kExtensionStart), offsetPixel(b, n, kDimensionOffset + kExtensionBeyond));
    lines.add(a1, b1);
    for (const Pixel end : {a1, b1}) {
        // Since u and n are perpendicular unit vectors, their difference lies at 45° to the line,
        // so the ticks slant alike at both ends.
        const Pixel tick{(u->x - n.x) * kTickSize, (u->y - n.y) * kTickSize};
        d.move({end.x - tick.x, end.y - tick.y}).line({end.x + tick.x, end.y + tick.y});
    }
    out.path(d);
    const Pixel middle{(a1.x + b1.x) / 2, (a1.y + b1.y) / 2};
    labels.push_back({offsetPixel(middle, n, kDimensionLabelDistance), dimension.text, kConstructionColour, false, n});
}

}  // namespace

// Sorts the items first, then writes strokes, arcs, marks and dimensions, and hands labels on
// through `labels`. It also fills the fields of `drawn` that keyOf reads for its merged entry, so
// the key has to be made after this call.
void writeConstruction(XmlWriter &out, const Construction &c, const Frame &frame, std::vector<PendingLabel> &labels,
                       LineCells &lines, Drawn &drawn) {
    const std::vector<ItemState> states = itemStates(c, frame, drawn.itemsDrawn);
    // Parts of the whole, and parts whose item is out of range, are drawn regardless of the limits
    // on items.
    const auto stateOf = [&](int item) {
        return item < 0 || static_cast<std::size_t>(item) >= states.size() ? ItemState::Drawn
                                                                           : states[static_cast<std::size_t>(item)];
    };
    drawn.itemsMerged = std::find(states.begin(), states.end(), ItemState::Merged) != states.end();
    MergedInks merged(frame.clip());
    // The parts go to a writer of their own because the rasters belong beneath them in the output,
    // yet are complete only after the last stroke and dimension has been handled.
    XmlWriter drawing;
    for (const Stroke &stroke : c.strokes) {
        const ItemState state = stateOf(stroke.item);
        if (state == ItemState::Drawn) {
            writeStroke(drawing, stroke, frame, merged, lines);
        } else if (state == ItemState::Merged) {
            // The raster keeps only the segments; dashes and arrowheads are lost.
            merged.stroke(stroke, frame);
        }
    }
    drawing.start("g", {{"class", "arcs"}, {"stroke", kConstructionColour}});
    for (const AngleArc &arc : c.arcs) {
        // Arcs and marks of a merged item leave no trace, and their labels go with them.
        if (stateOf(arc.item) == ItemState::Drawn) {
            writeArc(drawing, arc, frame, labels, lines);
        }
    }
    drawing.end("g");
    drawing.start("g", {{"class", "marks"}, {"stroke", kConstructionColour}});
    for (const RightAngleMark &mark : c.marks) {
        if (stateOf(mark.item) == ItemState::Drawn) {
            writeMark(drawing, mark, frame, lines);
        }
    }
    drawing.end("g");
    drawing.start("g", {{"class", "dimensions"}, {"stroke", kConstructionColour}});
    for (const Dimension &dimension : c.dimensions) {
        const ItemState state = stateOf(dimension.item);
        if (state == ItemState::Drawn) {
            writeDimension(drawing, dimension, frame, labels, lines);
        } else if (state == ItemState::Merged) {
            // A merged dimension marks the measured length itself, not the line offset beside it,
            // and its text is dropped.
            merged.line(Ink::Construction, frame, dimension.from, dimension.to);
        }
    }
    drawing.end("g");
    out.start("g", {{"class", "construction"}, {"fill", "none"}, {"stroke-width", kConstructionWidth}});
    // Must come before the insert, so that the merged parts lie under the ones drawn singly.
    drawn.constructionMerged = merged.write(out);
    out.insert(std::move(drawing));
    out.end("g");
    // Notes belong to no item, so merging does not remove them; only a position that is not finite
    // does.
    for (const Note &note : c.notes) {
        if (isFinite(note.at)) {
            labels.push_back({frame.at(note.at), note.text, inkColour(note.ink), true});
        }
    }
}

}  // namespace quorbel::cli
