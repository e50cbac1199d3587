// Renders a command's before-and-after picture as a standalone SVG document: the mesh
// around the selection, the moves, the command's construction, a key and a scale.
#include "cli/svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "cli/svg_construction.h"
#include "interface/host_api.h"

namespace quorbel::cli {

namespace {

// Turns a Picture into one SVG string in a single pass. The view's axes are settled first, then a
// Frame fixes the mapping from model units to pixels, and every drawing pass after that places
// geometry through this one const Frame. The passes append to strings in paint order and share two
// things: a Raster, where detail too fine or too plentiful is merged, and a Drawn record, from
// which the key is later built. Construction labels are collected while shapes are drawn and
// placed only once all shapes are out. The document's header is written last, because the height
// depends on how many rows the key takes.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The layout, in pixels. The drawing's height follows the model's aspect ratio, so the
// document's height varies; its width does not.
constexpr double kWidth = 640.0;
// Taken off both sides, this leaves 640 - 56 = 584 pixels for the fitted box, which is why the
// scale is computed from kWidth / 2 - kPad = 292 pixels per half extent.
constexpr double kPad = 28.0;  // around the drawing, leaving room for labels beside edge points
constexpr double kDrawingTop = 40.0;
constexpr double kMaxDrawingHeight = 400.0;
constexpr double kMinDrawingHeight = 80.0;
constexpr double kFrameInset = 6.0;  // the frame that clips the mesh, inside the drawing's pad
constexpr double kTargetRadius = 4.0;
// appendMoves shortens an arrow by kTargetRadius only when it is longer than this, so at least 4
// pixels of shaft remain after the cut.
constexpr double kArrowMinLength = 2.0 * kTargetRadius;
constexpr double kKeyRow = 17.0;
constexpr double kFontSize = 11.0;
// Gives 6.6 pixels a character. Label boxes, the wrapping of the key and the spacing of its
// entries all rest on this estimate, so a change here moves all three.
constexpr double kCharacterWidth = 0.6 * kFontSize;  // an estimate for sans-serif, for placing labels

// The view zooms to the selection when that draws it at least this much larger than the
// whole mesh would, and leaves this share of the selection's extent around it.
constexpr double kZoomGain = 4.0;
// Frame applies this by growing both half extents by 1.2, and frameFor divides by the same factor
// before it decides to zoom. The two must stay in step, or the decision would be made for a scale
// that is not the one drawn.
constexpr double kContextMargin = 0.2;
// A selection of one point, zoomed to: this share of the whole mesh's extent around it.
constexpr double kSinglePointContext = 0.05;

// What the file may hold of each kind before the rest is merged: together well under a
// megabyte, whatever the mesh.
constexpr std::size_t kMostDots = 3000;
constexpr std::size_t kMostOutlines = 4000;
constexpr std::size_t kMostEdges = 2000;
constexpr std::size_t kMostMoves = 1500;
constexpr std::size_t kMostLabels = 300;
// Replaces kMostLabels when more than kMostDots selected points are in view.
constexpr std::size_t kFewLabels = 8;
constexpr std::size_t kMostAfterOutlines = 1500;
// Outlines smaller than this, in pixels, are merged into the raster of fine detail.
constexpr double kSmallestOutline = 1.5;
// Selected points merged: light enough for the construction under them to show.
constexpr double kMergedSelectionOpacity = 0.3;
// The raster that merged detail is drawn on.
constexpr double kCell = 4.0;
// Long paths lose the vertices that add less than this, in pixels.
constexpr double kPathTolerance = 0.5;
// Paths of up to this many vertices skip simplify and keep every vertex, so ordinary polygons are
// written exactly as they project.
constexpr std::size_t kLongPath = 16;

// An arc's radius follows its shorter arm, within these.
constexpr double kSmallestArc = 8.0;
// With the 0.3 factor in appendArc, a shorter arm of 100 pixels gives a radius of 30, one of 20
// pixels is raised from 6 to 8, and one of 300 pixels is cut from 90 to 60. The ring step is added
// after the clamp, so nested arcs stay apart even at a limit.
constexpr double kLargestArc = 60.0;
constexpr double kRingStep = 6.0;
constexpr double kMarkSize = 9.0;
constexpr double kDimensionOffset = 12.0;
constexpr double kScaleTarget = 100.0;  // the scale bar's length, roughly

// Readable on GitHub's light and dark themes alike, as the background is drawn in.
constexpr const char *kOutlineColour = "#8c959f";
constexpr const char *kHighlightColour = "#0969da";
constexpr const char *kPointColour = "#57606a";
constexpr const char *kSelectionColour = "#cf222e";
constexpr const char *kMoveColour = "#1a7f37";
constexpr const char *kConstructionColour = "#bc4c00";
constexpr const char *kMeasuredColour = "#8250df";
constexpr const char *kCurveColour = "#bf3989";
constexpr const char *kMergedColour = "#d0d7de";
constexpr const char *kTextColour = "#24292f";

struct Pixel {
    double x;
    double y;
};

// Indices into a meshio::Position of the coordinates that run right and up on the page. The third
// coordinate is ignored when projecting.
struct Axes {
    std::size_t right;
    std::size_t up;
};

// Auto falls through to x-y here and in nameOf, so it has to be resolved first, as renderSvg does;
// otherwise the picture would quietly be drawn in x-y.
Axes axesOf(View view) {
    switch (view) {
    case View::ZX: return {0, 2};
    case View::YZ: return {1, 2};
    case View::XY:
    case View::Auto: break;
    }
    return {0, 1};
}

const char *nameOf(View view) {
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

// The sign is tested before the cast, since a negative index turned into size_t would become a
// huge value. Indices in a Picture are checked with this at each use, and those out of range are
// skipped rather than reported.
bool inRange(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// The point's position when it can be drawn: in range and finite.
const meshio::Position *drawable(const Picture &picture, int index) {
    if (!inRange(index, picture.points.size())) {
        return nullptr;
    }
    const meshio::Position &p = picture.points[static_cast<std::size_t>(index)];
    // The pointer leads into picture.points, so it stays valid only while that vector is left
    // unchanged.
    return isFinite(p) ? &p : nullptr;
}

// Only the point's index is checked. The target may still be infinite or NaN and the point's own
// position may be undrawable, so callers test those themselves or rely on Box::include, which
// skips non-finite positions.
bool movesKnownPoint(const Picture &picture, const PictureMove &move) {
    return inRange(move.point, picture.points.size());
}

// Fixed notation through to_chars, which ignores the locale; trailing zeros are dropped.
void appendNumber(std::string &out, double value) {
    if (!std::isfinite(value)) {
        value = 0.0;  // the frame keeps every coordinate finite; never let "nan" through regardless
    }
    // The largest double has 309 digits before the point; with a sign, the point and two decimals
    // that makes 313 characters.
    std::array<char, 400> buffer{};  // room for any finite double in fixed notation
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    std::string_view text = error == std::errc{} ? std::string_view(buffer.data(), end) : std::string_view("0");
    // Turns "12.50" into "12.5", and "12.00" first into "12." and then into "12". The search for a
    // point keeps the fallback "0" out of this branch, where stripping its only digit would leave
    // an empty text for back() to read.
    if (text.find('.') != std::string_view::npos) {
        text = text.substr(0, text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.remove_suffix(1);
        }
    }
    // A small negative value such as -0.004 rounds to "-0.00" and is trimmed to "-0", so the sign
    // is dropped here.
    out += text == "-0" ? std::string_view("0") : text;
}

void appendAttribute(std::string &out, const char *name, double value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendNumber(out, value);
    out += '"';
}

// Writes "x y" with a space between, the form path data takes. The same helper therefore also
// serves for arc radii, relative offsets and the last two numbers of the viewBox.
void appendPoint(std::string &out, Pixel p) {
    appendNumber(out, p.x);
    out += ' ';
    appendNumber(out, p.y);
}

// The length of the well-formed UTF-8 sequence at text[i], when it encodes a character
// XML allows; 0 otherwise.
std::size_t xmlCharacterLength(std::string_view text, std::size_t i) {
    // Past the end of the text this gives 0, which is no continuation byte, so a sequence cut off
    // at the end fails the checks below without a separate length test.
    const auto byte = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80u) {
        // Below 0x80 a byte stands for itself. Of the control characters under 0x20, XML 1.0
        // admits only tab, line feed and carriage return.
        return lead >= 0x20u || lead == 0x09u || lead == 0x0Au || lead == 0x0Du ? 1 : 0;
    }
    std::size_t length = 0;
    unsigned low = 0x80u;
    unsigned high = 0xBFu;
    // Two-byte leads start at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms. Stray
    // continuation bytes, 0x80 to 0xBF, and leads above 0xF4 match no branch and give 0.
    if (lead >= 0xC2u && lead <= 0xDFu) {
        length = 2;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
        length = 3;
        low = lead == 0xE0u ? 0xA0u : low;    // overlong
        high = lead == 0xEDu ? 0x9Fu : high;  // surrogates
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
        length = 4;
        low = lead == 0xF0u ? 0x90u : low;    // overlong
        high = lead == 0xF4u ? 0x8Fu : high;  // beyond U+10FFFF
    } else {
        return 0;
    }
    // Only the second byte has a range that depends on the lead; this test is where the overlong,
    // surrogate and too-large forms set up above are turned away. Later bytes need only the
    // 10xxxxxx pattern.
    if (byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(k) & 0xC0u) != 0x80u) {
            return 0;
        }
    }
    if (lead == 0xEFu && byte(1) == 0xBFu && (byte(2) == 0xBEu || byte(2) == 0xBFu)) {
        return 0;  // U+FFFE and U+FFFF are not XML characters
    }
    return length;
}

// Escaped for XML. Bytes that would make the document ill-formed (controls, broken
// UTF-8) become U+FFFD, so a stray byte in a title costs one character, not the picture.
void appendText(std::string &out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = xmlCharacterLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte, not by the length the lead promised, so reading picks up again
            // at the next possible character. A three-byte sequence cut to its first two bytes
            // gives two replacement characters, one for each byte.
            ++i;
            continue;
        }
        if (length == 1) {
            switch (text[i]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += text[i]; break;
            }
        } else {
            // Copied whole and unescaped: every byte of a multi-byte sequence is 0x80 or above, so
            // none of them can be one of the five characters escaped above.
            out += text.substr(i, length);
        }
        i += length;
    }
}

