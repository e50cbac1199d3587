// Renders a command's before-and-after picture as a standalone SVG document.
#include "cli/svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

#include "interface/host_api.h"

namespace quorbel::cli {

namespace {

// The layout, in pixels. The drawing's height follows the model's aspect ratio, so the
// document's height varies; its width does not.
constexpr double kWidth = 640.0;
constexpr double kPad = 28.0;  // around the drawing, leaving room for labels beside edge points
constexpr double kDrawingTop = 40.0;
constexpr double kMaxDrawingHeight = 400.0;
constexpr double kMinDrawingHeight = 80.0;
constexpr double kTargetRadius = 4.0;
constexpr double kArrowMinLength = 2.0 * kTargetRadius;

// Readable on GitHub's light and dark themes alike, as the background is drawn in.
constexpr const char *kOutlineColour = "#8c959f";
constexpr const char *kHighlightColour = "#0969da";
constexpr const char *kPointColour = "#57606a";
constexpr const char *kSelectionColour = "#cf222e";
constexpr const char *kMoveColour = "#1a7f37";

struct Pixel {
    double x;
    double y;
};

struct Axes {
    std::size_t right;
    std::size_t up;
};

Axes axesOf(View view) {
    switch (view) {
    case View::XZ: return {0, 2};
    case View::YZ: return {1, 2};
    case View::XY:
    case View::Auto: break;
    }
    return {0, 1};
}

const char *nameOf(View view) {
    switch (view) {
    case View::XZ: return "x-z";
    case View::YZ: return "y-z";
    case View::XY:
    case View::Auto: break;
    }
    return "x-y";
}

bool isFinite(const meshio::Position &p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The point's position when it can be drawn: in range and finite.
const meshio::Position *drawable(const Picture &picture, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= picture.points.size()) {
        return nullptr;
    }
    const meshio::Position &p = picture.points[static_cast<std::size_t>(index)];
    return isFinite(p) ? &p : nullptr;
}

bool movesKnownPoint(const Picture &picture, const PictureMove &move) {
    return move.point >= 0 && static_cast<std::size_t>(move.point) < picture.points.size();
}

// Fixed notation through to_chars, which ignores the locale; trailing zeros are dropped.
void appendNumber(std::string &out, double value) {
    if (!std::isfinite(value)) {
        value = 0.0;  // the frame keeps every coordinate finite; never let "nan" through regardless
    }
    std::array<char, 400> buffer{};  // room for any finite double in fixed notation
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    std::string_view text = error == std::errc{} ? std::string_view(buffer.data(), end) : std::string_view("0");
    if (text.find('.') != std::string_view::npos) {
        text = text.substr(0, text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.remove_suffix(1);
        }
    }
    out += text == "-0" ? std::string_view("0") : text;
}

void appendAttribute(std::string &out, const char *name, double value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendNumber(out, value);
    out += '"';
}

void appendPoint(std::string &out, Pixel p) {
    appendNumber(out, p.x);
    out += ' ';
    appendNumber(out, p.y);
}

// The length of the well-formed UTF-8 sequence at text[i], when it encodes a character
// XML allows; 0 otherwise.
std::size_t xmlCharacterLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80u) {
        return lead >= 0x20u || lead == 0x09u || lead == 0x0Au || lead == 0x0Du ? 1 : 0;
    }
    std::size_t length = 0;
    unsigned low = 0x80u;
    unsigned high = 0xBFu;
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
            out += text.substr(i, length);
        }
        i += length;
    }
}

// Maps model positions to pixels: the bounding box of everything drawn, centred in the
// drawing area at one scale for both axes.
class Frame {
  public:
    Frame(const Picture &picture, View view) : axes_(axesOf(view)) {
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        std::array<double, 2> low{kInfinity, kInfinity};
        std::array<double, 2> high{-kInfinity, -kInfinity};
        const auto include = [&](const meshio::Position &p) {
            low[0] = std::min(low[0], p[axes_.right]);
            high[0] = std::max(high[0], p[axes_.right]);
            low[1] = std::min(low[1], p[axes_.up]);
            high[1] = std::max(high[1], p[axes_.up]);
        };
        for (const meshio::Position &p : picture.points) {
            if (isFinite(p)) {
                include(p);
            }
        }
        for (const PictureMove &move : picture.moves) {
            if (movesKnownPoint(picture, move) && isFinite(move.to)) {
                include(move.to);
            }
        }
        if (low[0] > high[0]) {
            low = {0.0, 0.0};
            high = {0.0, 0.0};
        }
        // Halves first: the full extent of finite coordinates can overflow.
        const double halfRight = high[0] / 2 - low[0] / 2;
        const double halfUp = high[1] / 2 - low[1] / 2;
        centre_ = {low[0] / 2 + high[0] / 2, low[1] / 2 + high[1] / 2};
        const double scaleRight = halfRight > 0.0 ? (kWidth / 2 - kPad) / halfRight : kInfinity;
        const double scaleUp = halfUp > 0.0 ? (kMaxDrawingHeight / 2) / halfUp : kInfinity;
        scale_ = std::min(scaleRight, scaleUp);
        if (!std::isfinite(scale_)) {
            scale_ = 0.0;  // no extent either way: everything sits at the centre
        }
        drawingHeight_ = std::clamp(2 * halfUp * scale_, kMinDrawingHeight, kMaxDrawingHeight);
    }

