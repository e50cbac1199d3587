// The layers of the mesh: its polygons and points, the selection, and the moves.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>

#include "cli/picture/layers.h"
#include "cli/picture/style.h"
#include "interface/host_api.h"

namespace quorbel::cli {

using namespace style;

namespace {

// Seeds the inverted box in polygonBox: the first vertex then replaces all four sides, since every
// finite number is below plus infinity and above minus infinity.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Long paths lose the vertices that add less than this, in pixels.
constexpr double kPathTolerance = 0.5;
// Paths of this many vertices or fewer are left exactly as they are.
constexpr std::size_t kLongPath = 16;

// Curves and bones stay open; for other types pathThrough joins the last vertex back to the first.
bool isOpen(const meshio::Polygon &polygon) {
    return polygon.type == QB_POLYGON_CURVE || polygon.type == QB_POLYGON_BONE;
}

// Drops what cannot show from a long path: vertices within a fraction of a pixel of the
// last one kept, and vertices beyond one side of the frame between two others beyond it.
void simplify(std::vector<std::optional<Pixel>> &vertices, const Rect &clip) {
    // Short paths keep each vertex, so a small polygon never loses a corner to the tolerance.
    if (vertices.size() <= kLongPath) {
        return;
    }
    std::vector<std::optional<Pixel>> kept;
    kept.reserve(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const std::optional<Pixel> &v = vertices[i];
        const bool last = i + 1 == vertices.size();
        // A vertex may go only when both neighbours exist. The last one, and those beside a gap,
        // stay, so gaps and the ends of the runs pathThrough looks for are preserved.
        if (v && !last && !kept.empty() && kept.back() && vertices[i + 1]) {
            const Pixel previous = *kept.back();
            const Pixel next = *vertices[i + 1];
            // Distance is measured from the last vertex kept, not the one just before, so slow
            // drift still shows. With x at 10.0, 10.3 and 10.6, the second is dropped (0.3) and
            // the third kept (0.6).
            const bool near = std::hypot(v->x - previous.x, v->y - previous.y) < kPathTolerance;
            // When all three lie beyond the same side, the straight line from previous to next
            // stays beyond it too, so leaving out the middle one changes nothing inside the clip.
            const bool hidden = (outcode(previous, clip) & outcode(*v, clip) & outcode(next, clip)) != 0;
            if (near || hidden) {
                continue;
            }
        }
        // Gaps are copied as well; dropping one would join two separate runs with a false line.
        kept.push_back(v);
    }
    vertices = std::move(kept);
}

// One path per polygon; `position` gives each vertex's place, or null where it has none.
template <class PositionOf>
void writeOutline(XmlWriter &out, const meshio::Polygon &polygon, const Frame &frame, PositionOf &&position) {
    std::vector<std::optional<Pixel>> vertices;
    // One place more than the points, for the closing vertex pathThrough may append; the vector is
    // moved there, capacity included.
    vertices.reserve(polygon.points.size() + 1);
    for (const int index : polygon.points) {
        const meshio::Position *p = position(index);
        vertices.push_back(p != nullptr ? std::optional<Pixel>(frame.at(*p)) : std::nullopt);
    }
    out.path(pathThrough(std::move(vertices), !isOpen(polygon), frame.clip()));
}

// The bounds of a polygon's vertices in pixels. When `any` is false no vertex had a place, and
// `rect` is still inverted and infinite, so it must not be used.
struct PixelBox {
    Rect rect;
    bool any;
};

// Vertices for which `position` gives null are skipped, so the box covers just the part that can
// be drawn.
template <class PositionOf>
PixelBox polygonBox(const meshio::Polygon &polygon, const Frame &frame, PositionOf &&position) {
    Rect r{kInfinity, kInfinity, -kInfinity, -kInfinity};
    bool any = false;
    for (const int index : polygon.points) {
        if (const meshio::Position *p = position(index)) {
            const Pixel at = frame.at(*p);
            r = {std::min(r.left, at.x), std::min(r.top, at.y), std::max(r.right, at.x), std::max(r.bottom, at.y)};
            any = true;
        }
    }
    return {r, any};
}

Attributes strokeGroup(const char *cssClass, const char *colour, double width) {
    return {{"class", cssClass}, {"fill", "none"}, {"stroke", colour}, {"stroke-width", width}};
}

// `extra` follows the coordinates; it is taken by value so its attributes can be moved out.
void writeLine(XmlWriter &out, Pixel from, Pixel to, Attributes extra = {}) {
    Attributes attributes{{"x1", from.x}, {"y1", from.y}, {"x2", to.x}, {"y2", to.y}};
    std::move(extra.begin(), extra.end(), std::back_inserter(attributes));
    out.element("line", attributes);
}

void writeCircle(XmlWriter &out, Pixel centre, double radius) {
    out.element("circle", {{"cx", centre.x}, {"cy", centre.y}, {"r", radius}});
}

// The marks drawn at each pixel so far, so that a new place where another mark already
// is gets a ring round it, larger than every mark there, and every one of them shows.
class Rings {
  public:
    // A pixel seen for the first time starts at radius 0, so a smaller mark added later never
    // shrinks what is recorded there.
    void add(Pixel p, double radius) {
        double &largest = at_[key(std::lround(p.x), std::lround(p.y))];
        largest = std::max(largest, radius);
    }
    // The radius of a ring at `p`: kTargetRadius where nothing is near, else a step
    // outside the largest mark there.
    double ringAt(Pixel p) const {
        double radius = kTargetRadius;
        const long x = std::lround(p.x);
        const long y = std::lround(p.y);
        // The neighbouring pixels are searched too, because close places can round apart: x at
        // 10.4 and 10.6 are stored under 10 and 11.
        for (long dx = -1; dx <= 1; ++dx) {
            for (long dy = -1; dy <= 1; ++dy) {
                const auto found = at_.find(key(x + dx, y + dy));
                if (found != at_.end()) {
                    radius = std::max(radius, found->second + kRingGap);
                }
            }
        }
        return radius;
    }