// Characters, not bytes: for estimating a label's width.
double textWidth(std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text) {
        // Continuation bytes have the pattern 10xxxxxx and are not counted, so an accented letter
        // stored in two bytes counts once. "abc" gives 3 * 6.6 = 19.8 pixels.
        characters += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
    }
    return static_cast<double>(characters) * kCharacterWidth;
}

// The bounding box, in the view's two axes, of what the view must show.
struct Box {
    // Starts inside out, low at plus infinity and high at minus infinity, so the first included
    // point sets both ends and a box that got no point can be told from a box holding a single
    // one.
    std::array<double, 2> low{kInfinity, kInfinity};
    std::array<double, 2> high{-kInfinity, -kInfinity};

    void include(const meshio::Position &p, Axes axes) {
        // Positions with any non-finite coordinate are left out, even when the bad one is along
        // the axis not shown. One infinity let in here would push the scale to zero for the whole
        // picture.
        if (!isFinite(p)) {
            return;
        }
        low[0] = std::min(low[0], p[axes.right]);
        high[0] = std::max(high[0], p[axes.right]);
        low[1] = std::min(low[1], p[axes.up]);
        high[1] = std::max(high[1], p[axes.up]);
    }
    // One axis is enough to test, because include updates both axes together.
    bool empty() const { return low[0] > high[0]; }
    // Halves first: the full extent of finite coordinates can overflow.
    double halfRight() const { return high[0] / 2 - low[0] / 2; }
    double halfUp() const { return high[1] / 2 - low[1] / 2; }
};

// Pixels per model unit that fit the box into the drawing; infinite for a box of no extent.
double scaleToFit(const Box &box) {
    // A box 2 units wide and 1 high has halves 1 and 0.5: across, 292 / 1 = 292 pixels per unit
    // fit, upwards 200 / 0.5 = 400, and the smaller, 292, keeps both inside. An axis without
    // extent, and an empty box, set no limit.
    const double scaleRight = box.halfRight() > 0.0 ? (kWidth / 2 - kPad) / box.halfRight() : kInfinity;
    const double scaleUp = box.halfUp() > 0.0 ? (kMaxDrawingHeight / 2) / box.halfUp() : kInfinity;
    return std::min(scaleRight, scaleUp);
}

struct Rect {
    double left;
    double top;
    double right;
    double bottom;

    // Strict comparisons: rectangles that only share an edge do not overlap, yet one of zero width
    // or height lying inside another does, so a horizontal or vertical polygon is still found. The
    // inside-out rectangle that polygonBox gives for a polygon without positions overlaps nothing.
    bool overlaps(const Rect &other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    bool contains(const Rect &other) const {
        return other.left >= left && other.right <= right && other.top >= top && other.bottom <= bottom;
    }
    bool contains(Pixel p, double margin) const {
        return p.x >= left - margin && p.x <= right + margin && p.y >= top - margin && p.y <= bottom + margin;
    }
};

// Maps model positions to pixels: the box centred in the drawing area at one scale for
// both axes.
class Frame {
  public:
    Frame(const Box &fitted, Axes axes, bool zoomed) : axes_(axes), zoomed_(zoomed) {
        Box box = fitted;
        // With nothing to fit, the infinities of an empty box are replaced by the origin, so the
        // centre stays finite and the rest of the constructor needs no special case.
        if (box.empty()) {
            box.low = {0.0, 0.0};
            box.high = {0.0, 0.0};
        }
        // Zoomed, a box with halves 1 and 0.5 grows to 1.2 and 0.6. The scale is then min(292 /
        // 1.2, 200 / 0.6), about 243.3, and the drawing height 2 * 0.6 * 243.3 = 292 pixels.
        const double grow = zoomed ? 1.0 + kContextMargin : 1.0;
        const double halfRight = box.halfRight() * grow;
        const double halfUp = box.halfUp() * grow;
        // Each bound is halved before adding, as low + high could overflow for large finite
        // coordinates.
        centre_ = {box.low[0] / 2 + box.high[0] / 2, box.low[1] / 2 + box.high[1] / 2};
        const double scaleRight = halfRight > 0.0 ? (kWidth / 2 - kPad) / halfRight : kInfinity;
        const double scaleUp = halfUp > 0.0 ? (kMaxDrawingHeight / 2) / halfUp : kInfinity;
        scale_ = std::min(scaleRight, scaleUp);
        if (!std::isfinite(scale_)) {
            scale_ = 0.0;  // no extent either way: everything sits at the centre
        }
        // A flat selection would give a height near 0; the lower limit keeps a strip of 80 pixels,
        // with the box still centred in it because at() measures from the middle of this height.
        drawingHeight_ = std::clamp(2 * halfUp * scale_, kMinDrawingHeight, kMaxDrawingHeight);
    }

    // The centre of the fitted box lands at x = 320 and half way down the drawing height. Nothing
    // is clamped: a point outside the box gets a pixel outside the drawing area, so callers cull
    // and the SVG clip path cuts the rest.
    Pixel at(const meshio::Position &p) const {
        // SVG's y grows downwards; the model's up axis must not.
        return {kWidth / 2 + (p[axes_.right] - centre_[0]) * scale_,
                kDrawingTop + kPad + drawingHeight_ / 2 - (p[axes_.up] - centre_[1]) * scale_};
    }

    double bottom() const { return kDrawingTop + 2 * kPad + drawingHeight_; }
    double scale() const { return scale_; }
    bool zoomed() const { return zoomed_; }
    Axes axes() const { return axes_; }
    // The frame that clips the mesh.
    Rect clip() const { return {kFrameInset, kDrawingTop + kFrameInset, kWidth - kFrameInset, bottom() - kFrameInset}; }

  private:
    Axes axes_;
    bool zoomed_;
    std::array<double, 2> centre_{};
    double scale_ = 0.0;
    double drawingHeight_ = kMinDrawingHeight;
};

// Where a pixel lies against the clip rectangle: a bit for each side it is beyond.
unsigned outcode(Pixel p, const Rect &clip) {
    // A point both left of and above the rectangle gives 1 + 4 = 5. When the codes of two points
    // share a bit, both lie beyond the same side and the segment between them cannot show. No
    // shared bit proves nothing: the segment may still miss a corner.
    return (p.x < clip.left ? 1u : 0u) | (p.x > clip.right ? 2u : 0u) | (p.y < clip.top ? 4u : 0u) |
           (p.y > clip.bottom ? 8u : 0u);
}

// Detail merged onto a raster of small cells, drawn as runs of filled cells.
class Raster {
  public:
    explicit Raster(const Rect &clip)
        : clip_(clip),
          columns_(static_cast<std::size_t>(std::ceil((clip.right - clip.left) / kCell))),
          rows_(static_cast<std::size_t>(std::ceil((clip.bottom - clip.top) / kCell))),
          cells_(columns_ * rows_, false) {}

    // Marks every cell the rectangle touches. With the clip's left side at 6, a rectangle from x =
    // 10 to 17 covers columns (10 - 6) / 4 = 1 to (17 - 6) / 4 = 2, the fraction cut off.
    void mark(double left, double top, double right, double bottom) {
        // The value is clamped while still a double, so a coordinate far outside never reaches the
        // integer cast. columns_ - 1 would wrap on an empty grid, but the check below returns
        // before either lambda is called.
        const auto column = [&](double x) {
            return static_cast<std::size_t>(
                std::clamp((x - clip_.left) / kCell, 0.0, static_cast<double>(columns_ - 1)));
        };
        const auto row = [&](double y) {
            return static_cast<std::size_t>(std::clamp((y - clip_.top) / kCell, 0.0, static_cast<double>(rows_ - 1)));
        };
        // Has to come before the clamping: a rectangle wholly outside would otherwise be pulled
        // onto the border and fill cells along it.
        if (right < clip_.left || left > clip_.right || bottom < clip_.top || top > clip_.bottom || columns_ == 0 ||
            rows_ == 0) {
            return;
        }
        // Both ends are included, so a rectangle of no size, as mark(Pixel) passes, still fills
        // exactly one cell.
        for (std::size_t r = row(top); r <= row(bottom); ++r) {
            for (std::size_t c = column(left); c <= column(right); ++c) {
                cells_[r * columns_ + c] = true;
                used_ = true;
            }
        }
    }
    void mark(Pixel p) { mark(p.x, p.y, p.x, p.y); }
    bool used() const { return used_; }

