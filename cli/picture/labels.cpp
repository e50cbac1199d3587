/*
 * Finds room for a picture's labels and writes them as SVG text in two groups, the construction's
 * labels first and the selected points' numbers second. One LabelPlacer serves both groups: it
 * holds the rectangles already taken, starting with the marked points, and adds one for each label
 * it places. Earlier labels therefore win over later ones, and a label whose candidate places are
 * all taken or outside the clip is left out.
 */
#include "cli/picture/labels.h"

#include <algorithm>
#include <array>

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

// Candidates run in order of preference, upper right first. The y values are baselines, so places
// below the point need a larger offset than those above, and places on the left subtract the
// text's width because a label is written from its start.
std::optional<Pixel> LabelPlacer::besidePoint(Pixel p, std::string_view text) {
    const double w = textWidth(text);
    const std::array<Pixel, 8> candidates = {{{p.x + 6, p.y - 6},
                                              {p.x + 6, p.y + 14},
                                              {p.x - 6 - w, p.y - 6},
                                              {p.x - 6 - w, p.y + 14},
                                              {p.x + 8, p.y + 4},
                                              {p.x - 8 - w, p.y + 4},
                                              {p.x - w / 2, p.y - 9},
                                              {p.x - w / 2, p.y + 18}}};
    return place(candidates, w);
}

std::optional<Pixel> LabelPlacer::around(Pixel p, std::string_view text) {
    const double w = textWidth(text);
    const double y = p.y + kFontSize * 0.35;
    const std::array<Pixel, 7> candidates = {{{p.x - w / 2, y},
                                              {p.x + 4, y},
                                              {p.x - w - 4, y},
                                              {p.x - w / 2, y - 12},
                                              {p.x - w / 2, y + 12},
                                              {p.x + 4, y - 12},
                                              {p.x - w - 4, y + 12}}};
    return place(candidates, w);
}

namespace {

// Labels in a halo of the background, so they read over the lines and the mesh under them.
Attributes haloed(const char *cssClass) {
    return {{"class", cssClass},          {"font-size", kFontSize},     {"stroke", kHaloColour},
            {"stroke-width", kHaloWidth}, {"stroke-linejoin", "round"}, {"paint-order", "stroke"}};
}

}  // namespace

template <std::size_t N>
std::optional<Pixel> LabelPlacer::place(const std::array<Pixel, N> &candidates, double w) {
    for (const Pixel &c : candidates) {
        // The box reaches further above the baseline than below it, as letters do, and one pixel
        // past either end of the text.
        const Rect box{c.x - 1, c.y - 0.8 * kFontSize, c.x + w + 1, c.y + 0.25 * kFontSize};
        if (!area_.contains(box)) {
            continue;
        }
        if (std::none_of(taken_.begin(), taken_.end(), [&](const Rect &r) { return r.overlaps(box); })) {
            // Taking the box here is what keeps later labels off this one; a refused candidate
            // leaves no trace.
            taken_.push_back(box);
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
                 const std::vector<PendingLabel> &pending, const Frame &frame) {
    LabelPlacer placer(frame.clip());
    // A selection too large to draw point by point gets numbers only where its construction starts.
    const std::size_t mostLabels = selected.size() > kMostDots ? kFewLabels : kMostLabels;
    // The points are blocked before the first label is placed, so that labels keep off them. `k`
    // is the place in the whole selection, not in `selected`, so points out of view use up the
    // limit too. Stopping at the first large `k` relies on `selected` being in ascending order, as
    // selectedInView builds it.
    for (const auto &[k, at] : selected) {
        if (k >= mostLabels) {
            break;
        }
        placer.block(at, kSelectedRadius + 0.5);
    }
    // The construction's values first: they say what the command did.
    out.start("g", haloed("construction-labels"));
    for (const PendingLabel &label : pending) {
        const std::optional<Pixel> at =
            label.beside ? placer.besidePoint(label.at, label.text) : placer.around(label.at, label.text);
        if (at) {
            out.element("text", {{"x", at->x}, {"y", at->y}, {"fill", label.colour}}, label.text);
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
