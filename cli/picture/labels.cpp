#include "cli/picture/labels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "cli/picture/merge.h"
#include "cli/picture/style.h"

namespace quorbel::cli {

using namespace style;

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: the two
// bytes of "é" count as one.
double textWidth(std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text) {
        characters += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
    }
    return static_cast<double>(characters) * kCharacterWidth;
}

namespace {

// Where lines crowd a point, its label is tried this many ways round it at each reach.
constexpr int kFartherDirections = 12;
// And a label with a direction out of the lines, this many steps of so many pixels along it.
constexpr int kStepsAway = 8;
constexpr double kStepAway = 7.0;
// A label whose text another one near it already shows is left out, within this many pixels.
constexpr double kSameLabelReach = 40.0;
// A line's cells are this many pixels square: finer than the text, coarse enough to stay small.
constexpr double kLineCell = 2.0;

}  // namespace

LineCells::LineCells(const Rect &area)
    : area_(area),
      columns_(std::max(1L, std::lround(std::ceil((area.right - area.left) / kLineCell)))),
      rows_(std::max(1L, std::lround(std::ceil((area.bottom - area.top) / kLineCell)))),
      cells_(static_cast<std::size_t>(columns_ * rows_), false) {}

void LineCells::add(Pixel from, Pixel to) {
    // Clipped to the area first (Liang-Barsky), so a line from far outside costs no more.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const std::array<std::pair<double, double>, 4> sides = {{{-dx, from.x - area_.left},
                                                             {dx, area_.right - from.x},
                                                             {-dy, from.y - area_.top},
                                                             {dy, area_.bottom - from.y}}};
    for (const auto &[p, q] : sides) {
        if (p == 0.0) {
            if (q < 0.0) {
                return;
            }
            continue;
        }
        const double t = q / p;
        if (p < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (!(t0 <= t1)) {
        return;
    }
    const Pixel a{from.x + t0 * dx, from.y + t0 * dy};
    const Pixel b{from.x + t1 * dx, from.y + t1 * dy};
    // Clipped to the area, so the count of steps is small.
    const long steps = std::lround(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / (kLineCell / 2))) + 1;
    for (long i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(steps);
        const long column = std::lround(std::floor((a.x + (b.x - a.x) * t - area_.left) / kLineCell));
        const long row = std::lround(std::floor((a.y + (b.y - a.y) * t - area_.top) / kLineCell));
        if (column >= 0 && column < columns_ && row >= 0 && row < rows_) {
            cells_[static_cast<std::size_t>(row * columns_ + column)] = true;
        }
    }
}

bool LineCells::crosses(const Rect &box) const {
    const long left = std::max(0L, std::lround(std::floor((box.left - area_.left) / kLineCell)));
    const long right = std::min(columns_ - 1, std::lround(std::floor((box.right - area_.left) / kLineCell)));
    const long top = std::max(0L, std::lround(std::floor((box.top - area_.top) / kLineCell)));
    const long bottom = std::min(rows_ - 1, std::lround(std::floor((box.bottom - area_.top) / kLineCell)));
    for (long row = top; row <= bottom; ++row) {
        for (long column = left; column <= right; ++column) {
            if (cells_[static_cast<std::size_t>(row * columns_ + column)]) {
                return true;
            }
        }
    }
    return false;
}

std::optional<Pixel> LabelPlacer::besidePoint(Pixel p, std::string_view text) {
    const double w = textWidth(text);
    // Nearest first; the farther ones find room where lines crowd the point.
    std::vector<Pixel> candidates = {{p.x + 6, p.y - 6},      {p.x + 6, p.y + 14},    {p.x - 6 - w, p.y - 6},
                                     {p.x - 6 - w, p.y + 14}, {p.x + 8, p.y + 4},     {p.x - 8 - w, p.y + 4},
                                     {p.x - w / 2, p.y - 9},  {p.x - w / 2, p.y + 18}};
    std::vector<Pixel> far;
    for (const double reach : {16.0, 24.0, 32.0, 40.0, 48.0}) {
        for (int i = 0; i < kFartherDirections; ++i) {
            const double turn = 2 * std::numbers::pi * i / kFartherDirections;
            // The label's box centred on the point that far out.
            (reach < 30.0 ? candidates : far)
                .push_back({p.x + reach * std::cos(turn) - w / 2, p.y + reach * std::sin(turn) + kFontSize * 0.35});
        }
    }
    return place(candidates, far, w);
}