    // `opacity` below 1 lets what lies under the cells show through.
    void append(std::string &out, const char *cssClass, const char *colour, double opacity = 1.0) const {
        if (!used_) {
            return;
        }
        out += "<path class=\"";
        out += cssClass;
        out += "\" fill=\"";
        out += colour;
        out += '"';
        if (opacity < 1.0) {
            appendAttribute(out, "fill-opacity", opacity);
        }
        out += " d=\"";
        for (std::size_t r = 0; r < rows_; ++r) {
            // The loop has no step of its own; c is moved past each empty cell or each whole run.
            // Three filled cells from column 2, with the clip's left side at 6, become "M14 ..."
            // and then "h12v4h-12Z". Runs are joined along a row only, not from row to row.
            for (std::size_t c = 0; c < columns_;) {
                if (!cells_[r * columns_ + c]) {
                    ++c;
                    continue;
                }
                const std::size_t start = c;
                while (c < columns_ && cells_[r * columns_ + c]) {
                    ++c;
                }
                out += 'M';
                appendPoint(
                    out, {clip_.left + static_cast<double>(start) * kCell, clip_.top + static_cast<double>(r) * kCell});
                out += 'h';
                appendNumber(out, static_cast<double>(c - start) * kCell);
                out += 'v';
                appendNumber(out, kCell);
                out += 'h';
                appendNumber(out, -static_cast<double>(c - start) * kCell);
                out += 'Z';
            }
        }
        out += "\"/>\n";
    }

  private:
    Rect clip_;
    // The order of declaration matters here: members are initialised in this order, and cells_
    // takes its size from columns_ and rows_.
    std::size_t columns_;
    std::size_t rows_;
    std::vector<bool> cells_;
    bool used_ = false;
};

// Labels placed where they cover no other label and no marked point; one that finds no
// place is left out.
class LabelPlacer {
  public:
    explicit LabelPlacer(const Rect &area) : area_(area) {}

    // Reserves a square around a point. Later labels keep off it, but labels already placed are
    // not moved, so points must be blocked before the first label is asked for.
    void block(Pixel p, double radius) { taken_.push_back({p.x - radius, p.y - radius, p.x + radius, p.y + radius}); }