  private:
    // Packs x into the high half and y into the low half. The casts to 32 bits come first so that
    // a negative y does not spread its sign bits over x.
    static std::uint64_t key(long x, long y) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32U) | static_cast<std::uint32_t>(y);
    }
    std::unordered_map<std::uint64_t, double> at_;
};

// A polygon that may be outlined: its place in the mesh, the longer side of its box, and the box
// itself, kept in case it has to be merged after all.
struct Candidate {
    std::size_t index;
    double size;
    Rect box;
};

// The polygons to outline, in mesh order; those finer than the drawing, or past the
// most the file may hold, are merged instead.
std::vector<Candidate> outlinedPolygons(const Picture &picture, const Frame &frame, Raster &merged) {
    const Rect clip = frame.clip();
    const auto position = [&](int index) { return drawable(picture, index); };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < picture.polygons.size(); ++i) {
        const PixelBox box = polygonBox(picture.polygons[i], frame, position);
        // The clip is widened by a pixel on each side, so outlines at its very edge are still
        // taken. The `any` test comes first because the box means nothing without it.
        if (!box.any || !box.rect.overlaps({clip.left - 1, clip.top - 1, clip.right + 1, clip.bottom + 1})) {
            continue;
        }
        const double size = std::max(box.rect.right - box.rect.left, box.rect.bottom - box.rect.top);
        // The longer side decides: a box of 1.2 by 0.9 pixels is merged, one of 1.2 by 6 is
        // outlined. A polygon with a single point has size 0 but is not merged here.
        if (size < kSmallestOutline && picture.polygons[i].points.size() > 1) {
            merged.mark(box.rect.left, box.rect.top, box.rect.right, box.rect.bottom);
            continue;
        }
        candidates.push_back({i, size, box.rect});
    }
    // With 5,000 candidates, 4,000 are outlined and 1,000 marked on the raster. nth_element only
    // splits the two groups, without a full sort; between equal sizes at the cut either may be
    // merged.
    if (candidates.size() > kMostOutlines) {
        // The largest are outlined; the rest, the finest, are merged.
        std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kMostOutlines),
                         candidates.end(), [](const Candidate &a, const Candidate &b) { return a.size > b.size; });
        for (auto c = candidates.begin() + static_cast<std::ptrdiff_t>(kMostOutlines); c != candidates.end(); ++c) {
            merged.mark(c->box.left, c->box.top, c->box.right, c->box.bottom);
        }
        candidates.resize(kMostOutlines);
        // The split leaves the kept ones in no particular order. Sorting by index restores mesh
        // order, which decides which outline is painted over another.
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate &a, const Candidate &b) { return a.index < b.index; });
    }
    return candidates;
}

}  // namespace

