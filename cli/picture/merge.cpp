/*
 * Keeps a grid of four-pixel cells over the clip, where detail too fine or too plentiful to draw
 * singly is recorded as filled cells. Rectangles and points fill the cells under them, while a
 * segment is clipped and then sampled point by point. Writing turns the grid into one SVG path of
 * horizontal runs. Marks only add cells, so overlapping detail adds nothing to the output, and
 * marks made after a write show only in a later one.
 */
#include "cli/picture/merge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quorbel::cli {

namespace {

// The raster's cell, in pixels.
constexpr double kCell = 4.0;

}  // namespace

// Rounding up lets the last column and row reach past the clip: a clip 10 pixels wide gets 3
// columns, covering 12. `cells_` is sized from `columns_` and `rows_`, so they must stay declared
// before it.
Raster::Raster(const Rect &clip)
    : clip_(clip),
      columns_(static_cast<std::size_t>(std::ceil((clip.right - clip.left) / kCell))),
      rows_(static_cast<std::size_t>(std::ceil((clip.bottom - clip.top) / kCell))),
      cells_(columns_ * rows_, false) {}

void Raster::mark(double left, double top, double right, double bottom) {
    const auto column = [&](double x) {
        return static_cast<std::size_t>(std::clamp((x - clip_.left) / kCell, 0.0, static_cast<double>(columns_ - 1)));
    };
    const auto row = [&](double y) {
        return static_cast<std::size_t>(std::clamp((y - clip_.top) / kCell, 0.0, static_cast<double>(rows_ - 1)));
    };
    // Boxes wholly outside have to go before the clamping, which would pull them onto the border
    // cells. An empty grid must go too, as `columns_ - 1` would wrap around.
    if (right < clip_.left || left > clip_.right || bottom < clip_.top || top > clip_.bottom || columns_ == 0 ||
        rows_ == 0) {
        return;
    }
    for (std::size_t r = row(top); r <= row(bottom); ++r) {
        for (std::size_t c = column(left); c <= column(right); ++c) {
            cells_[r * columns_ + c] = true;
            used_ = true;
        }
    }
}

namespace {

// The part of the segment inside the rectangle (Liang and Barsky's clipping); false when
// none of it is.
bool clipSegment(Pixel &from, Pixel &to, const Rect &clip) {
    double enter = 0.0;
    double leave = 1.0;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const std::array<std::pair<double, double>, 4> sides = {
        {{-dx, from.x - clip.left}, {dx, clip.right - from.x}, {-dy, from.y - clip.top}, {dy, clip.bottom - from.y}}};
    // Each side gives the t where the line crosses it: negative p means entering, positive p
    // leaving. With p zero the segment runs parallel to the side, and q below zero puts it
    // outside. For x from -10 to 30 and a left side at 0, p is -40 and q is -10, so `enter`
    // becomes 0.25.
    for (const auto &[p, q] : sides) {
        if (p == 0.0) {
            if (q < 0.0) {
                return false;
            }
            continue;
        }
        const double t = q / p;
        if (p < 0.0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
    }
    if (enter > leave) {
        return false;
    }
    // `to` comes first because both ends are computed from the unclipped `from`.
    to = {from.x + leave * dx, from.y + leave * dy};
    from = {from.x + enter * dx, from.y + enter * dy};
    return true;
}

}  // namespace

void Raster::markLine(Pixel from, Pixel to) {
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y) ||
        columns_ == 0 || rows_ == 0 || !clipSegment(from, to, clip_)) {
        return;
    }
    const auto cell = [&](Pixel p) {
        const auto c =
            static_cast<std::uint64_t>(std::clamp((p.x - clip_.left) / kCell, 0.0, static_cast<double>(columns_ - 1)));
        const auto r =
            static_cast<std::uint64_t>(std::clamp((p.y - clip_.top) / kCell, 0.0, static_cast<double>(rows_ - 1)));
        return r * columns_ + c;
    };
    const std::uint64_t a = cell(from);
    const std::uint64_t b = cell(to);
    // The smaller cell number goes in the upper half, so a segment and its reverse share one key.
    // Cell numbers must fit in 32 bits for the keys to stay distinct.
    if (!joined_.insert(std::min(a, b) << 32U | std::max(a, b)).second) {
        return;
    }
    // Clipped, the segment is at most the clip's diagonal long.
    const auto steps = static_cast<std::size_t>(std::ceil(std::hypot(to.x - from.x, to.y - from.y) / (kCell / 2)));
    // Samples lie at most half a cell apart, both ends included; a segment of zero length still
    // marks its one cell.
    for (std::size_t i = 0; i <= steps; ++i) {
        const double t = steps > 0 ? static_cast<double>(i) / static_cast<double>(steps) : 0.0;
        mark({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
}

void Raster::write(XmlWriter &out, const char *cssClass, const char *colour, double opacity) const {
    if (!used_) {
        return;
    }
    PathData d(true);
    for (std::size_t r = 0; r < rows_; ++r) {
        for (std::size_t c = 0; c < columns_;) {
            if (!cells_[r * columns_ + c]) {
                ++c;
                continue;
            }
            const std::size_t start = c;
            while (c < columns_ && cells_[r * columns_ + c]) {
                ++c;
            }
            const double run = static_cast<double>(c - start) * kCell;
            d.move({clip_.left + static_cast<double>(start) * kCell, clip_.top + static_cast<double>(r) * kCell})
                .add('h', {run})
                .add('v', {kCell})
                .add('h', {-run})
                .add('Z');
        }
    }
    Attributes attributes{{"class", cssClass}, {"fill", colour}};
    if (opacity < 1.0) {
        attributes.emplace_back("fill-opacity", opacity);
    }
    attributes.emplace_back("d", d.text());
    out.element("path", attributes);
}

}  // namespace quorbel::cli