    Pixel at(const meshio::Position &p) const {
        // SVG's y grows downwards; the model's up axis must not.
        return {kWidth / 2 + (p[axes_.right] - centre_[0]) * scale_,
                kDrawingTop + kPad + drawingHeight_ / 2 - (p[axes_.up] - centre_[1]) * scale_};
    }

    double bottom() const { return kDrawingTop + 2 * kPad + drawingHeight_; }

  private:
    Axes axes_;
    std::array<double, 2> centre_{};
    double scale_ = 0.0;
    double drawingHeight_ = kMinDrawingHeight;
};

bool isOpen(const meshio::Polygon &polygon) {
    return polygon.type == QB_POLYGON_CURVE || polygon.type == QB_POLYGON_BONE;
}

// One path per polygon. A vertex that cannot be drawn breaks the outline there rather
// than dropping the whole polygon.
void appendOutline(std::string &out, const Picture &picture, const meshio::Polygon &polygon, const Frame &frame) {
    std::vector<const meshio::Position *> vertices;
    vertices.reserve(polygon.points.size() + 1);
    for (const int index : polygon.points) {
        vertices.push_back(drawable(picture, index));
    }
    const bool complete = std::find(vertices.begin(), vertices.end(), nullptr) == vertices.end();
    const bool closed = !isOpen(polygon) && vertices.size() >= 2;
    if (closed && !complete) {
        vertices.push_back(vertices.front());
    }
    std::string d;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const bool startsRun = vertices[i] != nullptr && (i == 0 || vertices[i - 1] == nullptr);
        const bool hasNext = i + 1 < vertices.size() && vertices[i + 1] != nullptr;
        if (vertices[i] == nullptr || (startsRun && !hasNext)) {
            continue;  // a lone vertex is no line; its dot is drawn anyway
        }
        d += startsRun ? (d.empty() ? "M " : " M ") : " L ";
        appendPoint(d, frame.at(*vertices[i]));
    }
    if (d.empty()) {
        return;
    }
    if (closed && complete) {
        d += " Z";
    }
    out += "<path d=\"";
    out += d;
    out += "\"/>\n";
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

void openGroup(std::string &out, const char *cssClass, const std::string &style) {
    out += "<g class=\"";
    out += cssClass;
    out += "\" ";
    out += style;
    out += ">\n";
}

void appendMoves(std::string &out, const Picture &picture, const Frame &frame) {
    openGroup(out, "moves", std::string("fill=\"none\" stroke=\"") + kMoveColour + "\" stroke-width=\"1.5\"");
    for (const PictureMove &move : picture.moves) {
        if (!movesKnownPoint(picture, move) || !isFinite(move.to)) {
            continue;
        }
        const Pixel to = frame.at(move.to);
        if (const meshio::Position *from = drawable(picture, move.point)) {
            const Pixel start = frame.at(*from);
            Pixel tip = to;
            const double length = std::hypot(to.x - start.x, to.y - start.y);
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
}

void appendSelectedPoints(std::string &out, const Picture &picture, const Frame &frame) {
    openGroup(out, "selection", std::string("fill=\"") + kSelectionColour + '"');
    for (const int index : picture.selection) {
        if (const meshio::Position *p = drawable(picture, index)) {
            appendCircle(out, frame.at(*p), 4.0);
        }
    }
    out += "</g>\n";
}

void appendLabels(std::string &out, const Picture &picture, const Frame &frame) {
    openGroup(out, "labels", std::string("font-size=\"11\" fill=\"") + kSelectionColour + '"');
    // Numbered by place in the selection, so a point left out does not renumber the rest.
    for (std::size_t k = 0; k < picture.selection.size(); ++k) {
        if (const meshio::Position *p = drawable(picture, picture.selection[k])) {
            const Pixel at = frame.at(*p);
            out += "<text";
            appendAttribute(out, "x", at.x + 6);
            appendAttribute(out, "y", at.y - 6);
            out += '>';
            appendText(out, std::to_string(k + 1));
            out += "</text>\n";
        }
    }
    out += "</g>\n";
}

}  // namespace

std::optional<View> parseView(std::string_view text) {
    if (text == "xy") {
        return View::XY;
    }
    if (text == "xz") {
        return View::XZ;
    }
    if (text == "yz") {
        return View::YZ;
    }
    if (text == "auto") {
        return View::Auto;
    }
    return std::nullopt;
}

View bestView(const Picture &picture) {
    std::vector<const meshio::Position *> considered;
    for (const int index : picture.selection) {
        if (const meshio::Position *p = drawable(picture, index)) {
            considered.push_back(p);
        }
    }
    if (considered.size() < 2) {
        considered.clear();
        for (const meshio::Position &p : picture.points) {
            if (isFinite(p)) {
                considered.push_back(&p);
            }
        }
    }
    std::array<double, 3> spread{};
    if (!considered.empty()) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const auto [low, high] = std::minmax_element(
                considered.begin(), considered.end(),
                [axis](const meshio::Position *a, const meshio::Position *b) { return (*a)[axis] < (*b)[axis]; });
            spread[axis] = (**high)[axis] - (**low)[axis];
        }
    }
    if (spread[2] <= spread[1] && spread[2] <= spread[0]) {
        return View::XY;
    }
    return spread[1] <= spread[0] ? View::XZ : View::YZ;
}