PathData pathThrough(std::vector<std::optional<Pixel>> vertices, bool closed, const Rect &clip) {
    const bool complete = std::all_of(vertices.begin(), vertices.end(), [](const auto &v) { return v.has_value(); });
    // A single vertex has nothing to close to.
    closed = closed && vertices.size() >= 2;
    // Across a gap, 'Z' would return to the start of the last run, not to the polygon's first
    // vertex. Repeating the first vertex draws the closing side instead: A, B, gap, D becomes A,
    // B, gap, D, A, giving the runs A-B and D-A.
    if (closed && !complete) {
        vertices.push_back(vertices.front());
    }
    simplify(vertices, clip);
    PathData d;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // A run starts at the first vertex or just after a gap.
        const bool startsRun = vertices[i] && (i == 0 || !vertices[i - 1]);
        const bool hasNext = i + 1 < vertices.size() && vertices[i + 1];
        if (!vertices[i] || (startsRun && !hasNext)) {
            continue;  // a lone vertex is no line; its dot is drawn anyway
        }
        if (startsRun) {
            d.move(*vertices[i]);
        } else {
            d.line(*vertices[i]);
        }
    }
    // Without gaps there is one run and simplify keeps its first vertex, so 'Z' closes onto the
    // right place. Paths with gaps were closed above.
    if (!d.empty() && closed && complete) {
        d.add('Z');
    }
    return d;
}

void writePolygons(XmlWriter &out, const Picture &picture, const Frame &frame, Raster &merged, Drawn &drawn,
                   bool selected) {
    const auto position = [&](int index) { return drawable(picture, index); };
    // Has to come before `merged` is written, as this call marks the fine polygons on it.
    const std::vector<Candidate> outlined = outlinedPolygons(picture, frame, merged);
    drawn.merged = drawn.merged || merged.used();
    merged.write(out, "merged", kMergedColour);
    out.start("g", strokeGroup("polygons", kOutlineColour, kOutlineWidth));
    for (const Candidate &c : outlined) {
        writeOutline(out, picture.polygons[c.index], frame, position);
    }
    out.end("g");
    // Flags are only ever added to, so a second call for the same picture cannot clear what an
    // earlier one drew.
    drawn.outlines = drawn.outlines || !outlined.empty();
    if (!selected) {
        return;
    }
    out.start("g", strokeGroup("selected-polygons", kHighlightColour, kHighlightWidth));
    // Selected polygons are outlined whatever their size or number, even those just merged above.
    // Indices outside the mesh are skipped.
    for (const int index : picture.selectedPolygons) {
        if (inRange(index, picture.polygons.size())) {
            writeOutline(out, picture.polygons[static_cast<std::size_t>(index)], frame, position);
            drawn.polygons = true;
        }
    }
    out.end("g");
}