    // The baseline start of a label beside the point at `p`, or nothing.
    std::optional<Pixel> besidePoint(Pixel p, std::string_view text) {
        const double w = textWidth(text);
        // In order of preference, since place takes the first that fits: right of the point above
        // and below, then left, then level with it, then centred over or under. Left-hand places
        // subtract the width because the position is where the text starts.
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

    // The baseline start of a label centred at `p`, or near it.
    std::optional<Pixel> around(Pixel p, std::string_view text) {
        const double w = textWidth(text);
        // The baseline goes 0.35 * 11 = 3.85 pixels below the point asked for, which puts the
        // middle of the digits and capitals at about its height.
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

  private:
    template <std::size_t N>
    std::optional<Pixel> place(const std::array<Pixel, N> &candidates, double w) {
        for (const Pixel &c : candidates) {
            // The text's estimated box about its baseline: 8.8 pixels up, 2.75 down and 1 to each
            // side. It must lie wholly within the area, so a label is dropped rather than cut by
            // the frame.
            const Rect box{c.x - 1, c.y - 0.8 * kFontSize, c.x + w + 1, c.y + 0.25 * kFontSize};
            if (!area_.contains(box)) {
                continue;
            }
            if (std::none_of(taken_.begin(), taken_.end(), [&](const Rect &r) { return r.overlaps(box); })) {
                // A label keeps its place once given, so the order in which labels are requested
                // is their order of priority.
                taken_.push_back(box);
                return c;
            }
        }
        return std::nullopt;
    }

    Rect area_;
    std::vector<Rect> taken_;
};

// Curves and bones are drawn from first to last vertex; every other polygon type is closed back to
// its first.
bool isOpen(const meshio::Polygon &polygon) {
    return polygon.type == QB_POLYGON_CURVE || polygon.type == QB_POLYGON_BONE;
}

// Drops what cannot show from a long path: vertices within a fraction of a pixel of the
// last one kept, and vertices beyond one side of the frame between two others beyond it.
void simplify(std::vector<std::optional<Pixel>> &vertices, const Rect &clip) {
    if (vertices.size() <= kLongPath) {
        return;
    }
    std::vector<std::optional<Pixel>> kept;
    kept.reserve(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const std::optional<Pixel> &v = vertices[i];
        const bool last = i + 1 == vertices.size();
        // A vertex may go only between two drawable neighbours. Breaks, the vertices beside them
        // and both ends of the path are kept, so simplifying never joins two separate runs and
        // never shortens a path.
        if (v && !last && !kept.empty() && kept.back() && vertices[i + 1]) {
            const Pixel previous = *kept.back();
            const Pixel next = *vertices[i + 1];
            // The distance is taken from the last vertex kept, not from the one just before, so
            // small steps add up. With steps of 0.2 pixels the vertices at 0.2 and 0.4 are dropped
            // and the one at 0.6 is kept.
            const bool near = std::hypot(v->x - previous.x, v->y - previous.y) < kPathTolerance;
            // All three points share a side they are beyond, so the line from the previous to the
            // next stays beyond it too and nothing visible changes.
            const bool hidden = (outcode(previous, clip) & outcode(*v, clip) & outcode(next, clip)) != 0;
            if (near || hidden) {
                continue;
            }
        }
        kept.push_back(v);
    }
    vertices = std::move(kept);
}

// One path through the vertices; a vertex that cannot be drawn breaks it there.
std::string pathData(std::vector<std::optional<Pixel>> vertices, bool closed, const Rect &clip) {
    // Found before simplify runs and kept for the end, where it decides whether the path may be
    // closed with "Z".
    const bool complete = std::all_of(vertices.begin(), vertices.end(), [](const auto &v) { return v.has_value(); });
    closed = closed && vertices.size() >= 2;
    // "Z" returns to the start of the latest run, not of the polygon, so with a gap the closing
    // edge is written out by repeating the first vertex. A, B, gap, D becomes A, B, gap, D, A and
    // gives "M A L B M D L A". If the first vertex is itself the gap, the copy is one too and
    // draws nothing.
    if (closed && !complete) {
        vertices.push_back(vertices.front());
    }
    simplify(vertices, clip);
    std::string d;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // A run starts at a drawable vertex that is first or follows a gap. Together with hasNext
        // this tells lone vertices from those that need an "M" or an "L".
        const bool startsRun = vertices[i] && (i == 0 || !vertices[i - 1]);
        const bool hasNext = i + 1 < vertices.size() && vertices[i + 1];
        if (!vertices[i] || (startsRun && !hasNext)) {
            continue;  // a lone vertex is no line; its dot is drawn anyway
        }
        d += startsRun ? (d.empty() ? "M " : " M ") : " L ";
        appendPoint(d, *vertices[i]);
    }
    if (!d.empty() && closed && complete) {
        d += " Z";
    }
    return d;
}

// An empty path writes no element, so callers need not check what pathData gave them. `extra` is
// pasted straight after the closing quote and must therefore begin with a space.
void appendPath(std::string &out, const std::string &d, std::string_view extra = "") {
    if (d.empty()) {
        return;
    }
    out += "<path d=\"";
    out += d;
    out += '"';
    out += extra;
    out += "/>\n";
}

// One path per polygon; `position` gives each vertex's place, or null where it has none.
template <class PositionOf>
void appendOutline(std::string &out, const meshio::Polygon &polygon, const Frame &frame, PositionOf &&position) {
    std::vector<std::optional<Pixel>> vertices;
    // One place more than the polygon has points, for the first vertex that pathData may repeat at
    // the end.
    vertices.reserve(polygon.points.size() + 1);
    for (const int index : polygon.points) {
        const meshio::Position *p = position(index);
        vertices.push_back(p != nullptr ? std::optional<Pixel>(frame.at(*p)) : std::nullopt);
    }
    appendPath(out, pathData(std::move(vertices), !isOpen(polygon), frame.clip()));
}

void appendLine(std::string &out, Pixel from, Pixel to, std::string_view extra) {
    out += "<line";
    appendAttribute(out, "x1", from.x);
    appendAttribute(out, "y1", from.y);
    appendAttribute(out, "x2", to.x);
    appendAttribute(out, "y2", to.y);
    out += extra;
    out += "/>\n";
}

void appendCircle(std::string &out, Pixel centre, double radius) {
    out += "<circle";
    appendAttribute(out, "cx", centre.x);
    appendAttribute(out, "cy", centre.y);
    appendAttribute(out, "r", radius);
    out += "/>\n";
}

void appendTextAt(std::string &out, Pixel at, std::string_view text, std::string_view extra = "") {
    out += "<text";
    appendAttribute(out, "x", at.x);
    appendAttribute(out, "y", at.y);
    out += extra;
    out += '>';
    appendText(out, text);
    out += "</text>\n";
}

void appendCentredText(std::string &out, const char *cssClass, double y, const char *style, std::string_view text) {
    out += "<text class=\"";
    out += cssClass;
    out += '"';
    appendAttribute(out, "x", kWidth / 2);
    appendAttribute(out, "y", y);
    out += " text-anchor=\"middle\" ";
    out += style;
    out += '>';
    appendText(out, text);
    out += "</text>\n";
}

// Opens the element only; the caller writes the matching "</g>". `style` goes in as raw
// attributes, without escaping.
void openGroup(std::string &out, const char *cssClass, const std::string &style) {
    out += "<g class=\"";
    out += cssClass;
    out += "\" ";
    out += style;
    out += ">\n";
}

std::string strokeStyle(const char *colour, double width) {
    std::string style = std::string("fill=\"none\" stroke=\"") + colour + "\" stroke-width=\"";
    // The width goes through appendNumber so that it too is written with a point whatever the
    // locale.
    appendNumber(style, width);
    style += '"';
    return style;
}

// --- What the view shows --------------------------------------------------------------

// The points a picture is about: the selection, its edges and polygons, and the polygons
// the selected points belong to.
std::vector<bool> touchedPoints(const Picture &picture) {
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
    // Returns an empty vector rather than one full of false, and frameFor's loop over it then
    // finds nothing. Indices out of range do not count as a selection here.
    if (!any && picture.selectedPolygons.empty()) {
        return {};
    }
    // Polygons are tested against `marked` while their points are added to `touched`. With one
    // vector for both, each polygon would mark its neighbours and the selection could spread over
    // the whole connected mesh.
    std::vector<bool> touched = marked;
    for (const meshio::Polygon &polygon : picture.polygons) {
        const bool touches = any && std::any_of(polygon.points.begin(), polygon.points.end(), [&](int index) {
                                 return inRange(index, marked.size()) && marked[static_cast<std::size_t>(index)];
                             });
        if (touches) {
            for (const int index : polygon.points) {
                if (inRange(index, touched.size())) {
                    touched[static_cast<std::size_t>(index)] = true;
                }
            }
        }
    }
    // A selected polygon adds just its own points; the polygons around it are not drawn in, unlike
    // those around a selected point.
    for (const int index : picture.selectedPolygons) {
        if (inRange(index, picture.polygons.size())) {
            for (const int point : picture.polygons[static_cast<std::size_t>(index)].points) {
                if (inRange(point, touched.size())) {
                    touched[static_cast<std::size_t>(point)] = true;
                }
            }
        }
    }
    return touched;
}

// The whole mesh, or the selection and what it touches when that is much smaller.
Frame frameFor(const Picture &picture, const std::vector<meshio::Position> &construction, Axes axes) {
    Box whole;
    for (const meshio::Position &p : picture.points) {
        whole.include(p, axes);
    }
    Box focus;
    const std::vector<bool> touched = touchedPoints(picture);
    for (std::size_t i = 0; i < touched.size(); ++i) {
        if (touched[i]) {
            focus.include(picture.points[i], axes);
        }
    }
    // Targets enter both boxes, so a point moved out of the mesh's old bounds stays in the picture
    // whichever box is chosen. The focus also takes the starting point, so that the whole arrow
    // shows.
    for (const PictureMove &move : picture.moves) {
        if (movesKnownPoint(picture, move)) {
            whole.include(move.to, axes);
            focus.include(move.to, axes);
            focus.include(picture.points[static_cast<std::size_t>(move.point)], axes);
        }
    }
    for (const meshio::Position &p : construction) {
        whole.include(p, axes);
        focus.include(p, axes);
    }
    if (focus.empty()) {
        return Frame(whole, axes, false);
    }
    // A focus without extent has no scale of its own. If the mesh's larger half extent is 10, the
    // box becomes 10 * 0.05 = 0.5 to each side, which gives the zoom test below a finite scale to
    // compare.
    if (focus.halfRight() == 0.0 && focus.halfUp() == 0.0 && !whole.empty()) {
        const double half = std::max(whole.halfRight(), whole.halfUp()) * kSinglePointContext;
        focus.low = {focus.low[0] - half, focus.low[1] - half};
        focus.high = {focus.high[0] + half, focus.high[1] + half};
    }
    // Divided by 1.2 because Frame will enlarge the box by that much. For a mesh with halves of 10
    // and a focus with halves of 0.5, this is 400 / 1.2, about 333, against 20 overall: more than
    // 4 times as large, so the view zooms.
    const double zoomed = scaleToFit(focus) / (1.0 + kContextMargin);
    const double overall = scaleToFit(whole);
    // An infinite scale means the focus still has no extent, as when the whole mesh is a single
    // place. The view then stays on the whole.
    if (std::isfinite(zoomed) && zoomed > kZoomGain * overall) {
        return Frame(focus, axes, true);
    }
    return Frame(whole, axes, false);
}

// --- The view's plane -----------------------------------------------------------------

// The axis plane that the points' own plane faces most: the one onto which they spread
// over the largest area. Nothing when they lie on a line.
std::optional<View> planeView(const std::vector<meshio::Position> &points) {
    // Two points always lie on a line, so the sums are not worth forming. The points must be
    // finite: bestViewOf filters them before it calls, and a NaN would spread into every sum
    // below.
    if (points.size() < 3) {
        return std::nullopt;
    }
    // Scaled into [-1, 1] first, so that no square overflows.
    double largest = 0.0;
    for (const meshio::Position &p : points) {
        largest = std::max({largest, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    }
    // True when every point sits at the origin, where the division by `largest` would otherwise
    // give NaN.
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
    // The determinant of the two axes' part of the covariance, which is zero when the points
    // projected on that plane fall on one line. The sums are not divided by the number of points,
    // as only their relative size matters.
    const auto area = [&](std::size_t a, std::size_t b) {
        return covariance[a][a] * covariance[b][b] - covariance[a][b] * covariance[a][b];
    };
    // The areas and the square of the trace both grow with the fourth power of the size, so the
    // test below does not depend on scale. The corners of a unit square in x-y give an area of 1
    // and a trace of 2, and 1 is far above 1e-9 * 4.
    const double trace = covariance[0][0] + covariance[1][1] + covariance[2][2];
    const std::array<std::pair<double, View>, 3> planes = {
        {{area(0, 1), View::XY}, {area(0, 2), View::ZX}, {area(1, 2), View::YZ}}};
    // max_element gives the first of equal areas, so ties go to x-y, then z-x, then y-z.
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
    // Equal spreads favour x-y, then z-x; without points all three are 0 and the answer is x-y.
    // Spreads of 5, 0 and 2 in x, y and z fail this test and then give z-x, looking along y.
    if (spread[2] <= spread[1] && spread[2] <= spread[0]) {
        return View::XY;
    }
    return spread[1] <= spread[0] ? View::ZX : View::YZ;
}

// Tries ever wider sets of points until one settles the view: the selection, then everything the
// command involves, and at last the whole mesh. Only drawable points are gathered, as planeView
// and leastSpreadView need.
View bestViewOf(const Picture &picture, const std::vector<meshio::Position> &construction) {
    std::vector<meshio::Position> selected;
    for (const int index : picture.selection) {
        if (const meshio::Position *p = drawable(picture, index)) {
            selected.push_back(*p);
        }
    }
    // When the selected points span a plane of their own, they decide alone, and neither edges nor
    // construction can turn the view away from it.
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
    // The points gathered lie on one line, so no plane is best. Looking along the axis they spread
    // in least shows that line close to its full length.
    if (involved.size() >= 2) {
        return leastSpreadView(involved);
    }
    // Reached with at most one point involved, which says nothing about direction, so the mesh's
    // own shape decides.
    std::vector<meshio::Position> all;
    std::copy_if(picture.points.begin(), picture.points.end(), std::back_inserter(all),
                 [](const meshio::Position &p) { return isFinite(p); });
    if (const std::optional<View> view = planeView(all)) {
        return *view;
    }
    return leastSpreadView(all);
}

// --- The drawing ----------------------------------------------------------------------

struct Drawn {
    // Flags that the drawing passes set and keyOf reads afterwards, so that the key explains what
    // was drawn. A new kind of mark needs its flag set in its pass and an entry there.
    bool selection = false;
    bool moves = false;
    bool edges = false;
    bool polygons = false;
    bool after = false;
    bool merged = false;
};

struct PixelBox {
    Rect rect;
    // False when no vertex had a position. The rectangle is then still inside out, and its width
    // or height must not be used.
    bool any;
};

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

// Writes the merged raster first, then the outlines and then the selected polygons, so that each
// lies over the one before. The raster comes in already holding the points that appendPoints could
// not draw singly, and is emitted here for both.
void appendPolygons(std::string &out, const Picture &picture, const Frame &frame, Raster &merged, Drawn &drawn) {
    const Rect clip = frame.clip();
    const auto position = [&](int index) { return drawable(picture, index); };
    struct Candidate {
        std::size_t index;
        double size;
        Rect box;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < picture.polygons.size(); ++i) {
        const PixelBox box = polygonBox(picture.polygons[i], frame, position);
        // The clip is widened by a pixel on each side because overlaps is strict: a polygon lying
        // exactly along the frame's edge would otherwise be dropped although part of its stroke
        // shows.
        if (!box.any || !box.rect.overlaps({clip.left - 1, clip.top - 1, clip.right + 1, clip.bottom + 1})) {
            continue;
        }
        const double size = std::max(box.rect.right - box.rect.left, box.rect.bottom - box.rect.top);
        // Polygons of one point are not merged here. They have no outline to lose: pathData gives
        // nothing for a lone vertex, and the point appears among the dots.
        if (size < kSmallestOutline && picture.polygons[i].points.size() > 1) {
            merged.mark(box.rect.left, box.rect.top, box.rect.right, box.rect.bottom);
            continue;
        }
        candidates.push_back({i, size, box.rect});
    }
    if (candidates.size() > kMostOutlines) {
        // The largest are outlined; the rest, the finest, are merged.
        std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kMostOutlines),
                         candidates.end(), [](const Candidate &a, const Candidate &b) { return a.size > b.size; });
        for (auto c = candidates.begin() + static_cast<std::ptrdiff_t>(kMostOutlines); c != candidates.end(); ++c) {
            merged.mark(c->box.left, c->box.top, c->box.right, c->box.bottom);
        }
        candidates.resize(kMostOutlines);
        // nth_element leaves the candidates in no useful order. Sorting by index brings back the
        // order of the mesh, which decides what overlaps what.
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate &a, const Candidate &b) { return a.index < b.index; });
    }
    drawn.merged = drawn.merged || merged.used();
    merged.append(out, "merged", kMergedColour);
    openGroup(out, "polygons", strokeStyle(kOutlineColour, 1));
    for (const Candidate &c : candidates) {
        appendOutline(out, picture.polygons[c.index], frame, position);
    }
    out += "</g>\n";
    openGroup(out, "selected-polygons", strokeStyle(kHighlightColour, 1.5));
    // Drawn a second time over the grey outlines, whatever their size and without the limit on
    // their number, so a selected polygon that was merged above still gets its highlight.
    for (const int index : picture.selectedPolygons) {
        if (inRange(index, picture.polygons.size())) {
            appendOutline(out, picture.polygons[static_cast<std::size_t>(index)], frame, position);
            drawn.polygons = true;
        }
    }
    out += "</g>\n";
}