std::optional<Pixel> LabelPlacer::around(Pixel p, std::string_view text, Pixel away) {
    const double w = textWidth(text);
    const double y = p.y + kFontSize * 0.35;
    std::vector<Pixel> candidates = {{p.x - w / 2, y},      {p.x + 4, y},          {p.x - w - 4, y},
                                     {p.x - w / 2, y - 12}, {p.x - w / 2, y + 12}, {p.x + 4, y - 12},
                                     {p.x - w - 4, y + 12}, {p.x + 4, y + 12},     {p.x - w - 4, y - 12},
                                     {p.x - w / 2, y - 24}, {p.x - w / 2, y + 24}};
    std::vector<Pixel> far;
    for (int k = 1; k <= kStepsAway; ++k) {
        const double reach = kStepAway * k;
        far.push_back({p.x + away.x * reach - w / 2, y + away.y * reach});
        far.push_back({p.x - away.x * reach - w / 2, y - away.y * reach});
    }
    return place(candidates, far, w);
}

namespace {

// Labels in a halo of the background, so they read over the lines and the mesh under them.
Attributes haloed(const char *cssClass) {
    return {{"class", cssClass},          {"font-size", kFontSize},     {"stroke", kHaloColour},
            {"stroke-width", kHaloWidth}, {"stroke-linejoin", "round"}, {"paint-order", "stroke"}};
}

}  // namespace

std::optional<Pixel> LabelPlacer::place(const std::vector<Pixel> &near, const std::vector<Pixel> &far, double w) {
    bool lined = false;  // a near place was free of labels but on a line
    const auto free = [&](const Pixel &c, bool offLines) {
        const Rect box{c.x - 1, c.y - 0.8 * kFontSize, c.x + w + 1, c.y + 0.25 * kFontSize};
        if (!area_.contains(box) ||
            std::any_of(taken_.begin(), taken_.end(), [&](const Rect &r) { return r.overlaps(box); })) {
            return false;
        }
        if (offLines && lines_ != nullptr && lines_->crosses(box)) {
            lined = true;
            return false;
        }
        taken_.push_back(box);
        return true;
    };
    // Near and off every line; farther off where lines, not labels, took the near places;
    // else near over a line, in its halo, rather than lost.
    for (const Pixel &c : near) {
        if (free(c, true)) {
            return c;
        }
    }
    for (const Pixel &c : lined ? far : std::vector<Pixel>{}) {
        if (free(c, true)) {
            return c;
        }
    }
    for (const Pixel &c : lines_ != nullptr ? near : std::vector<Pixel>{}) {
        if (free(c, false)) {
            return c;
        }
    }
    return std::nullopt;
}

std::string ordinalText(std::size_t place) {
    // 11, 12 and 13 keep "th" in each hundred: 112 gives lastTwo 12 and "112th", while 122 gives
    // 22 and "122nd".
    const std::size_t lastTwo = place % 100;
    const char *suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        switch (place % 10) {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    return std::to_string(place) + suffix;
}

std::string selectedLabel(int index, std::size_t place, bool ordered) {
    std::string text = '#' + std::to_string(index);
    if (ordered) {
        text += " (" + ordinalText(place + 1) + ')';
    }
    return text;
}

void writeLabels(XmlWriter &out, const std::vector<int> &selection,
                 const std::vector<std::pair<std::size_t, Pixel>> &selected, std::size_t ordered,
                 const std::vector<PendingLabel> &pending, const LineCells &lines, const Frame &frame) {
    LabelPlacer placer(frame.clip(), &lines);
    // A selection too large to draw point by point gets numbers only where its construction starts.
    const std::size_t mostLabels = selected.size() > kMostDots ? kFewLabels : kMostLabels;
    for (const auto &[k, at] : selected) {
        if (k >= mostLabels) {
            break;
        }
        placer.block(at, kSelectedRadius + 0.5);
    }
    // The construction's values first: they say what the command did.
    out.start("g", haloed("construction-labels"));
    std::vector<const PendingLabel *> placed;
    for (const PendingLabel &label : pending) {
        // Where lines fan out from one point, one label says a length they share: a stack
        // of the same text could belong to any of them.
        const bool said = std::any_of(placed.begin(), placed.end(), [&](const PendingLabel *other) {
            return other->text == label.text &&
                   std::hypot(other->at.x - label.at.x, other->at.y - label.at.y) < kSameLabelReach;
        });
        if (said) {
            continue;
        }
        const std::optional<Pixel> at =
            label.beside ? placer.besidePoint(label.at, label.text) : placer.around(label.at, label.text, label.away);
        if (at) {
            out.element("text", {{"x", at->x}, {"y", at->y}, {"fill", label.colour}}, label.text);
            placed.push_back(&label);
        }
    }
    out.end("g");
    Attributes numbers = haloed("labels");
    numbers.emplace_back("fill", kSelectionColour);
    out.start("g", numbers);
    // In selection order, so that where labels crowd, the points the construction starts
    // from keep theirs.
    for (const auto &[k, at] : selected) {
        if (k >= mostLabels) {
            break;
        }
        const std::string text = selectedLabel(selection[k], k, k < ordered);
        if (const std::optional<Pixel> place = placer.besidePoint(at, text)) {
            out.element("text", {{"x", place->x}, {"y", place->y}}, text);
        }
    }
    out.end("g");
}

}  // namespace quorbel::cli