void writeAfter(XmlWriter &out, const Picture &picture, const Frame &frame, Drawn &drawn) {
    // Nothing changed for good when a run's result was not kept. Without a run, the moves are
    // drawn as given.
    if (picture.moves.empty() || (picture.run && !picture.run->kept)) {
        return;
    }
    // The new place of each mesh point, or null where it did not move. The pointers look into
    // `picture.moves`; if a point is moved twice, the later entry wins.
    std::vector<const meshio::Position *> moved(picture.points.size(), nullptr);
    for (const PictureMove &move : picture.moves) {
        if (movesKnownPoint(picture, move) && isFinite(move.to)) {
            moved[static_cast<std::size_t>(move.point)] = &move.to;
        }
    }
    // Moved points at their new places, the others where they were, so a polygon with one moved
    // corner is still drawn whole.
    const auto position = [&](int index) -> const meshio::Position * {
        if (inRange(index, moved.size()) && moved[static_cast<std::size_t>(index)] != nullptr) {
            return moved[static_cast<std::size_t>(index)];
        }
        return drawable(picture, index);
    };
    const Rect clip = frame.clip();
    std::vector<std::size_t> changed;
    // Stops once one polygon past the limit is found, which is enough to know there are too many.
    for (std::size_t i = 0; i < picture.polygons.size() && changed.size() <= kMostAfterOutlines; ++i) {
        const meshio::Polygon &polygon = picture.polygons[i];
        const bool touches = std::any_of(polygon.points.begin(), polygon.points.end(), [&](int index) {
            return inRange(index, moved.size()) && moved[static_cast<std::size_t>(index)] != nullptr;
        });
        // `any` needs no test here: a touched polygon has at least one finite new place, so its
        // box is real.
        if (touches && polygonBox(polygon, frame, position).rect.overlaps(clip)) {
            changed.push_back(i);
        }
    }
    // All or none: a part of them would suggest that the remaining polygons had not changed.
    if (changed.empty() || changed.size() > kMostAfterOutlines) {
        return;
    }
    out.start("g", strokeGroup("after", kMoveColour, kAfterWidth));
    for (const std::size_t i : changed) {
        writeOutline(out, picture.polygons[i], frame, position);
    }
    out.end("g");
    drawn.after = true;
}