// The polygons that a kept move changed, drawn again through the new places.
void appendAfter(std::string &out, const Picture &picture, const Frame &frame, Drawn &drawn) {
    // Without a run on record the moves are taken as they are; with one, a discarded edit has no
    // result to show.
    if (picture.moves.empty() || (picture.run && !picture.run->kept)) {
        return;
    }
    // One entry for each point, null where it stays. The pointers lead into picture.moves, and if
    // a point is moved more than once the last finite target wins.
    std::vector<const meshio::Position *> moved(picture.points.size(), nullptr);
    for (const PictureMove &move : picture.moves) {
        if (movesKnownPoint(picture, move) && isFinite(move.to)) {
            moved[static_cast<std::size_t>(move.point)] = &move.to;
        }
    }
    const auto position = [&](int index) -> const meshio::Position * {
        if (inRange(index, moved.size()) && moved[static_cast<std::size_t>(index)] != nullptr) {
            return moved[static_cast<std::size_t>(index)];
        }
        return drawable(picture, index);
    };
    const Rect clip = frame.clip();
    std::vector<std::size_t> changed;
    // The limit is tested with <= so the list may reach one more than allowed. That extra entry is
    // how the check after the loop learns that there were too many, without going through the rest
    // of the mesh.
    for (std::size_t i = 0; i < picture.polygons.size() && changed.size() <= kMostAfterOutlines; ++i) {
        const meshio::Polygon &polygon = picture.polygons[i];
        const bool touches = std::any_of(polygon.points.begin(), polygon.points.end(), [&](int index) {
            return inRange(index, moved.size()) && moved[static_cast<std::size_t>(index)] != nullptr;
        });
        if (touches && polygonBox(polygon, frame, position).rect.overlaps(clip)) {
            changed.push_back(i);
        }
    }
    // Past the limit none are drawn rather than an arbitrary part, and drawn.after stays false so
    // the key does not mention them.
    if (changed.empty() || changed.size() > kMostAfterOutlines) {
        return;
    }
    openGroup(out, "after", strokeStyle(kMoveColour, 1.25) + " stroke-dasharray=\"5 3\"");
    for (const std::size_t i : changed) {
        appendOutline(out, picture.polygons[i], frame, position);
    }
    out += "</g>\n";
    drawn.after = true;
}

void appendEdges(std::string &out, const Picture &picture, const Frame &frame, Drawn &drawn) {
    const Rect clip = frame.clip();
    Raster merged(clip);
    std::string lines;
    std::size_t count = 0;
    for (const auto &[a, b] : picture.edges) {
        const meshio::Position *from = drawable(picture, a);
        const meshio::Position *to = drawable(picture, b);
        if (from == nullptr || to == nullptr) {
            continue;
        }
        const Pixel p = frame.at(*from);
        const Pixel q = frame.at(*to);
        if ((outcode(p, clip) & outcode(q, clip)) != 0) {
            continue;
        }
        drawn.edges = true;
        // Edges are counted only once they pass the checks above, so the first 2000 that may show
        // become lines. Each later one marks its whole bounding rectangle, so a merged slanting
        // edge appears as a block.
        if (++count > kMostEdges) {
            merged.mark(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
        } else {
            appendLine(lines, p, q, "");
        }
    }
    openGroup(out, "edges",
              std::string("stroke=\"") + kHighlightColour + "\" stroke-width=\"3\" stroke-linecap=\"round\"");
    out += lines;
    out += "</g>\n";
    merged.append(out, "edges-merged", kHighlightColour);
}

// The points as dots; too many to show one by one, they join the raster of merged detail.
void appendPoints(std::string &out, const Picture &picture, const Frame &frame, Raster &merged) {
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
    openGroup(out, "points", std::string("fill=\"") + kPointColour + '"');
    // All or none: with 3001 points in view no dot is written and every point marks a cell
    // instead. The group is written either way and may be empty.
    if (inView.size() <= kMostDots) {
        for (const Pixel &at : inView) {
            appendCircle(out, at, 2.0);
        }
        out += "</g>\n";
        return;
    }
    out += "</g>\n";
    // Nothing is written to `out` for these. They show only when appendPolygons emits the shared
    // raster, so it must be called after this function.
    for (const Pixel &at : inView) {
        merged.mark(at);
    }
}

// The selected points in view, by place in the selection.
std::vector<std::pair<std::size_t, Pixel>> selectedInView(const Picture &picture, const Frame &frame) {
    std::vector<std::pair<std::size_t, Pixel>> found;
    const Rect clip = frame.clip();
    for (std::size_t k = 0; k < picture.selection.size(); ++k) {
        if (const meshio::Position *p = drawable(picture, picture.selection[k])) {
            const Pixel at = frame.at(*p);
            if (clip.contains(at, 0.0)) {
                // Keeps the place in the selection beside the pixel. appendLabels prints it plus
                // one, and relies on these places rising through the list.
                found.emplace_back(k, at);
            }
        }
    }
    return found;
}

void appendSelectedPoints(std::string &out, const std::vector<std::pair<std::size_t, Pixel>> &selected,
                          const Frame &frame, Drawn &drawn) {
    openGroup(out, "selection", std::string("fill=\"") + kSelectionColour + '"');
    const bool each = selected.size() <= kMostDots;
    if (each) {
        for (const auto &[k, at] : selected) {
            appendCircle(out, at, 4.0);
        }
    }
    out += "</g>\n";
    if (!each) {
        // A raster of its own, since the shared one has been written by now and is grey. It is
        // drawn partly transparent so that the construction, already painted underneath, can still
        // be read.
        Raster merged(frame.clip());
        for (const auto &[k, at] : selected) {
            merged.mark(at);
        }
        merged.append(out, "selection-merged", kSelectionColour, kMergedSelectionOpacity);
    }
    drawn.selection = !selected.empty();
}

void appendMoves(std::string &out, const Picture &picture, const Frame &frame, Drawn &drawn) {
    const Rect clip = frame.clip();
    std::vector<const PictureMove *> inView;
    for (const PictureMove &move : picture.moves) {
        if (!movesKnownPoint(picture, move) || !isFinite(move.to)) {
            continue;
        }
        const meshio::Position *from = drawable(picture, move.point);
        // A move counts as seen when its target circle reaches into the frame, hence the margin of
        // the circle's radius, or when its arrow is not wholly beyond one side. An arrow that only
        // crosses the frame is therefore kept.
        const bool seen = clip.contains(frame.at(move.to), kTargetRadius) ||
                          (from != nullptr && (outcode(frame.at(*from), clip) & outcode(frame.at(move.to), clip)) == 0);
        if (seen) {
            inView.push_back(&move);
        }
    }
    drawn.moves = !inView.empty();
    openGroup(out, "moves", std::string("fill=\"none\" stroke=\"") + kMoveColour + "\" stroke-width=\"1.5\"");
    const bool each = inView.size() <= kMostMoves;
    for (std::size_t i = 0; each && i < inView.size(); ++i) {
        const PictureMove *move = inView[i];
        const Pixel to = frame.at(move->to);
        // A point without a drawable start still gets its target circle, just no arrow.
        if (const meshio::Position *from = drawable(picture, move->point)) {
            const Pixel start = frame.at(*from);
            Pixel tip = to;
            const double length = std::hypot(to.x - start.x, to.y - start.y);
            // An arrow 20 pixels long, pointing right, ends at 16, on the circle's rim. Shorter
            // ones run to the centre; this also keeps a move of no length away from the division.
            if (length > kArrowMinLength) {
                // The arrowhead stops at the hollow circle instead of covering it.
                tip = {to.x - (to.x - start.x) / length * kTargetRadius,
                       to.y - (to.y - start.y) / length * kTargetRadius};
            }
            appendLine(out, start, tip, " marker-end=\"url(#arrow)\"");
        }
        appendCircle(out, to, kTargetRadius);
    }
    out += "</g>\n";
    if (!each) {
        Raster merged(clip);
        for (const PictureMove *move : inView) {
            // Past kMostMoves only the targets are marked; the arrows are left out altogether.
            merged.mark(frame.at(move->to));
        }
        merged.append(out, "moves-merged", kMoveColour);
    }
}

// --- The construction -----------------------------------------------------------------

const char *inkColour(Ink ink) {
    switch (ink) {
    case Ink::Measured: return kMeasuredColour;
    case Ink::Curve: return kCurveColour;
    case Ink::Construction: break;
    }
    return kConstructionColour;
}

Pixel offsetPixel(Pixel p, Pixel direction, double distance) {
    return {p.x + direction.x * distance, p.y + direction.y * distance};
}

// The unit direction from a to b, in pixels; nothing when they coincide.
std::optional<Pixel> directionOf(Pixel a, Pixel b) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Written as a negated comparison so that a NaN length is turned away together with one too
    // small to divide by.
    if (!(length > 1e-9) || !std::isfinite(length)) {
        return std::nullopt;
    }
    return Pixel{(b.x - a.x) / length, (b.y - a.y) / length};
}

