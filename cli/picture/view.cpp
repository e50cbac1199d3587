// The view: its plane, its frame, and where model positions fall in the document.
#include "cli/picture/view.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "cli/picture/style.h"

namespace quorbel::cli {

using namespace style;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The view zooms to the selection when that draws it at least this much larger than the
// whole mesh would, and leaves this share of the selection's extent around it.
constexpr double kZoomGain = 4.0;
constexpr double kContextMargin = 0.2;
// A selection of one point, zoomed to: this share of the whole mesh's extent around it.
constexpr double kSinglePointContext = 0.05;

// Pixels per model unit that fit the box into the drawing; infinite for a box of no extent.
double scaleToFit(const Box &box) {
    const double scaleRight = box.halfRight() > 0.0 ? (kWidth / 2 - kPad) / box.halfRight() : kInfinity;
    const double scaleUp = box.halfUp() > 0.0 ? (kMaxDrawingHeight / 2) / box.halfUp() : kInfinity;
    return std::min(scaleRight, scaleUp);
}

// The points a picture is about, as `core`: the selection, its edges and polygons; and
// as `context`, the points of the polygons the selected points and edges belong to.
// Both empty when nothing is selected.
struct Involved {
    std::vector<bool> core;
    std::vector<bool> context;
};

Involved involvedPoints(const Picture &picture) {
    std::vector<bool> marked(picture.points.size(), false);
    bool any = false;
    const auto markPoint = [&](int index) {
        if (inRange(index, marked.size())) {
            marked[static_cast<std::size_t>(index)] = true;
            any = true;
        }
    };
    for (const int index : picture.selection) {
        markPoint(index);
    }
    for (const auto &[a, b] : picture.edges) {
        markPoint(a);
        markPoint(b);
    }
    if (!any && picture.selectedPolygons.empty()) {
        return {};
    }
    Involved involved{marked, std::vector<bool>(picture.points.size(), false)};
    for (const meshio::Polygon &polygon : picture.polygons) {
        const bool touches = any && std::any_of(polygon.points.begin(), polygon.points.end(), [&](int index) {
                                 return inRange(index, marked.size()) && marked[static_cast<std::size_t>(index)];
                             });
        if (touches) {
            for (const int index : polygon.points) {
                if (inRange(index, involved.context.size())) {
                    involved.context[static_cast<std::size_t>(index)] = true;
                }
            }
        }
    }
    for (const int index : picture.selectedPolygons) {
        if (inRange(index, picture.polygons.size())) {
            for (const int point : picture.polygons[static_cast<std::size_t>(index)].points) {
                if (inRange(point, involved.core.size())) {
                    involved.core[static_cast<std::size_t>(point)] = true;
                }
            }
        }
    }
    return involved;
}

// The axis plane that the points' own plane faces most: the one onto which they spread
// over the largest area. Nothing when they lie on a line.
std::optional<View> planeView(const std::vector<meshio::Position> &points) {
    if (points.size() < 3) {
        return std::nullopt;
    }
    // Scaled into [-1, 1] first, so that no square overflows.
    double largest = 0.0;
    for (const meshio::Position &p : points) {
        largest = std::max({largest, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    }
    if (!(largest > 0.0)) {
        return std::nullopt;
    }
    std::array<double, 3> mean{};
    for (const meshio::Position &p : points) {
        for (std::size_t a = 0; a < 3; ++a) {
            mean[a] += p[a] / largest;
        }
    }
    for (double &m : mean) {
        m /= static_cast<double>(points.size());
    }
    std::array<std::array<double, 3>, 3> covariance{};
    for (const meshio::Position &p : points) {
        for (std::size_t a = 0; a < 3; ++a) {
            for (std::size_t b = 0; b < 3; ++b) {
                covariance[a][b] += (p[a] / largest - mean[a]) * (p[b] / largest - mean[b]);
            }
        }
    }
    const auto area = [&](std::size_t a, std::size_t b) {
        return covariance[a][a] * covariance[b][b] - covariance[a][b] * covariance[a][b];
    };
    const double trace = covariance[0][0] + covariance[1][1] + covariance[2][2];
    const std::array<std::pair<double, View>, 3> planes = {
        {{area(0, 1), View::XY}, {area(0, 2), View::ZX}, {area(1, 2), View::YZ}}};
    const auto best =
        std::max_element(planes.begin(), planes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Collinear points leave only rounding in every area.
    if (!(best->first > 1e-9 * trace * trace)) {
        return std::nullopt;
    }
    return best->second;
}

// The axis plane seen along the axis in which the points spread least.
View leastSpreadView(const std::vector<meshio::Position> &points) {
    std::array<double, 3> spread{};
    if (!points.empty()) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const auto [low, high] = std::minmax_element(
                points.begin(), points.end(),
                [axis](const meshio::Position &a, const meshio::Position &b) { return a[axis] < b[axis]; });
            spread[axis] = (*high)[axis] - (*low)[axis];
        }
    }
    if (spread[2] <= spread[1] && spread[2] <= spread[0]) {
        return View::XY;
    }
    return spread[1] <= spread[0] ? View::ZX : View::YZ;
}

// `core` grown toward `context`, which holds it, as far as keeps the drawing of it at
// least kZoomGain times the whole mesh's scale; `core` itself when that cannot be kept.
Box withContext(const Box &core, const Box &context, double wholeScale) {
    const double most = kZoomGain * wholeScale * (1.0 + kContextMargin);
    const std::array<double, 2> limit = {(kWidth / 2 - kPad) / most, (kMaxDrawingHeight / 2) / most};
    const std::array<double, 2> from = {core.halfRight(), core.halfUp()};
    const std::array<double, 2> to = {context.halfRight(), context.halfUp()};
    // Every side moves the same share of its way, so each half grows in step with it.
    double share = 1.0;
    for (std::size_t axis = 0; axis < 2; ++axis) {
        if (to[axis] > limit[axis]) {
            share =
                std::min(share, from[axis] < limit[axis] ? (limit[axis] - from[axis]) / (to[axis] - from[axis]) : 0.0);
        }
    }
    // Weighted, not offset: the distance between two finite sides can overflow.
    Box box = core;
    for (std::size_t axis = 0; axis < 2; ++axis) {
        box.low[axis] = core.low[axis] * (1.0 - share) + context.low[axis] * share;
        box.high[axis] = core.high[axis] * (1.0 - share) + context.high[axis] * share;
    }
    const bool finite = std::isfinite(box.low[0]) && std::isfinite(box.low[1]) && std::isfinite(box.high[0]) &&
                        std::isfinite(box.high[1]);
    return finite ? box : core;
}

}  // namespace

Axes axesOf(View view) {
    switch (view) {
    case View::ZX: return {0, 2};
    case View::YZ: return {1, 2};
    case View::XY:
    case View::Auto: break;
    }
    return {0, 1};
}

const char *viewName(View view) {
    switch (view) {
    case View::ZX: return "x-z";
    case View::YZ: return "y-z";
    case View::XY:
    case View::Auto: break;
    }
    return "x-y";
}

const char *axisName(std::size_t axis) {
    static constexpr std::array<const char *, 3> kNames = {"x", "y", "z"};
    return kNames[axis];
}

bool isFinite(const meshio::Position &p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

bool inRange(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

const meshio::Position *drawable(const Picture &picture, int index) {
    if (!inRange(index, picture.points.size())) {
        return nullptr;
    }
    const meshio::Position &p = picture.points[static_cast<std::size_t>(index)];
    return isFinite(p) ? &p : nullptr;
}

bool movesKnownPoint(const Picture &picture, const PictureMove &move) {
    return inRange(move.point, picture.points.size());
}

unsigned outcode(Pixel p, const Rect &clip) {
    return (p.x < clip.left ? 1u : 0u) | (p.x > clip.right ? 2u : 0u) | (p.y < clip.top ? 4u : 0u) |
           (p.y > clip.bottom ? 8u : 0u);
}

Box::Box() : low{kInfinity, kInfinity}, high{-kInfinity, -kInfinity} {}

void Box::include(const meshio::Position &p, Axes axes) {
    if (!isFinite(p)) {
        return;
    }
    low[0] = std::min(low[0], p[axes.right]);
    high[0] = std::max(high[0], p[axes.right]);
    low[1] = std::min(low[1], p[axes.up]);
    high[1] = std::max(high[1], p[axes.up]);
}

Frame::Frame(const Box &fitted, Axes axes, bool zoomed)
    : axes_(axes), zoomed_(zoomed), drawingHeight_(kMinDrawingHeight) {
    Box box = fitted;
    if (box.empty()) {
        box.low = {0.0, 0.0};
        box.high = {0.0, 0.0};
    }
    const double grow = zoomed ? 1.0 + kContextMargin : 1.0;
    const double halfRight = box.halfRight() * grow;
    const double halfUp = box.halfUp() * grow;
    centre_ = {box.low[0] / 2 + box.high[0] / 2, box.low[1] / 2 + box.high[1] / 2};
    const double scaleRight = halfRight > 0.0 ? (kWidth / 2 - kPad) / halfRight : kInfinity;
    const double scaleUp = halfUp > 0.0 ? (kMaxDrawingHeight / 2) / halfUp : kInfinity;
    scale_ = std::min(scaleRight, scaleUp);
    if (!std::isfinite(scale_)) {
        scale_ = 0.0;  // no extent either way: everything sits at the centre
    }
    drawingHeight_ = std::clamp(2 * halfUp * scale_, kMinDrawingHeight, kMaxDrawingHeight);
}

Pixel Frame::at(const meshio::Position &p) const {
    // SVG's y grows downwards; the model's up axis must not.
    return {kWidth / 2 + (p[axes_.right] - centre_[0]) * scale_,
            kDrawingTop + kPad + drawingHeight_ / 2 - (p[axes_.up] - centre_[1]) * scale_};
}

double Frame::bottom() const { return kDrawingTop + 2 * kPad + drawingHeight_; }

Rect Frame::clip() const {
    return {kFrameInset, kDrawingTop + kFrameInset, kWidth - kFrameInset, bottom() - kFrameInset};
}

// The whole mesh, or what the picture is about when that is much smaller: the selection,
// the moves and the construction, with as much of the polygons they touch as still
// leaves the view zoomed. The polygons alone never keep the view from zooming: on a
// fine mesh they reach far beyond a small selection.
Frame frameFor(const Picture &picture, const std::vector<meshio::Position> &construction, Axes axes) {
    Box whole;
    for (const meshio::Position &p : picture.points) {
        whole.include(p, axes);
    }
    Box core;
    const Involved involved = involvedPoints(picture);
    for (std::size_t i = 0; i < involved.core.size(); ++i) {
        if (involved.core[i]) {
            core.include(picture.points[i], axes);
        }
    }
    for (const PictureMove &move : picture.moves) {
        if (movesKnownPoint(picture, move)) {
            whole.include(move.to, axes);
            core.include(move.to, axes);
            core.include(picture.points[static_cast<std::size_t>(move.point)], axes);
        }
    }
    for (const meshio::Position &p : construction) {
        whole.include(p, axes);
        core.include(p, axes);
    }
    if (core.empty()) {
        return Frame(whole, axes, false);
    }
    if (core.halfRight() == 0.0 && core.halfUp() == 0.0 && !whole.empty()) {
        const double half = std::max(whole.halfRight(), whole.halfUp()) * kSinglePointContext;
        core.low = {core.low[0] - half, core.low[1] - half};
        core.high = {core.high[0] + half, core.high[1] + half};
    }
    const double zoomed = scaleToFit(core) / (1.0 + kContextMargin);
    const double overall = scaleToFit(whole);
    if (!std::isfinite(zoomed) || !(zoomed > kZoomGain * overall)) {
        return Frame(whole, axes, false);
    }
    Box context = core;
    for (std::size_t i = 0; i < involved.context.size(); ++i) {
        if (involved.context[i]) {
            context.include(picture.points[i], axes);
        }
    }
    return Frame(withContext(core, context, overall), axes, true);
}

View bestViewOf(const Picture &picture, const std::vector<meshio::Position> &construction) {
    std::vector<meshio::Position> selected;
    for (const int index : picture.selection) {
        if (const meshio::Position *p = drawable(picture, index)) {
            selected.push_back(*p);
        }
    }
    if (const std::optional<View> view = planeView(selected)) {
        return *view;
    }
    std::vector<meshio::Position> involved = selected;
    for (const auto &[a, b] : picture.edges) {
        for (const int index : {a, b}) {
            if (const meshio::Position *p = drawable(picture, index)) {
                involved.push_back(*p);
            }
        }
    }
    for (const int polygon : picture.selectedPolygons) {
        if (inRange(polygon, picture.polygons.size())) {
            for (const int index : picture.polygons[static_cast<std::size_t>(polygon)].points) {
                if (const meshio::Position *p = drawable(picture, index)) {
                    involved.push_back(*p);
                }
            }
        }
    }
    std::copy_if(construction.begin(), construction.end(), std::back_inserter(involved),
                 [](const meshio::Position &p) { return isFinite(p); });
    if (const std::optional<View> view = planeView(involved)) {
        return *view;
    }
    if (involved.size() >= 2) {
        return leastSpreadView(involved);
    }
    std::vector<meshio::Position> all;
    std::copy_if(picture.points.begin(), picture.points.end(), std::back_inserter(all),
                 [](const meshio::Position &p) { return isFinite(p); });
    if (const std::optional<View> view = planeView(all)) {
        return *view;
    }
    return leastSpreadView(all);
}

}  // namespace quorbel::cli