void writeEdges(XmlWriter &out, const Picture &picture, const Frame &frame, Drawn &drawn) {
    const Rect clip = frame.clip();
    Raster merged(clip);
    out.start(
        "g",
        {{"class", "edges"}, {"stroke", kHighlightColour}, {"stroke-width", kEdgeWidth}, {"stroke-linecap", "round"}});
    std::size_t count = 0;
    for (const auto &[a, b] : picture.edges) {
        const meshio::Position *from = drawable(picture, a);
        const meshio::Position *to = drawable(picture, b);
        if (from == nullptr || to == nullptr) {
            continue;
        }
        const Pixel p = frame.at(*from);
        const Pixel q = frame.at(*to);
        // Both ends beyond the same side: the edge cannot enter the frame.
        if ((outcode(p, clip) & outcode(q, clip)) != 0) {
            continue;
        }
        drawn.edges = true;
        // Counted after the view test, so edges out of view use up none of the limit.
        if (++count > kMostEdges) {
            merged.mark(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
        } else {
            writeLine(out, p, q);
        }
    }
    out.end("g");
    merged.write(out, "edges-merged", kHighlightColour);
}

void writePoints(XmlWriter &out, const Picture &picture, const Frame &frame, Raster &merged, Drawn &drawn) {
    const Rect clip = frame.clip();
    std::vector<Pixel> inView;
    for (const meshio::Position &p : picture.points) {
        if (isFinite(p)) {
            const Pixel at = frame.at(p);
            if (clip.contains(at, 0.0)) {
                inView.push_back(at);
            }
        }
    }
    out.start("g", {{"class", "points"}, {"fill", kPointColour}});
    // Either every point gets a dot or none does; the two loops below exclude each other.
    const bool each = inView.size() <= kMostDots;
    for (std::size_t i = 0; each && i < inView.size(); ++i) {
        writeCircle(out, inView[i], kPointRadius);
    }
    // True for dots alone, not for points marked on the raster.
    drawn.points = each && !inView.empty();
    out.end("g");
    for (std::size_t i = 0; !each && i < inView.size(); ++i) {
        // Only marks the caller's raster; writing it is left to the caller's other steps, such as
        // writePolygons.
        merged.mark(inView[i]);
    }
}

std::vector<std::pair<std::size_t, Pixel>> selectedInView(const Picture &picture, const Frame &frame) {
    std::vector<std::pair<std::size_t, Pixel>> found;
    const Rect clip = frame.clip();
    for (std::size_t k = 0; k < picture.selection.size(); ++k) {
        if (const meshio::Position *p = drawable(picture, picture.selection[k])) {
            const Pixel at = frame.at(*p);
            if (clip.contains(at, 0.0)) {
                // Keeps the place in the selection, not in `found`. With the second of three
                // points out of view, the places are 0 and 2, so writeLabels can still call the
                // last one 3rd.
                found.emplace_back(k, at);
            }
        }
    }
    return found;
}

void writeSelectedPoints(XmlWriter &out, const std::vector<std::pair<std::size_t, Pixel>> &selected, const Frame &frame,
                         Drawn &drawn) {
    out.start("g", {{"class", "selection"}, {"fill", kSelectionColour}});
    const bool each = selected.size() <= kMostDots;
    if (each) {
        for (const auto &[k, at] : selected) {
            writeCircle(out, at, kSelectedRadius);
        }
    }
    out.end("g");
    if (!each) {
        Raster merged(frame.clip());
        for (const auto &[k, at] : selected) {
            merged.mark(at);
        }
        merged.write(out, "selection-merged", kSelectionColour, kMergedSelectionOpacity);
    }
    // Set for dots and merged cells alike, unlike `points`.
    drawn.selection = !selected.empty();
}

void writeMoves(XmlWriter &out, const Picture &picture, const std::vector<std::pair<std::size_t, Pixel>> &selected,
                const Frame &frame, Drawn &drawn) {
    const Rect clip = frame.clip();
    std::vector<const PictureMove *> inView;
    for (const PictureMove &move : picture.moves) {
        if (!movesKnownPoint(picture, move) || !isFinite(move.to)) {
            continue;
        }
        const meshio::Position *from = drawable(picture, move.point);
        // Seen when the target circle may reach into the clip, or when the arrow's ends are not
        // both beyond one side. Without a drawable old place, only the circle counts.
        const bool seen = clip.contains(frame.at(move.to), kTargetRadius) ||
                          (from != nullptr && (outcode(frame.at(*from), clip) & outcode(frame.at(move.to), clip)) == 0);
        if (seen) {
            inView.push_back(&move);
        }
    }
    drawn.moves = !inView.empty();
    out.start("g", strokeGroup("moves", kMoveColour, kMoveWidth));
    const bool each = inView.size() <= kMostMoves;
    Rings rings;
    // Rings make room for selection dots only where those are drawn one by one, so the limit is
    // the one writeSelectedPoints uses.
    if (each && selected.size() <= kMostDots) {
        for (const auto &[k, at] : selected) {
            rings.add(at, kSelectedRadius);
        }
    }
    for (std::size_t i = 0; each && i < inView.size(); ++i) {
        const PictureMove *move = inView[i];
        const Pixel to = frame.at(move->to);
        // Asked before this ring is added, or it would step outside itself. Two moves to one
        // otherwise empty place get kTargetRadius, then kTargetRadius + kRingGap, and both circles
        // show.
        const double radius = rings.ringAt(to);
        rings.add(to, radius);
        if (const meshio::Position *from = drawable(picture, move->point)) {
            const Pixel start = frame.at(*from);
            Pixel tip = to;
            const double length = std::hypot(to.x - start.x, to.y - start.y);
            // For a move from (0, 0) to (30, 40) with radius 5, the length is 50 and the tip (27,
            // 36). Shorter moves run to the centre, which also keeps a move of length 0 out of the
            // division.
            if (length > kArrowMinLength) {
                // The arrowhead stops at the hollow circle instead of covering it.
                tip = {to.x - (to.x - start.x) / length * radius, to.y - (to.y - start.y) / length * radius};
            }
            // The marker is found by its id, so the same document has to define `arrow`.
            writeLine(out, start, tip, {{"marker-end", "url(#arrow)"}});
        }
        writeCircle(out, to, radius);
    }
    out.end("g");
    // Past the limit only the new places are marked; the arrows and old places are not drawn.
    if (!each) {
        Raster merged(clip);
        for (const PictureMove *move : inView) {
            merged.mark(frame.at(move->to));
        }
        merged.write(out, "moves-merged", kMoveColour);
    }
}

}  // namespace quorbel::cli