bool allFinite(std::initializer_list<const meshio::Position *> points) {
    return std::all_of(points.begin(), points.end(), [](const meshio::Position *p) { return isFinite(*p); });
}

// Text wanted at a place but not yet positioned. The construction passes collect these while
// drawing, and appendLabels places them once it knows which selected points to keep clear.
struct PendingLabel {
    Pixel at;
    std::string text;
    const char *colour;
    bool beside = false;  // beside a point rather than centred on its place
};

// The arc of an angle, drawn in the picture's plane at a fixed radius, with the label's
// place beyond its middle.
void appendArc(std::string &out, const AngleArc &arc, const Frame &frame, std::vector<PendingLabel> &labels) {
    if (!allFinite({&arc.vertex, &arc.from, &arc.to})) {
        return;
    }
    const Pixel v = frame.at(arc.vertex);
    const Pixel a = frame.at(arc.from);
    const Pixel b = frame.at(arc.to);
    const std::optional<Pixel> da = directionOf(v, a);
    const std::optional<Pixel> db = directionOf(v, b);
    if (!da || !db) {
        return;
    }
    // The radius follows the arms as they appear on the page, so an arm seen almost end on makes
    // the arc small. Arms of 100 and 250 pixels give 30, or 36 on ring 1.
    const double shortest = std::min(std::hypot(a.x - v.x, a.y - v.y), std::hypot(b.x - v.x, b.y - v.y));
    const double radius = std::clamp(shortest * 0.3, kSmallestArc, kLargestArc) + kRingStep * arc.ring;
    const double start = std::atan2(da->y, da->x);
    double sweep = std::atan2(db->y, db->x) - start;
    // The angle between the arms, under half a turn, either way round.
    while (sweep > std::numbers::pi) {
        // Arms at 170 and -170 degrees differ by -340, which the loops bring to 20, so the arc
        // takes the short way across the half turn and not the long way round.
        sweep -= 2 * std::numbers::pi;
    }
    while (sweep < -std::numbers::pi) {
        sweep += 2 * std::numbers::pi;
    }
    std::string d;
    // The arc is written as 24 short segments, which needs none of the flags that an SVG arc
    // command uses to pick a side. A right angle gets a segment every 3.75 degrees.
    constexpr int kSteps = 24;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = start + sweep * i / kSteps;
        d += i == 0 ? "M " : " L ";
        appendPoint(d, {v.x + radius * std::cos(t), v.y + radius * std::sin(t)});
    }
    appendPath(out, d);
    if (!arc.text.empty()) {
        const double middle = start + sweep / 2;
        // Placed 14 pixels outside the arc on its middle direction. The label takes the text
        // colour, while the arc gets its stroke from the group around it.
        labels.push_back(
            {{v.x + (radius + 14) * std::cos(middle), v.y + (radius + 14) * std::sin(middle)}, arc.text, kTextColour});
    }
}

void appendMark(std::string &out, const RightAngleMark &mark, const Frame &frame) {
    if (!allFinite({&mark.corner, &mark.first, &mark.second})) {
        return;
    }
    const Pixel c = frame.at(mark.corner);
    const std::optional<Pixel> u = directionOf(c, frame.at(mark.first));
    const std::optional<Pixel> w = directionOf(c, frame.at(mark.second));
    if (!u || !w) {
        return;
    }
    // From 9 pixels along one arm, over the far corner, to 9 pixels along the other. The arms are
    // projected directions, so a right angle seen at a slant gives a slanted mark.
    std::string d = "M ";
    appendPoint(d, offsetPixel(c, *u, kMarkSize));
    d += " L ";
    appendPoint(d, offsetPixel(offsetPixel(c, *u, kMarkSize), *w, kMarkSize));
    d += " L ";
    appendPoint(d, offsetPixel(c, *w, kMarkSize));
    appendPath(out, d);
}

void appendDimension(std::string &out, const Dimension &dimension, const Frame &frame,
                     std::vector<PendingLabel> &labels) {
    if (!allFinite({&dimension.from, &dimension.to})) {
        return;
    }
    const Pixel a = frame.at(dimension.from);
    const Pixel b = frame.at(dimension.to);
    const std::optional<Pixel> u = directionOf(a, b);
    // Both ends fall on one pixel, as when the measured line points straight at the viewer. There
    // is no direction to set the lines off from, but the value is still shown.
    if (!u) {
        labels.push_back({a, dimension.text, kConstructionColour});
        return;
    }
    // Beside the line, on its left as drawn: extension lines, the dimension line, ticks.
    const Pixel n{u->y, -u->x};
    const Pixel a1 = offsetPixel(a, n, kDimensionOffset);
    const Pixel b1 = offsetPixel(b, n, kDimensionOffset);
    std::string d = "M ";
    // Each extension line starts 3 pixels off its point and ends 4 past the dimension line, at 16,
    // so it touches neither the point's centre nor stops at the line.
    appendPoint(d, offsetPixel(a, n, 3));
    d += " L ";
    appendPoint(d, offsetPixel(a, n, kDimensionOffset + 4));
    d += " M ";
    appendPoint(d, offsetPixel(b, n, 3));
    d += " L ";
    appendPoint(d, offsetPixel(b, n, kDimensionOffset + 4));
    d += " M ";
    appendPoint(d, a1);
    d += " L ";
    appendPoint(d, b1);
    for (const Pixel end : {a1, b1}) {
        // A slanted stroke at 45 degrees through each end. For a line running right it goes from
        // (-4, -4) to (4, 4) about the end.
        const Pixel tick{(u->x - n.x) * 4, (u->y - n.y) * 4};
        d += " M ";
        appendPoint(d, {end.x - tick.x, end.y - tick.y});
        d += " L ";
        appendPoint(d, {end.x + tick.x, end.y + tick.y});
    }
    appendPath(out, d);
    const Pixel middle{(a1.x + b1.x) / 2, (a1.y + b1.y) / 2};
    labels.push_back({offsetPixel(middle, n, 10), dimension.text, kConstructionColour});
}

void appendConstruction(std::string &out, const Construction &c, const Frame &frame,
                        std::vector<PendingLabel> &labels) {
    // Sets the fill and line width that the groups inside inherit. The stroke colour is left to
    // each path or inner group, since the inks differ.
    out += "<g class=\"construction\" fill=\"none\" stroke-width=\"1.25\">\n";
    for (const Stroke &stroke : c.strokes) {
        std::vector<std::optional<Pixel>> vertices;
        vertices.reserve(stroke.path.size());
        for (const meshio::Position &p : stroke.path) {
            vertices.push_back(isFinite(p) ? std::optional<Pixel>(frame.at(p)) : std::nullopt);
        }
        std::string extra = std::string(" class=\"") +
                            (stroke.ink == Ink::Measured ? "measured"
                             : stroke.ink == Ink::Curve  ? "curve"
                                                         : "line") +
                            "\" stroke=\"" + inkColour(stroke.ink) + '"';
        // Overrides the 1.25 inherited from the group, which makes the measured line stand out by
        // width as well as colour.
        if (stroke.ink == Ink::Measured) {
            extra += " stroke-width=\"2.5\"";
        }
        if (stroke.dashed) {
            extra += " stroke-dasharray=\"4 3\"";
        }
        if (stroke.arrow) {
            // Refers to the marker by the id that renderSvg writes into <defs>; the two names must
            // match or no arrowhead appears.
            extra += " marker-end=\"url(#tangent)\"";
        }
        appendPath(out, pathData(std::move(vertices), stroke.closed, frame.clip()), extra);
    }
    out += std::string("<g class=\"arcs\" stroke=\"") + kConstructionColour + "\">\n";
    for (const AngleArc &arc : c.arcs) {
        appendArc(out, arc, frame, labels);
    }
    out += "</g>\n";
    out += std::string("<g class=\"marks\" stroke=\"") + kConstructionColour + "\">\n";
    for (const RightAngleMark &mark : c.marks) {
        appendMark(out, mark, frame);
    }
    out += "</g>\n";
    out += std::string("<g class=\"dimensions\" stroke=\"") + kConstructionColour + "\">\n";
    for (const Dimension &dimension : c.dimensions) {
        appendDimension(out, dimension, frame, labels);
    }
    out += "</g>\n</g>\n";
    // Notes are only queued here. The `true` has them placed beside their point, while the labels
    // of arcs and dimensions are centred on theirs.
    for (const Note &note : c.notes) {
        if (isFinite(note.at)) {
            labels.push_back({frame.at(note.at), note.text, inkColour(note.ink), true});
        }
    }
}

