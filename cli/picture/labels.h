// The labels of a picture: placed where they cover no other label and no marked point,
// and left out where no such place is near.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/picture/view.h"
#include "cli/picture/xml_writer.h"

namespace quorbel::cli {

// Characters, not bytes, times the font's estimated width: for placing labels.
double textWidth(std::string_view text);

// A label of the construction, waiting for its place until every line is drawn.
struct PendingLabel {
    Pixel at;
    std::string text;
    const char *colour;
    bool beside = false;  // beside a point rather than centred on its place
    Pixel away{};         // a unit direction to move it along, out of the lines, where they crowd; none at 0
};

// Where the construction's lines run, on cells of a few pixels, so that a label can be
// kept off them: a line through a label's text would read as part of it.
class LineCells {
  public:
    explicit LineCells(const Rect &area);

    // Every cell the segment crosses inside the area.
    void add(Pixel from, Pixel to);
    bool crosses(const Rect &box) const;

  private:
    Rect area_;
    long columns_;
    long rows_;
    std::vector<bool> cells_;
};

class LabelPlacer {
  public:
    // Labels go where no other label is, no blocked point and, given `lines`, no line.
    explicit LabelPlacer(const Rect &area, const LineCells *lines = nullptr) : area_(area), lines_(lines) {}

    void block(Pixel p, double radius) { taken_.push_back({p.x - radius, p.y - radius, p.x + radius, p.y + radius}); }
    // The baseline start of a label beside the point at `p`, or nothing.
    std::optional<Pixel> besidePoint(Pixel p, std::string_view text);
    // The baseline start of a label centred at `p`, or near it, or farther along `away`.
    std::optional<Pixel> around(Pixel p, std::string_view text, Pixel away = {});

  private:
    std::optional<Pixel> place(const std::vector<Pixel> &near, const std::vector<Pixel> &far, double w);

    Rect area_;
    const LineCells *lines_;
    std::vector<Rect> taken_;
};

// "1st", "2nd", "3rd", "4th", ..., "11th", "21st": a place counted from 1.
std::string ordinalText(std::size_t place);

// A selected point's label: its mesh index, and its place in the selection when the
// command reads it in order: "#4 (1st)", else "#4".
std::string selectedLabel(int index, std::size_t place, bool ordered);

// The construction's labels, then the selected points' labels. `selected` holds each
// drawn point's place in `selection` and its pixel; the first `ordered` places are
// labelled with their place too (see orderedPoints).
// Labels are kept off the construction's `lines` where any place near allows.
void writeLabels(XmlWriter &out, const std::vector<int> &selection,
                 const std::vector<std::pair<std::size_t, Pixel>> &selected, std::size_t ordered,
                 const std::vector<PendingLabel> &pending, const LineCells &lines, const Frame &frame);

}  // namespace quorbel::cli
