/*
 * Composes the words and symbols that explain a picture: the caption, the key, and a legend row
 * with the view's name, axes and scale bar. Deciding is kept apart from writing: keyOf turns what
 * the layers recorded in Drawn, together with the construction's own key lines, into entries, and
 * writeKey lays those out in rows. Drawn therefore has to be complete before keyOf runs. Line
 * breaks and column positions both rest on textWidth, so they agree with each other. Nothing is
 * kept between calls.
 */
#include "cli/picture/key.h"

#include <cmath>
#include <cstddef>
#include <string_view>

#include "catalog/facts.h"
#include "cli/picture/labels.h"
#include "cli/picture/style.h"

namespace quorbel::cli {

using namespace style;

namespace {

// The axes' arrows, in pixels.
constexpr double kAxisRight = 22.0;
constexpr double kAxisUp = 14.0;

// Two half circles, because an SVG arc that ends where it starts draws nothing. With centre (10,
// 5) and radius 3 the path starts at (7, 5), goes to (13, 5) and returns.
PathData circlePath(Pixel centre, double r) {
    PathData d;
    d.move({centre.x - r, centre.y}).add('a', {r, r, 0, 1, 0, 2 * r, 0}).add('a', {r, r, 0, 1, 0, -2 * r, 0});
    return d;
}

Attributes strokeStyle(const char *colour, double width) {
    return {{"fill", "none"}, {"stroke", colour}, {"stroke-width", width}};
}

// A key symbol, kKeySymbolWidth wide, right of `at`. Paths only: circles are the drawing's.
void writeSymbol(XmlWriter &out, const KeyEntry &entry, Pixel at) {
    const char *mergedColour = entry.colour;
    const double x = at.x;
    // `at` lies on the text's baseline, so symbols are centred 4 pixels higher, level with the
    // letters beside them.
    const double y = at.y - 4;
    const double middle = x + kKeySymbolWidth / 2;
    const auto line = [&](const char *colour, double width, Attributes extra = {}) {
        Attributes attributes = strokeStyle(colour, width);
        attributes.insert(attributes.end(), extra.begin(), extra.end());
        // Dashes are added only here, so an entry's `dashed` has no effect on the symbols made of
        // circles or boxes.
        if (entry.dashed) {
            attributes.emplace_back("stroke-dasharray", kConstructionDashes);
        }
        out.path(PathData().move({x, y}).line({x + kKeySymbolWidth, y}), attributes);
    };
    const PathData box = PathData().move({x + 3, y - 5}).add('h', {12}).add('v', {10}).add('h', {-12}).add('Z');
    switch (entry.symbol) {
    case Symbol::Point: out.path(circlePath({middle, y}, kPointRadius), {{"fill", kPointColour}}); break;
    case Symbol::Outline: line(kOutlineColour, kOutlineWidth); break;
    case Symbol::SelectedPoint: out.path(circlePath({middle, y}, kSelectedRadius), {{"fill", kSelectionColour}}); break;
    case Symbol::Target: out.path(circlePath({middle, y}, kTargetRadius), strokeStyle(kMoveColour, kMoveWidth)); break;
    case Symbol::Move: line(kMoveColour, kMoveWidth, {{"marker-end", "url(#arrow)"}}); break;
    case Symbol::Edge: line(kHighlightColour, kEdgeWidth); break;
    case Symbol::Polygon: line(kHighlightColour, kHighlightWidth); break;
    case Symbol::After: line(kMoveColour, kAfterWidth); break;
    case Symbol::Construction: line(kConstructionColour, kConstructionWidth); break;
    case Symbol::Measured: line(kMeasuredColour, kMeasuredWidth); break;
    case Symbol::Curve: line(kCurveColour, kConstructionWidth); break;
    // Merged construction brings the colour of its ink; an entry without a colour stands for other
    // merged detail and gets the common one.
    case Symbol::Merged: out.path(box, {{"fill", mergedColour != nullptr ? mergedColour : kMergedColour}}); break;
    case Symbol::Frame: out.path(box, {{"fill", "none"}, {"stroke", kOutlineColour}}); break;
    }
}

}  // namespace

// Fills each line with as many words as fit, breaking at spaces only. A word wider than `width` is
// not split: it gets a line of its own that runs over. Empty text gives no lines at all, which
// writeKey allows for.
std::vector<std::string> wrapText(const std::string &text, double width) {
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
        // An empty line takes the word without a width test; otherwise a word that is too long
        // would push out an empty line first.
        if (!line.empty() && textWidth(longer) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Steps over the space; after the last word this passes the end of the text and stops the
        // loop.
        start = end + 1;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

namespace {

// A round length near kScaleTarget pixels, with its bar, at the right of the row at `y`.
void writeScale(XmlWriter &out, const Frame &frame, double y) {
    out.start("g", {{"class", "scale"}, {"font-size", kFontSize}, {"fill", kTextColour}});
    const double scale = frame.scale();
    // A scale that is zero, negative or NaN gives 0 here, which leads to the "no extent" text
    // instead of a bar.
    const double raw = scale > 0.0 ? kScaleTarget / scale : 0.0;
    double length = 0.0;
    if (raw > 0.0 && std::isfinite(raw)) {
        const double power = std::pow(10.0, std::floor(std::log10(raw)));
        const double mantissa = raw / power;
        // Rounds to 1, 2, 5 or 10 times a power of ten. For 37 m the power is 10 and the mantissa
        // 3.7, giving 50 m; for 0.8 m they are 0.1 and 8, giving 1 m. The bar ends up between
        // about 0.57 and 1.43 times the target length.
        length = (mantissa < 1.5 ? 1.0 : mantissa < 3.5 ? 2.0 : mantissa < 7.5 ? 5.0 : 10.0) * power;
    }
    const double pixels = length * scale;
    const double right = kWidth - kPad;
    // The finite tests catch a product that overflowed, and a bar of a pixel or less would not be
    // readable.
    if (length > 0.0 && std::isfinite(length) && std::isfinite(pixels) && pixels > 1.0) {
        // A bracket open at the top: down 4 pixels, along to the right margin, up 4. The length is
        // written to its left, ending 6 pixels before it.
        out.path(PathData().move({right - pixels, y - 8}).add('v', {4}).add('H', {right}).add('v', {-4}),
                 strokeStyle(kTextColour, kScaleWidth));
        out.element("text", {{"x", right - pixels - 6}, {"y", y}, {"text-anchor", "end"}, {"class", "scale-length"}},
                    formatNumber(length) + " m");
    } else {
        out.element("text", {{"x", right}, {"y", y}, {"text-anchor", "end"}}, "scale: no extent to measure");
    }
    out.end("g");
}

// The view's axes as two small arrows, after the view's name.
void writeAxes(XmlWriter &out, Axes axes, Pixel at) {
    out.start("g", {{"class", "axes"}, {"font-size", kAxesFontSize}, {"fill", kQuietTextColour}});
    out.path(PathData().move(at).add('h', {kAxisRight}).move(at).add('v', {-kAxisUp}),
             {{"fill", "none"}, {"stroke", kQuietTextColour}, {"marker-end", "url(#axis)"}});
    out.element("text", {{"x", at.x + kAxisRight + 4}, {"y", at.y + 3}}, axisName(axes.right));
    out.element("text", {{"x", at.x + 4}, {"y", at.y - kAxisUp + 6}}, axisName(axes.up));
    out.end("g");
}

Symbol symbolOf(Ink ink) {
    switch (ink) {
    case Ink::Measured: return Symbol::Measured;
    case Ink::Curve: return Symbol::Curve;
    case Ink::Construction: break;
    }
    return Symbol::Construction;
}

// What a selected point's label says: its index, and its place where the command reads it.
std::string selectionKeyText(const Drawn &drawn) {
    std::string text = "selected: #mesh index";
    if (drawn.ordered == 0) {
        return text;
    }
    text += " (place in the selection";
    // With 2 points read in order out of 5 selected, the text ends "(place in the selection: the
    // first 2 only)". When all are read, kEveryPoint included, the limit is left out.
    if (drawn.ordered < drawn.selected) {
        text += drawn.ordered == 1 ? ": the first only" : ": the first " + std::to_string(drawn.ordered) + " only";
    }
    return text + ')';
}

}  // namespace

// Inserting from the right leaves the positions still to come unchanged: 1234567 becomes 1234,567
// and then 1,234,567. Up to three digits stay as they are.
std::string countText(std::size_t count) {
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

std::optional<std::string> captionOf(const Picture &picture, const Construction &construction) {
    // A caption the picture already has wins over anything from the run, and without a run there
    // is none to compose.
    if (picture.caption || !picture.run) {
        return picture.caption;
    }
    const PictureRun &run = *picture.run;
    std::vector<std::string> parts;
    if (run.clipboard) {
        parts.push_back("clipboard: " + *run.clipboard + construction.unit);
    }
    for (const std::string &message : run.messages) {
        // The measured value's own report says what the clipboard line says.
        if (!run.clipboard || message != "info: " + *run.clipboard + " | Copied") {
            parts.push_back(message);
        }
    }
    if (!run.messages.empty() && !construction.messageNote.empty()) {
        // `parts` cannot be empty here: a message is left out only when the clipboard line was
        // added before it. If that was the sole message, the note ends up on the clipboard line.
        parts.back() += " (" + construction.messageNote + ')';
    }
    const bool measuring = run.command && factsOf(*run.command).measuring;
    // The text about moved points appears when the picture has moves, or when a command that does
    // not measure kept its result. A kept measuring run without moves thus says nothing of it.
    if (!run.pointsMoved.empty() && (!picture.moves.empty() || (run.kept && !measuring))) {
        parts.push_back(run.pointsMoved + (run.kept ? "" : " (edit discarded)"));
    }
    std::string caption;
    for (const std::string &part : parts) {
        caption += (caption.empty() ? "" : "; ") + part;
    }
    return caption.empty() ? std::nullopt : std::optional<std::string>(caption);
}

// The order of the tests is the order in the key: the construction first, then the selection and
// moves, then the mesh. An entry is added only for what was recorded as drawn, so the key explains
// no absent symbol.
std::vector<KeyEntry> keyOf(const Drawn &drawn, const Construction &construction, const Frame &frame) {
    std::vector<KeyEntry> entries;
    for (const KeyLine &line : construction.key) {
        entries.push_back({symbolOf(line.ink), line.text, nullptr, line.dashed});
    }
    if (drawn.constructionMerged != nullptr) {
        entries.push_back({Symbol::Merged,
                           drawn.itemsMerged ? countText(construction.items) + ' ' + construction.itemsName + "; " +
                                                   countText(drawn.itemsDrawn) + " drawn, the rest merged"
                                             : "merged: construction too fine to draw",
                           drawn.constructionMerged});
    }
    if (drawn.selection) {
        entries.push_back({Symbol::SelectedPoint, selectionKeyText(drawn)});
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
    if (drawn.outlines) {
        entries.push_back({Symbol::Outline, drawn.after ? "polygon before the move" : "polygon"});
    }
    if (drawn.points) {
        entries.push_back({Symbol::Point, "point"});
    }
    if (drawn.merged) {
        entries.push_back({Symbol::Merged, "merged: detail too small to draw"});
    }
    if (frame.zoomed()) {
        entries.push_back({Symbol::Frame, "zoomed to the selection: the mesh goes on past the frame"});
    }
    return entries;
}

// Lays the entries out from left to right in rows, starting at `top`, and returns the y of the
// first free row; with no entries that is `top` itself.
double writeKey(XmlWriter &out, const std::vector<KeyEntry> &entries, double top) {
    out.start("g", {{"class", "key"}, {"font-size", kFontSize}, {"fill", kTextColour}});
    double x = kPad;
    double y = top;
    const double right = kWidth - kPad;
    for (const KeyEntry &entry : entries) {
        const std::vector<std::string> lines = wrapText(entry.text, right - kPad - kKeyTextOffset);
        const double w = kKeyTextOffset + textWidth(lines.empty() ? "" : lines.front()) + kKeyEntryGap;
        // An entry that does not fit starts a new row, and one of several lines does so too. At
        // the left margin no row is added, as that would leave an empty one.
        if (x > kPad && (x + w > right || lines.size() > 1)) {
            x = kPad;
            y += kKeyRow;
        }
        writeSymbol(out, entry, {x, y});
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out.element("text", {{"x", x + kKeyTextOffset}, {"y", y + static_cast<double>(i) * kKeyRow}}, lines[i]);
        }
        if (lines.size() > 1) {
            // Three lines from y take the rows y, y + kKeyRow and y + 2 * kKeyRow, so the next
            // entry starts at y + 3 * kKeyRow.
            y += static_cast<double>(lines.size()) * kKeyRow;
            x = kPad;
        } else {
            x += w;
        }
    }
    out.end("g");
    // A row already begun is counted as used; after an entry of several lines, y is on a free row
    // already.
    return x > kPad ? y + kKeyRow : y;
}

// All three parts share the baseline `y`. The axes start at a fixed offset, not after the measured
// width of the name, so a view's name has to fit within kViewAxesOffset.
void writeLegend(XmlWriter &out, View view, const Frame &frame, double y) {
    out.element("text",
                {{"class", "legend"}, {"x", kPad}, {"y", y}, {"font-size", kFontSize}, {"fill", kQuietTextColour}},
                std::string("view: ") + viewName(view));
    writeAxes(out, frame.axes(), {kPad + kViewAxesOffset, y});
    writeScale(out, frame, y);
}

}  // namespace quorbel::cli