// --- Labels, the key and the scale ----------------------------------------------------

void appendLabels(std::string &out, const std::vector<std::pair<std::size_t, Pixel>> &selected,
                  const std::vector<PendingLabel> &pending, const Frame &frame) {
    LabelPlacer placer(frame.clip());
    // A selection too large to draw point by point gets numbers only where its construction starts.
    const std::size_t mostLabels = selected.size() > kMostDots ? kFewLabels : kMostLabels;
    for (const auto &[k, at] : selected) {
        // Stopping is right because the places in `selected` only rise. The limit applies to the
        // place in the selection, not to how many labels were drawn: with a limit of 300, a point
        // in place 301 gets no number even if it is the only one in view.
        if (k >= mostLabels) {
            break;
        }
        // The dot has a radius of 4, so half a pixel of air remains around it. All dots are
        // reserved before the first label is placed.
        placer.block(at, 4.5);
    }
    // The construction's values first: they say what the command did.
    out += "<g class=\"construction-labels\" font-size=\"11\">\n";
    for (const PendingLabel &label : pending) {
        const std::optional<Pixel> at =
            label.beside ? placer.besidePoint(label.at, label.text) : placer.around(label.at, label.text);
        if (at) {
            appendTextAt(out, *at, label.text, std::string(" fill=\"") + label.colour + '"');
        }
    }
    out += "</g>\n";
    openGroup(out, "labels", std::string("font-size=\"11\" fill=\"") + kSelectionColour + '"');
    // Numbered by place in the selection, so a point left out does not renumber the rest.
    for (const auto &[k, at] : selected) {
        if (k >= mostLabels) {
            break;
        }
        // The first selected point, k = 0, is labelled "1". Each number placed takes up room
        // itself, so in a crowd the earlier points get their numbers first.
        const std::string text = std::to_string(k + 1);
        if (const std::optional<Pixel> place = placer.besidePoint(at, text)) {
            appendTextAt(out, *place, text);
        }
    }
    out += "</g>\n";
}

enum class Symbol { SelectedPoint, Move, Target, Edge, Polygon, After, Merged, Frame, Construction, Measured, Curve };

struct KeyEntry {
    Symbol symbol;
    std::string text;
};

// A key symbol, 18 pixels wide, left of `at`. Paths only: circles are the drawing's.
void appendSymbol(std::string &out, Symbol symbol, Pixel at) {
    const double x = at.x;
    // `at` lies on the baseline of the entry's text; 4 pixels up is about the middle of its
    // letters. The symbol runs from x to x + 18, and appendKey starts the text at x + 24.
    const double y = at.y - 4;
    // Two half circles, across by 2r and back. SVG leaves out an arc that ends where it starts, so
    // a single arc could not make the full circle.
    const auto circlePath = [&](double cx, double r) {
        std::string d = "M ";
        appendPoint(d, {cx - r, y});
        d += " a ";
        appendPoint(d, {r, r});
        d += " 0 1 0 ";
        appendPoint(d, {2 * r, 0});
        d += " a ";
        appendPoint(d, {r, r});
        d += " 0 1 0 ";
        appendPoint(d, {-2 * r, 0});
        return d;
    };
    const auto line = [&](const char *colour, double width, std::string_view extra) {
        std::string d = "M ";
        appendPoint(d, {x, y});
        d += " L ";
        appendPoint(d, {x + 18, y});
        std::string style = std::string(" fill=\"none\" stroke=\"") + colour + "\"";
        appendAttribute(style, "stroke-width", width);
        appendPath(out, d, style + std::string(extra));
    };
    switch (symbol) {
    case Symbol::SelectedPoint:
        appendPath(out, circlePath(x + 9, 4), std::string(" fill=\"") + kSelectionColour + '"');
        break;
    case Symbol::Target:
        appendPath(out, circlePath(x + 9, 4),
                   std::string(" fill=\"none\" stroke=\"") + kMoveColour + "\" stroke-width=\"1.5\"");
        break;
    case Symbol::Move: line(kMoveColour, 1.5, " marker-end=\"url(#arrow)\""); break;
    case Symbol::Edge: line(kHighlightColour, 3, ""); break;
    case Symbol::Polygon: line(kHighlightColour, 1.5, ""); break;
    case Symbol::After: line(kMoveColour, 1.25, " stroke-dasharray=\"5 3\""); break;
    case Symbol::Construction: line(kConstructionColour, 1.25, ""); break;
    case Symbol::Measured: line(kMeasuredColour, 2.5, ""); break;
    case Symbol::Curve: line(kCurveColour, 1.25, ""); break;
    // One box of 12 by 10 pixels serves both: filled for merged detail, outlined for the frame.
    case Symbol::Merged:
    case Symbol::Frame: {
        std::string d = "M ";
        appendPoint(d, {x + 3, y - 5});
        d += " h 12 v 10 h -12 Z";
        appendPath(out, d,
                   symbol == Symbol::Merged ? std::string(" fill=\"") + kMergedColour + '"'
                                            : std::string(" fill=\"none\" stroke=\"") + kOutlineColour + '"');
        break;
    }
    }
}

