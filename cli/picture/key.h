// What a picture says in words under its drawing: the caption, the key of what is drawn,
// the view's name and axes, and the scale.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/picture/construction.h"
#include "cli/picture/layers.h"
#include "cli/picture/picture.h"
#include "cli/picture/view.h"
#include "cli/picture/xml_writer.h"

namespace quorbel::cli {

enum class Symbol {
    Point,
    Outline,
    SelectedPoint,
    Move,
    Target,
    Edge,
    Polygon,
    After,
    Merged,
    Frame,
    Construction,
    Measured,
    Curve
};

struct KeyEntry {
    Symbol symbol;
    std::string text;
    const char *colour = nullptr;  // for Merged: the colour of what was merged, when not the mesh
    bool dashed = false;           // a line symbol drawn dashed
};

// Lines of at most `width` pixels in the labels' font, broken between words.
std::vector<std::string> wrapText(const std::string &text, double width);

// A count with its thousands apart: "500,000".
std::string countText(std::size_t count);

// What the command gave: its messages, its clipboard text, and how many points moved;
// the picture's own caption when it has one.
std::optional<std::string> captionOf(const Picture &picture, const Construction &construction);

// An entry for each thing drawn: the construction's lines first, then the mesh's.
std::vector<KeyEntry> keyOf(const Drawn &drawn, const Construction &construction, const Frame &frame);

// The key's rows from `top`; gives the y below them.
double writeKey(XmlWriter &out, const std::vector<KeyEntry> &entries, double top);
// The legend's row at `y`: the view's name and axes, and the scale at the right.
void writeLegend(XmlWriter &out, View view, const Frame &frame, double y);

}  // namespace quorbel::cli