std::string renderSvg(const Picture &picture, View view) {
    if (view == View::Auto) {
        view = bestView(picture);
    }
    const Frame frame(picture, view);
    const double captionY = frame.bottom() + 18;
    const double legendY = picture.caption ? captionY + 18 : captionY;
    const double height = legendY + 10;

    std::string out;
    out.reserve(2048 + 40 * picture.points.size() + 30 * picture.polygons.size());
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    appendAttribute(out, "width", kWidth);
    appendAttribute(out, "height", height);
    out += " viewBox=\"0 0 ";
    appendPoint(out, {kWidth, height});
    out += "\" font-family=\"sans-serif\">\n";
    out +=
        "<defs>\n<marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"6\" "
        "markerHeight=\"6\" orient=\"auto\">\n<path d=\"M 0 0 L 10 5 L 0 10 Z\" fill=\"";
    out += kMoveColour;
    out += "\"/>\n</marker>\n</defs>\n";
    out += "<rect class=\"background\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    appendCentredText(out, "title", 26, "font-size=\"16\" font-weight=\"bold\" fill=\"#24292f\"", picture.title);

    openGroup(out, "polygons", std::string("fill=\"none\" stroke=\"") + kOutlineColour + "\" stroke-width=\"1\"");
    for (const meshio::Polygon &polygon : picture.polygons) {
        appendOutline(out, picture, polygon, frame);
    }
    out += "</g>\n";
    openGroup(out, "selected-polygons",
              std::string("fill=\"none\" stroke=\"") + kHighlightColour + "\" stroke-width=\"1.5\"");
    for (const int index : picture.selectedPolygons) {
        if (index >= 0 && static_cast<std::size_t>(index) < picture.polygons.size()) {
            appendOutline(out, picture, picture.polygons[static_cast<std::size_t>(index)], frame);
        }
    }
    out += "</g>\n";
    openGroup(out, "edges",
              std::string("stroke=\"") + kHighlightColour + "\" stroke-width=\"3\" stroke-linecap=\"round\"");
    for (const auto &[a, b] : picture.edges) {
        const meshio::Position *from = drawable(picture, a);
        const meshio::Position *to = drawable(picture, b);
        if (from != nullptr && to != nullptr) {
            appendLine(out, frame.at(*from), frame.at(*to), "");
        }
    }
    out += "</g>\n";
    openGroup(out, "points", std::string("fill=\"") + kPointColour + '"');
    for (const meshio::Position &p : picture.points) {
        if (isFinite(p)) {
            appendCircle(out, frame.at(p), 2.0);
        }
    }
    out += "</g>\n";
    appendSelectedPoints(out, picture, frame);
    appendMoves(out, picture, frame);
    appendLabels(out, picture, frame);  // last, so no arrow covers a number

    if (picture.caption) {
        appendCentredText(out, "caption", captionY, "font-size=\"14\" fill=\"#24292f\"", *picture.caption);
    }
    out += "<text class=\"legend\"";
    appendAttribute(out, "x", kPad);
    appendAttribute(out, "y", legendY);
    out += " font-size=\"11\" fill=\"#57606a\">view: ";
    out += nameOf(view);
    out += "</text>\n</svg>\n";
    return out;
}

}  // namespace quorbel::cli