// Lines of at most `width` pixels, broken between words.
std::vector<std::string> wrap(const std::string &text, double width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string word = text.substr(start, end - start);
        std::string longer = line;
        longer += ' ';
        longer += word;
        // A word is moved to a new line only when the current one holds something, so a single
        // word wider than `width` gets its own line and is not broken. At 100 pixels, "selected
        // polygon" measures 16 * 6.6 = 105.6 and is split in two.
        if (!line.empty() && textWidth(longer) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// The key's rows from `top`; gives the y below them.
double appendKey(std::string &out, const std::vector<KeyEntry> &entries, double top) {
    out += "<g class=\"key\" font-size=\"11\" fill=\"";
    out += kTextColour;
    out += "\">\n";
    double x = kPad;
    double y = top;
    const double right = kWidth - kPad;
    for (const KeyEntry &entry : entries) {
        // Leaves 612 - 28 - 24 = 560 pixels for the text beside its symbol.
        const std::vector<std::string> lines = wrap(entry.text, right - kPad - 24);
        const double w = 24 + textWidth(lines.empty() ? "" : lines.front()) + 16;
        // An entry that does not fit, or that needs several lines, starts a new row. The test on x
        // avoids an empty row when the entry is already at the left edge.
        if (x > kPad && (x + w > right || lines.size() > 1)) {
            x = kPad;
            y += kKeyRow;
        }
        appendSymbol(out, entry.symbol, {x, y});
        for (std::size_t i = 0; i < lines.size(); ++i) {
            appendTextAt(out, {x + 24, y + static_cast<double>(i) * kKeyRow}, lines[i]);
        }
        if (lines.size() > 1) {
            // Below a wrapped entry the next one starts on a fresh row at the left; a short entry
            // only moves x on. "moved" takes 24 + 33 + 16 = 73 pixels.
            y += static_cast<double>(lines.size()) * kKeyRow;
            x = kPad;
        } else {
            x += w;
        }
    }
    out += "</g>\n";
    // A row still being filled has not been added to y yet. After a wrapped entry, or with no
    // entries, x is back at the left and y already stands below.
    return x > kPad ? y + kKeyRow : y;
}

// A round length near kScaleTarget pixels, with its bar, at the right of the row at `y`.
void appendScale(std::string &out, const Frame &frame, double y) {
    out += "<g class=\"scale\" font-size=\"11\" fill=\"";
    out += kTextColour;
    out += "\">\n";
    const double scale = frame.scale();
    // The model length that 100 pixels stand for, or 0 where the frame has no scale.
    const double raw = scale > 0.0 ? kScaleTarget / scale : 0.0;
    double length = 0.0;
    if (raw > 0.0 && std::isfinite(raw)) {
        const double power = std::pow(10.0, std::floor(std::log10(raw)));
        const double mantissa = raw / power;
        // Rounds to 1, 2, 5 or 10 times a power of ten. At 292 pixels per unit, raw is about 0.342
        // = 3.42 * 0.1, so the length is 0.2 and the bar 58.4 pixels. The limits keep the bar
        // between about 57 and 143 pixels.
        length = (mantissa < 1.5 ? 1.0 : mantissa < 3.5 ? 2.0 : mantissa < 7.5 ? 5.0 : 10.0) * power;
    }
    const double pixels = length * scale;
    const double right = kWidth - kPad;
    if (length > 0.0 && std::isfinite(length) && std::isfinite(pixels) && pixels > 1.0) {
        std::string d = "M ";
        appendPoint(d, {right - pixels, y - 8});
        // Draws a bracket lying open upwards: 4 pixels down, across to the right margin, 4 back
        // up. "H" takes an absolute x, so the bar always ends exactly at the margin.
        d += " v 4 H ";
        appendNumber(d, right);
        d += " v -4";
        appendPath(out, d, std::string(" fill=\"none\" stroke=\"") + kTextColour + "\" stroke-width=\"1.5\"");
        appendTextAt(out, {right - pixels - 6, y}, formatNumber(length) + " m",
                     " text-anchor=\"end\" class=\"scale-length\"");
    } else {
        appendTextAt(out, {right, y}, "scale: no extent to measure", " text-anchor=\"end\"");
    }
    out += "</g>\n";
}

// The view's axes as two small arrows, after the view's name.
void appendAxes(std::string &out, Axes axes, Pixel at) {
    out += std::string("<g class=\"axes\" font-size=\"10\" fill=\"") + kPointColour + "\">\n";
    std::string d = "M ";
    appendPoint(d, {at.x, at.y});
    d += " h 22 M ";
    appendPoint(d, {at.x, at.y});
    d += " v -14";
    appendPath(out, d, std::string(" fill=\"none\" stroke=\"") + kPointColour + "\" marker-end=\"url(#axis)\"");
    appendTextAt(out, {at.x + 26, at.y + 3}, axisName(axes.right));
    appendTextAt(out, {at.x + 4, at.y - 8}, axisName(axes.up));
    out += "</g>\n";
}

// What the command gave: its messages, its clipboard text, and how many points moved.
std::optional<std::string> captionOf(const Picture &picture, const Construction &construction) {
    // A caption given with the picture replaces the whole summary. Without one and without a run
    // there is nothing to report, and the same statement then returns nothing.
    if (picture.caption || !picture.run) {
        return picture.caption;
    }
    const PictureRun &run = *picture.run;
    std::vector<std::string> parts;
    if (run.clipboard) {
        // The unit is added for reading only; the comparison with the messages below uses the
        // clipboard text without it.
        parts.push_back("clipboard: " + *run.clipboard + construction.unit);
    }
    for (const std::string &message : run.messages) {
        // The measured value's own report says what the clipboard line says.
        if (!run.clipboard || message != "info: " + *run.clipboard + " | Copied") {
            parts.push_back(message);
        }
    }
    // A kept command that moved nothing still says "0 points moved", except for the two named
    // here, which are mentioned only if moves were recorded for them.
    if (!picture.moves.empty() || (run.kept && run.command != "GetLength" && run.command != "GetAngle")) {
        // A set, so that a point listed in several moves is counted once.
        std::set<int> moved;
        for (const PictureMove &move : picture.moves) {
            moved.insert(move.point);
        }
        // A discarded edit counts as none however many moves it lists, giving "0 points moved
        // (edit discarded)".
        const std::size_t count = run.kept ? moved.size() : 0;
        parts.push_back(std::to_string(count) + (count == 1 ? " point moved" : " points moved") +
                        (run.kept ? "" : " (edit discarded)"));
    }
    std::string caption;
    for (const std::string &part : parts) {
        caption += (caption.empty() ? "" : "; ") + part;
    }
    return caption.empty() ? std::nullopt : std::optional<std::string>(caption);
}

std::vector<KeyEntry> keyOf(const Drawn &drawn, const Construction &construction, const Frame &frame) {
    std::vector<KeyEntry> entries;
    // The construction's own lines lead the key, in the order given; the remaining entries follow
    // only where their flag says the mark was drawn.
    for (const KeyLine &line : construction.key) {
        entries.push_back({line.ink == Ink::Measured ? Symbol::Measured
                           : line.ink == Ink::Curve  ? Symbol::Curve
                                                     : Symbol::Construction,
                           line.text});
    }
    if (drawn.selection) {
        entries.push_back({Symbol::SelectedPoint, "selected, numbered in selection order"});
    }
    if (drawn.moves) {
        entries.push_back({Symbol::Move, "moved"});
        entries.push_back({Symbol::Target, "new place"});
    }
    if (drawn.after) {
        entries.push_back({Symbol::After, "polygon after the move"});
    }
    if (drawn.edges) {
        entries.push_back({Symbol::Edge, "selected edge"});
    }
    if (drawn.polygons) {
        entries.push_back({Symbol::Polygon, "selected polygon"});
    }
    if (drawn.merged) {
        entries.push_back({Symbol::Merged, "merged: detail too small to draw"});
    }
    if (frame.zoomed()) {
        entries.push_back({Symbol::Frame, "zoomed to the selection: the mesh goes on past the frame"});
    }
    return entries;
}

}  // namespace

std::optional<View> parseView(std::string_view text) {
    if (text == "xy") {
        return View::XY;
    }
    // Either order of the letters means the same view, with x to the right. The match is exact, so
    // capitals are refused.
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

// Takes the same steps as renderSvg does for View::Auto, so it names the view that call would
// choose for the same picture.
View bestView(const Picture &picture) { return bestViewOf(picture, constructionPoints(constructionOf(picture))); }

std::string renderSvg(const Picture &picture, View view) {
    const Construction construction = constructionOf(picture);
    const std::vector<meshio::Position> constructed = constructionPoints(construction);
    // Must be settled before axesOf and nameOf are called, since both would take Auto for x-y.
    if (view == View::Auto) {
        view = bestViewOf(picture, constructed);
    }
    const Frame frame = frameFor(picture, constructed, axesOf(view));
    const Rect clip = frame.clip();

    std::string drawing;
    Drawn drawn;
    Raster merged(clip);
    // Before the polygons, whose raster the points may join.
    std::string points;
    appendPoints(points, picture, frame, merged);
    appendPolygons(drawing, picture, frame, merged, drawn);
    appendAfter(drawing, picture, frame, drawn);
    appendEdges(drawing, picture, frame, drawn);
    std::vector<PendingLabel> pending;
    appendConstruction(drawing, construction, frame, pending);
    // The dots were written first but go in here, above outlines, edges and construction, and
    // below the selected points and moves.
    drawing += points;
    const std::vector<std::pair<std::size_t, Pixel>> selected = selectedInView(picture, frame);
    appendSelectedPoints(drawing, selected, frame, drawn);
    appendMoves(drawing, picture, frame, drawn);
    appendLabels(drawing, selected, pending, frame);  // last, so no arrow covers a number

    const std::optional<std::string> caption = captionOf(picture, construction);
    const double captionY = frame.bottom() + 18;
    std::string bottom;
    if (caption) {
        appendCentredText(bottom, "caption", captionY, "font-size=\"13\" fill=\"#24292f\"", *caption);
    }
    // The key starts 22 pixels below the caption's baseline whether or not there is a caption. For
    // a drawing 80 pixels high with one row of key: 176, 194 for the caption, 216 for the key, 243
    // for the legend and 255 for the whole document.
    const double legendY = appendKey(bottom, keyOf(drawn, construction, frame), captionY + 22) + 10;
    bottom += "<text class=\"legend\"";
    appendAttribute(bottom, "x", kPad);
    appendAttribute(bottom, "y", legendY);
    bottom += " font-size=\"11\" fill=\"#57606a\">view: ";
    bottom += nameOf(view);
    bottom += "</text>\n";
    appendAxes(bottom, frame.axes(), {kPad + 90, legendY});
    appendScale(bottom, frame, legendY);
    const double height = legendY + 12;

    std::string out;
    // Room for the header, markers and frame written around the two large parts. It only saves
    // reallocations and sets no limit.
    out.reserve(drawing.size() + bottom.size() + 2048);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    appendAttribute(out, "width", kWidth);
    appendAttribute(out, "height", height);
    out += " viewBox=\"0 0 ";
    appendPoint(out, {kWidth, height});
    out += "\" font-family=\"sans-serif\">\n<defs>\n";
    // refX puts the tip of the triangle on the end of the line, and orient="auto" turns it along
    // the line. The marker's size counts in stroke widths, so on a 1.5 pixel arrow it is 9 pixels
    // long.
    const auto marker = [&](const char *id, const char *colour) {
        out += "<marker id=\"";
        out += id;
        out +=
            "\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"6\" markerHeight=\"6\" "
            "orient=\"auto\">\n<path d=\"M 0 0 L 10 5 L 0 10 Z\" fill=\"";
        out += colour;
        out += "\"/>\n</marker>\n";
    };
    marker("arrow", kMoveColour);
    marker("tangent", kCurveColour);
    marker("axis", kPointColour);
    // The same rectangle the passes cull against. Culling leaves out what cannot show, and this
    // clip cuts what sticks out; if the two differed, shapes would go missing inside the frame or
    // be written for nothing.
    out += "<clipPath id=\"frame\"><rect";
    appendAttribute(out, "x", clip.left);
    appendAttribute(out, "y", clip.top);
    appendAttribute(out, "width", clip.right - clip.left);
    appendAttribute(out, "height", clip.bottom - clip.top);
    out += "/></clipPath>\n</defs>\n";
    out += "<rect class=\"background\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    appendCentredText(out, "title", 26, "font-size=\"16\" font-weight=\"bold\" fill=\"#24292f\"", picture.title);
    out += "<g class=\"view\" clip-path=\"url(#frame)\">\n";
    out += drawing;
    out += "</g>\n";
    // Drawn outside the clipped group and after it, so the mesh cannot cover the border and the
    // clip does not cut off half its stroke.
    if (frame.zoomed()) {
        out += "<rect class=\"frame\"";
        appendAttribute(out, "x", clip.left);
        appendAttribute(out, "y", clip.top);
        appendAttribute(out, "width", clip.right - clip.left);
        appendAttribute(out, "height", clip.bottom - clip.top);
        out += " fill=\"none\" stroke=\"";
        out += kOutlineColour;
        out += "\"/>\n";
    }
    out += bottom;
    out += "</svg>\n";
    return out;
}

}  // namespace quorbel::cli
