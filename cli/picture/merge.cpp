#include "cli/picture/merge.h"

#include <algorithm>
#include <cmath>

namespace quorbel::cli {

namespace {

// The raster's cell, in pixels.
constexpr double kCell = 4.0;

}  // namespace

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
