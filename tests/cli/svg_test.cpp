// Tests of the SVG pictures: read back through libxml2, not compared as text.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/picture/labels.h"
#include "cli/picture/picture.h"
#include "geometry/angle_at_vertex.h"
#include "geometry/angle_division.h"
#include "geometry/ellipse.h"
#include "geometry/hermite_span.h"
#include "geometry/length.h"
#include "geometry/pair_length.h"
#include "geometry/right_angle.h"
#include "geometry/selected_point.h"
#include "interface/host_api.h"
#include "meshio/mesh_file.h"

namespace quorbel::cli {
namespace {

using meshio::Position;

// Serves two purposes: as a bad coordinate fed into pictures, and as the result of helpers that
// could not read a number. In the second role it makes any later ordered or near comparison false,
// so a failed read cannot pass as a plausible pixel.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A copy of one XML element that owns all its strings, so it stays valid after the libxml2 tree is
// freed. A `<g>` carries the class of the group around it, not its own. That is why tests fetch a
// group with byClass("moves") and its contents with find("moves", "line").
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;   // decoded character data directly inside
    std::string group;  // class of the nearest enclosing <g>

    // A missing attribute and an empty one both come back as an empty string. Tests that look for
    // the presence of stroke-dasharray or marker-end rely on this and just ask whether the result
    // is empty.
    std::string attribute(const std::string &key) const {
        const auto found = attributes.find(key);
        return found == attributes.end() ? std::string() : found->second;
    }
    // Parses with from_chars, which ignores the locale, and accepts the value only if every
    // character is used. "12.5" gives 12.5, while "100%" records a failure because the percent
    // sign is left over. If nothing can be parsed the result stays NaN. The failure is not fatal,
    // so the caller keeps running with whatever was read.
    double number(const std::string &key) const {
        const std::string value = attribute(key);
        double result = kNaN;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
        if (error != std::errc{} || end != value.data() + value.size()) {
            ADD_FAILURE() << name << ' ' << key << "=\"" << value << "\" is no number";
        }
        return result;
    }
};

// The picture flattened to a list in which a parent comes directly before its first child element.
// Several tests depend on that order: they step one element on from a marker to its path, or from
// a clipPath to its rectangle, and they compare list positions to learn what is painted later.
struct Document {
    std::vector<Element> elements;  // in document order; elements[0] is the root
    std::string error;              // empty when well-formed

    // Matches the nearest enclosing group exactly, so elements in a `<g>` nested further down are
    // not found under the outer class. The matches are copies in document order, which makes it
    // fine to call this on a temporary document, as in render(...).find(...).
    std::vector<Element> find(std::string_view group, std::string_view name) const {
        std::vector<Element> found;
        for (const Element &e : elements) {
            if (e.group == group && e.name == name) {
                found.push_back(e);
            }
        }
        return found;
    }
    // Returns a copy of the first element whose whole class attribute equals the given text. Where
    // several elements share a class, as the lines of a wrapped caption do, the later ones have to
    // be gathered by walking the elements.
    std::optional<Element> byClass(std::string_view cssClass) const {
        for (const Element &e : elements) {
            if (e.attribute("class") == cssClass) {
                return e;
            }
        }
        return std::nullopt;
    }
};

// Walks a list of siblings in a loop and goes down into children by recursion, appending each
// element before its children. The group is passed down as a parameter, so it needs no restoring
// on the way back up.
void collect(const xmlNode *node, const std::string &group, Document &doc) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        Element element;
        element.name = reinterpret_cast<const char *>(node->name);
        element.group = group;
        // libxml2 keeps namespace declarations apart from the ordinary attributes. They are added
        // to the same map here, as "xmlns" or "xmlns:prefix", because otherwise a test could not
        // check the root's xmlns by name.
        for (const xmlNs *ns = node->nsDef; ns != nullptr; ns = ns->next) {
            const std::string prefix = ns->prefix != nullptr ? reinterpret_cast<const char *>(ns->prefix) : "";
            element.attributes[prefix.empty() ? "xmlns" : "xmlns:" + prefix] = reinterpret_cast<const char *>(ns->href);
        }
        for (const xmlAttr *attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
            std::string key = reinterpret_cast<const char *>(attribute->name);
            if (attribute->ns != nullptr && attribute->ns->prefix != nullptr) {
                key.insert(0, std::string(reinterpret_cast<const char *>(attribute->ns->prefix)) + ':');
            }
            // The call returns a newly allocated string with entities replaced, which this code
            // must release with xmlFree. It gives null for an attribute without content, and that
            // is stored as an empty string so that the key still exists in the map.
            xmlChar *value = xmlNodeListGetString(node->doc, attribute->children, 1);
            element.attributes[key] = value != nullptr ? reinterpret_cast<const char *>(value) : "";
            xmlFree(value);
        }
        // Only text directly under the element is gathered, piece by piece, since the parser may
        // split it into several nodes. Text inside a child element belongs to that child's own
        // entry.
        for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
            if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content != nullptr) {
                element.text += reinterpret_cast<const char *>(child->content);
            }
        }
        // Must be worked out before the element is moved into the list on the next line, because
        // it reads the element's name and class. A `<g>` without a class starts a group with an
        // empty name; it does not pass on the outer one.
        const std::string inner = element.name == "g" ? element.attribute("class") : group;
        doc.elements.push_back(std::move(element));
        collect(node->children, inner, doc);
    }
}

// Read by libxml2, which refuses anything that is not well-formed XML: unbalanced or
// unquoted markup, unknown entities, bytes that are not UTF-8 or not XML characters.
Document parseXml(std::string_view text) {
    Document doc;
    // Network access is off, and libxml2's own printing is silenced because the reason for a
    // refusal is handed back in doc.error. No recovery option is given, so malformed input yields
    // null and not a repaired tree.
    xmlDoc *parsed = xmlReadMemory(text.data(), static_cast<int>(text.size()), "picture.svg", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (parsed == nullptr) {
        const xmlError *error = xmlGetLastError();
        doc.error = error != nullptr && error->message != nullptr ? error->message : "not well-formed";
        return doc;
    }
    collect(xmlDocGetRootElement(parsed), "", doc);
    // Can be freed at this point because collect has copied every string; nothing in doc points
    // into the libxml2 tree.
    xmlFreeDoc(parsed);
    if (doc.elements.empty()) {
        doc.error = "no root";
    }
    return doc;
}

// The usual way for a test to get a readable picture. The check is the non-fatal kind because
// gtest's fatal assertions need a function that returns void. Tests that also need the raw text
// call renderSvg and parseXml themselves.
Document render(const Picture &picture, View view) {
    Document doc = parseXml(renderSvg(picture, view));
    EXPECT_EQ(doc.error, "");
    return doc;
}

// Takes the text by value because it lowers the case in place. The match is on bare substrings, so
// a caption with "info:" would count as "inf". It therefore suits only pictures whose texts
// contain neither run of letters.
bool mentionsNonFinite(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}

struct Pixel {
    double x;
    double y;
};

// A box in pixels with y growing downwards, so top is the smaller number. Two boxes overlap when
// each one starts before the other ends on both axes.
struct Rect {
    double left;
    double top;
    double right;
    double bottom;
};

Pixel centreOf(const Element &circle) { return {circle.number("cx"), circle.number("cy")}; }

double distance(Pixel a, Pixel b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The box of a label's text as the picture sizes it: 0.6 em a character, 11 px high.
Rect textBox(const Element &label) {
    const double x = label.number("x");
    const double y = label.number("y");
    return Rect{x, y - 8.8, x + 6.6 * static_cast<double>(label.text.size()), y + 2.75};
}

// How far the point lies from the nearest part of the label's text.
double distanceToText(Pixel p, const Element &label) {
    const Rect r = textBox(label);
    // Clamping each coordinate to the box gives the box's nearest point, so the distance is 0 for
    // a point that lies inside the text.
    return distance(p, {std::clamp(p.x, r.left, r.right), std::clamp(p.y, r.top, r.bottom)});
}

// Four corners of a unit square at z = 0, a face over them, and a bit of everything else.
Picture square() {
    Picture picture;
    picture.title = "SetSquare";
    picture.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    picture.polygons = {{QB_POLYGON_FACE, {0, 1, 2, 3}}};
    picture.selection = {0, 2};
    picture.edges = {{0, 1}};
    picture.selectedPolygons = {0};
    picture.moves = {{1, {1.5, 0.5, 0}}};
    picture.caption = "length 1.41421";
    return picture;
}

// Five spellings are accepted, since "xz" and "zx" both mean the same view. Matching is exact:
// capitals, a hyphen, a trailing space and the empty string are refused, and so is "zy", although
// the other reversed pair is allowed.
TEST(ParseView, AcceptsTheFourNamesOnly) {
    const struct {
        std::string_view text;
        std::optional<View> expected;
    } rows[] = {
        {"xy", View::XY},     {"zx", View::ZX},   {"xz", View::ZX},      {"yz", View::YZ},      {"auto", View::Auto},
        {"XY", std::nullopt}, {"", std::nullopt}, {"x-y", std::nullopt}, {"xy ", std::nullopt}, {"zy", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseView(row.text), row.expected);
    }
}

// The view drops the axis with the smallest spread: z gives XY, y gives ZX, x gives YZ, and ties
// are settled in that order. In the "max minus min" row the spreads are 1, 6 and 2, so x is
// dropped even though its values lie farthest from 0. When fewer than two selected points are
// usable, all finite points are measured instead.
TEST(BestView, LooksAlongTheAxisOfLeastSpread) {
    const struct {
        const char *name;
        std::vector<Position> points;
        std::vector<int> selection;
        View expected;
    } rows[] = {
        {"spread in x and y", {{0, 0, 1}, {3, 0, 1}, {0, 2, 1}}, {0, 1, 2}, View::XY},
        {"spread in x and z", {{0, 1, 0}, {3, 1, 0}, {0, 1, 2}}, {0, 1, 2}, View::ZX},
        {"spread in y and z", {{1, 0, 0}, {1, 3, 0}, {1, 0, 2}}, {0, 1, 2}, View::YZ},
        {"max minus min, not distance from 0", {{10, -3, 0}, {11, 3, 2}}, {0, 1}, View::YZ},
        {"all equal: XY first", {{1, 1, 1}, {1, 1, 1}}, {0, 1}, View::XY},
        {"x and y tie below z: XZ next", {{0, 0, 0}, {1, 1, 5}}, {0, 1}, View::ZX},
        {"only the selection counts", {{0, 0, 0}, {1, 1, 0}, {0, 0, 100}, {5, 0, 50}}, {0, 1}, View::XY},
        {"one selected: all points", {{0, 0, 0}, {0, 4, 0}, {0, 0, 4}}, {0}, View::YZ},
        {"none selected: all points", {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}}, {}, View::ZX},
        {"non-finite and unknown selections do not count", {{0, 0, 0}, {kNaN, 0, 0}, {0, 5, 5}}, {0, 1, 9}, View::YZ},
        {"non-finite points never count", {{0, 0, 0}, {1, 1, kInf}, {1, 1, 0}}, {}, View::XY},
        {"no points", {}, {}, View::XY},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Picture picture;
        picture.points = row.points;
        picture.selection = row.selection;
        EXPECT_EQ(bestView(picture), row.expected);
    }
}

// Two selected points close together at one end of the largest finite extent, and a face
// of theirs reaching to the other end: zoomed to them, however far the face reaches.
Picture farSelection() {
    Picture picture;
    picture.points = {{1.7e308, 0, 0}, {1.7e308, 1e300, 0}, {-1.7e308, 0, 0}};
    picture.polygons = {{QB_POLYGON_FACE, {0, 1, 2}}};
    picture.selection = {0, 1};
    return picture;
}

// Pictures at the edges: empty, degenerate, broken indices and coordinates, hostile text.
std::vector<std::pair<const char *, Picture>> awkwardPictures() {
    std::vector<std::pair<const char *, Picture>> pictures;
    pictures.emplace_back("empty", Picture{});
    pictures.emplace_back("square", square());
    Picture single;
    single.points = {{2, 3, 4}};
    single.selection = {0};
    pictures.emplace_back("single point", single);
    Picture equal = square();
    equal.points.assign(4, {5, 5, 5});
    equal.moves = {{0, {5, 5, 5}}};
    pictures.emplace_back("all points equal", equal);
    // Starts from the square, so valid items are mixed with bad ones. Point 2 is both selected and
    // a corner of the face, and it turns NaN; point 4 is infinite. The moves cover a bad target, a
    // bad starting point and a negative index, and the selection and the selected polygons each
    // name an index that does not exist.
    Picture broken = square();
    broken.points[2] = {kNaN, 1, 0};
    broken.points.push_back({kInf, -kInf, 0});
    broken.moves.push_back({0, {0, kNaN, 0}});
    broken.moves.push_back({2, {3, 3, 3}});
    broken.moves.push_back({-1, {9, 9, 9}});
    broken.selection = {2, 4, 17};
    broken.edges.emplace_back(2, 4);
    broken.selectedPolygons = {0, 5};
    pictures.emplace_back("non-finite and unknown indices", broken);
    pictures.emplace_back("a small selection at the far end of the largest extent", farSelection());
    Picture text = square();
    // Mixes markup characters with bytes that an XML document may not contain. If even one of them
    // were written through unchanged, libxml2 would refuse the whole picture.
    text.title = "a<b> & \"c\" 'd' \x01 \xFF\xC0\x80 \xED\xA0\x80 \xEF\xBF\xBE tail";
    text.caption = "]]> & <!-- -->";
    pictures.emplace_back("awkward text", text);
    return pictures;
}

TEST(RenderSvg, IsAWellFormedSvgDocumentForAnyPicture) {
    for (const auto &[name, picture] : awkwardPictures()) {
        for (const View view : {View::XY, View::ZX, View::YZ, View::Auto}) {
            SCOPED_TRACE(std::string(name) + ", view " + std::to_string(static_cast<int>(view)));
            const std::string svg = renderSvg(picture, view);
            const Document doc = parseXml(svg);
            // Fatal, because the next line takes the first element, and the list is empty when
            // parsing failed.
            ASSERT_EQ(doc.error, "");
            const Element &root = doc.elements.front();
            EXPECT_EQ(root.name, "svg");
            EXPECT_EQ(root.attribute("xmlns"), "http://www.w3.org/2000/svg");
            EXPECT_EQ(root.attribute("version"), "1.1");
            EXPECT_EQ(root.number("width"), 640);
            // The viewBox has the same size as the document, so one user unit is one pixel. The
            // other tests depend on this when they compare coordinates directly with the root's
            // width and height.
            EXPECT_EQ(root.attribute("viewBox"), "0 0 640 " + root.attribute("height"));
            EXPECT_GT(root.number("height"), 100);
            const std::optional<Element> background = doc.byClass("background");
            ASSERT_TRUE(background);
            EXPECT_EQ(background->attribute("fill"), "#ffffff");
            EXPECT_EQ(background->attribute("width"), "100%");
            EXPECT_EQ(background->attribute("height"), "100%");
            EXPECT_FALSE(mentionsNonFinite(svg));
        }
    }
}

// Checks both directions: the raw text must hold no unescaped markup, and the parsed text must
// equal the input. The caption already contains "&amp;", which has to be escaped once more, or it
// would read back as a bare ampersand.
TEST(RenderSvg, EscapesTitleAndCaption) {
    Picture picture = square();
    picture.title = "<b>Tom & \"Jerry\"'s</b>";
    picture.caption = "a < b > c & 'd' &amp;";
    const std::string svg = renderSvg(picture, View::XY);
    EXPECT_EQ(svg.find("<b>"), std::string::npos);
    // An escaped ampersand is followed by its entity name, so an ampersand directly before a space
    // could only be one that was left unescaped.
    EXPECT_EQ(svg.find("& "), std::string::npos);
    EXPECT_EQ(svg.find('\''), std::string::npos);  // attributes are double-quoted, so only text could hold one
    const Document doc = parseXml(svg);
    ASSERT_EQ(doc.error, "");
    ASSERT_TRUE(doc.byClass("title"));
    EXPECT_EQ(doc.byClass("title")->text, picture.title);
    ASSERT_TRUE(doc.byClass("caption"));
    EXPECT_EQ(doc.byClass("caption")->text, *picture.caption);

    // A byte XML cannot hold costs one replacement character, not the document.
    picture.title =
        "ab\x01"
        "c\xFF"
        "d\xC3\xA9";
    const Document replaced = render(picture, View::XY);
    ASSERT_TRUE(replaced.byClass("title"));
    // One replacement character stands for each bad byte, while the valid two-byte letter at the
    // end is kept. The expected text is split for the same reason as the input.
    EXPECT_EQ(replaced.byClass("title")->text,
              "ab\xEF\xBF\xBD"
              "c\xEF\xBF\xBD"
              "d\xC3\xA9");
}

TEST(RenderSvg, DrawsEachMoveAsAnArrowToAHollowCircle) {
    Picture picture = square();
    // Four moves go in and two come out: points 0 and 3 have a finite place and target, the third
    // target is NaN, and point 7 does not exist. Skipped moves leave no gap, so arrow k and ring k
    // belong to the k-th move that could be drawn.
    picture.moves = {
        {0, {1, 1, 0}},      // onto point 2, so the target's pixel is known
        {3, {-2, 3, 0}},     // outside the points: the box must grow
        {1, {kNaN, 0, 0}},   // nowhere to draw
        {7, {0.5, 0.5, 0}},  // no such point
    };
    const Document doc = render(picture, View::XY);
    const std::vector<Element> dots = doc.find("points", "circle");
    ASSERT_EQ(dots.size(), 4u);
    const std::vector<Element> arrows = doc.find("moves", "line");
    const std::vector<Element> targets = doc.find("moves", "circle");
    ASSERT_EQ(arrows.size(), 2u);
    ASSERT_EQ(targets.size(), 2u);

    const auto marker = std::find_if(doc.elements.begin(), doc.elements.end(), [](const Element &e) {
        return e.name == "marker" && e.attribute("id") == "arrow";
    });
    ASSERT_NE(marker, doc.elements.end());
    // The marker's path is its child, and in document order that is the next element in the list.
    const auto markerPath = std::next(marker);
    ASSERT_NE(markerPath, doc.elements.end());
    EXPECT_EQ(markerPath->name, "path");
    const Element &root = doc.elements.front();
    const auto group = std::find_if(doc.elements.begin(), doc.elements.end(),
                                    [](const Element &e) { return e.attribute("class") == "moves"; });
    ASSERT_NE(group, doc.elements.end());
    // The circles are hollow because they inherit this fill from their group; nothing is checked
    // on the circles themselves.
    EXPECT_EQ(group->attribute("fill"), "none");

    // The mesh index each arrow starts from. It can be used as a position among the dots because
    // all four points of the square are finite and drawn.
    const int moved[] = {0, 3};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const Element &arrow = arrows[k];
        EXPECT_EQ(arrow.attribute("marker-end"), "url(#arrow)");
        const Pixel start{arrow.number("x1"), arrow.number("y1")};
        const Pixel tip{arrow.number("x2"), arrow.number("y2")};
        const Pixel target = centreOf(targets[k]);
        // Coordinates are written with at most two decimals, so each may be off by 0.005. Two
        // rounded values differ by up to 0.01 on each axis, about 0.014 in all, and 0.02 allows
        // for that.
        EXPECT_LT(distance(start, centreOf(dots[static_cast<std::size_t>(moved[k])])), 0.02);
        // The tip ends at the circle, on the way from the old place to the new.
        EXPECT_LE(distance(tip, target), targets[k].number("r") + 0.02);
        // The two partial distances add up to the whole only if the tip lies on the straight line
        // between start and target. This catches a tip that is near the circle but beside the line
        // or past the target.
        EXPECT_NEAR(distance(start, tip) + distance(tip, target), distance(start, target), 0.05);
        EXPECT_GE(target.x, 0);
        EXPECT_LE(target.x, root.number("width"));
        EXPECT_GE(target.y, 0);
        EXPECT_LE(target.y, root.number("height"));
    }
    EXPECT_LT(distance(centreOf(targets[0]), centreOf(dots[2])), 0.02);
    // The target (-2, 3) is left of every point and above them all. Above means a smaller pixel y,
    // hence less-than in both comparisons.
    EXPECT_LT(centreOf(targets[1]).x, centreOf(dots[0]).x);
    EXPECT_LT(centreOf(targets[1]).y, centreOf(dots[3]).y);
}

// "#2 (1st)": the mesh index, and the place in the selection, read back.
struct SelectedLabel {
    int index;
    std::optional<int> place;  // from 1; none when the label gives no place
};

// The whole text has to match, so extra characters count as a failure. "#2 (1st)" gives index 2
// and place 1, while "#2" gives index 2 and no place. The suffix is not checked against its number
// here; ordinalText has a test for that. On a mismatch the index is -1, so callers that use it as
// a position depend on the label being well formed.
SelectedLabel readLabel(const std::string &text) {
    // Static, so that the expression is compiled once and not for each label read.
    static const std::regex kLabel("#([0-9]+)(?: \\(([0-9]+)(st|nd|rd|th)\\))?");
    std::smatch match;
    if (!std::regex_match(text, match, kLabel)) {
        ADD_FAILURE() << '"' << text << "\" is no label of a selected point";
        return {-1, std::nullopt};
    }
    return {std::stoi(match[1]), match[2].matched ? std::optional<int>(std::stoi(match[2])) : std::nullopt};
}

// A label states the entry's position in the selection, not a running count of the labels drawn.
// With the selection {1, 9, 4, 0}, entry 9 does not exist and point 4 is NaN, so point 0 is still
// called the 4th although it is only the second label.
TEST(RenderSvg, LabelsSelectedPointsWithTheirIndexAndPlaceInTheSelection) {
    Picture picture;
    picture.points = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {3, 2, 0}, {kNaN, 0, 0}};
    const struct {
        const char *name;
        std::vector<int> selection;
        std::vector<std::string> labels;  // in document order
    } rows[] = {
        {"reordered", {2, 0, 3}, {"#2 (1st)", "#0 (2nd)", "#3 (3rd)"}},
        {"undrawable entries keep their places", {1, 9, 4, 0}, {"#1 (1st)", "#0 (4th)"}},
        {"none", {}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        picture.selection = row.selection;
        const Document doc = render(picture, View::XY);
        const std::vector<Element> dots = doc.find("points", "circle");
        const std::vector<Element> selected = doc.find("selection", "circle");
        const std::vector<Element> labels = doc.find("labels", "text");
        ASSERT_EQ(dots.size(), 4u);
        ASSERT_EQ(labels.size(), row.labels.size());
        ASSERT_EQ(selected.size(), row.labels.size());
        for (std::size_t k = 0; k < labels.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(labels[k].text, row.labels[k]);
            const SelectedLabel read = readLabel(labels[k].text);
            // Fatal, because the place is dereferenced on the next check and used to index the
            // selection.
            ASSERT_TRUE(read.place);
            // The place names the entry of the selection, and that entry the point.
            EXPECT_EQ(row.selection[static_cast<std::size_t>(*read.place - 1)], read.index);
            const auto point = static_cast<std::size_t>(read.index);
            EXPECT_LT(distance(centreOf(selected[k]), centreOf(dots[point])), 0.02);
            EXPECT_GT(selected[k].number("r"), dots[point].number("r"));
            // Beside its own point, nearer to it than to any other.
            const double own = distanceToText(centreOf(dots[point]), labels[k]);
            EXPECT_LT(own, 12);
            for (std::size_t other = 0; other < dots.size(); ++other) {
                if (other != point) {
                    EXPECT_GT(distanceToText(centreOf(dots[other]), labels[k]), own);
                }
            }
        }
    }
}

// The suffix depends on the last two digits as well as the last one. 11, 12 and 13 take "th", and
// so do 111, 112 and 213, while 21, 101 and 1000001 follow their last digit.
TEST(OrdinalText, CountsFromOneInEnglish) {
    const struct {
        std::size_t place;
        const char *text;
    } rows[] = {
        {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},     {10, "10th"},           {11, "11th"},
        {12, "12th"},   {13, "13th"},   {21, "21st"},   {22, "22nd"},   {23, "23rd"},           {100, "100th"},
        {101, "101st"}, {111, "111th"}, {112, "112th"}, {213, "213th"}, {1000001, "1000001st"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(ordinalText(row.place), row.text) << row.place;
    }
}

// Each row names the model axis that must point right, the one that must point up, and the one
// that points along the line of sight. A point one unit along that last axis has to land on the
// origin's pixel, which shows that depth is dropped without any perspective.
TEST(RenderSvg, ShowsTheModelSeenFromTheThirdAxis) {
    const struct {
        View view;
        Position right;
        Position up;
        Position depth;
    } rows[] = {
        {View::XY, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {View::ZX, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {View::YZ, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.view));
        Picture picture;
        picture.points = {{0, 0, 0}, row.right, row.up, row.depth};
        const std::vector<Element> dots = render(picture, row.view).find("points", "circle");
        ASSERT_EQ(dots.size(), 4u);
        const Pixel origin = centreOf(dots[0]);
        const Pixel right = centreOf(dots[1]);
        const Pixel up = centreOf(dots[2]);
        EXPECT_GT(right.x, origin.x + 100);
        EXPECT_NEAR(right.y, origin.y, 0.02);
        EXPECT_LT(up.y, origin.y - 100);  // SVG's y grows downwards
        EXPECT_NEAR(up.x, origin.x, 0.02);
        EXPECT_LT(distance(centreOf(dots[3]), origin), 0.02);
    }
}

// Draws boxes of very different shapes and sizes and checks that circles stay inside the page,
// between title and caption. The huge row spans 2e308, which overflows a double, and the subnormal
// row is expected to be treated like a box without size.
TEST(RenderSvg, FitsEverythingDrawnInsideTheDocument) {
    const struct {
        const char *name;
        std::vector<Position> points;
        std::vector<PictureMove> moves;
        // The drawn targets count towards the span: in the "move target outside" row the box runs
        // from (0, 0) to (3, 2), which gives 1.5.
        double aspect;  // expected horizontal over vertical pixel span; 0 when either is 0
    } rows[] = {
        {"wide", {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}}, {}, 4},
        {"tall", {{0, 0, 0}, {0, 4, 0}, {1, 4, 0}}, {}, 0.25},
        {"move target outside", {{0, 0, 0}, {1, 1, 0}}, {{1, {3, 2, 0}}}, 1.5},
        {"huge coordinates", {{-1e308, -1e308, 0}, {1e308, 1e308, 0}}, {}, 1},
        {"tiny extent", {{1e-12, 0, 0}, {2e-12, 1e-12, 0}}, {}, 1},
        {"subnormal extent", {{0, 0, 0}, {1e-310, 1e-310, 0}}, {}, 0},
        {"single point", {{7, -3, 2}}, {}, 0},
        {"all points equal", {{7, -3, 2}, {7, -3, 2}}, {{0, {7, -3, 2}}}, 0},
        {"line along x", {{-5, 1, 0}, {5, 1, 0}}, {}, 0},
        {"line along y", {{1, -5, 0}, {1, 5, 0}}, {}, 0},
        {"no points", {}, {}, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Picture picture;
        picture.title = "T";
        picture.caption = "C";
        picture.points = row.points;
        picture.moves = row.moves;
        const std::string svg = renderSvg(picture, View::XY);
        EXPECT_FALSE(mentionsNonFinite(svg));
        const Document doc = parseXml(svg);
        ASSERT_EQ(doc.error, "");
        const Element &root = doc.elements.front();
        const std::optional<Element> title = doc.byClass("title");
        const std::optional<Element> caption = doc.byClass("caption");
        ASSERT_TRUE(title && caption);
        const double titleY = title->number("y");
        const double captionY = caption->number("y");
        // Starting at opposite infinities lets the first circle set all four limits. If there are
        // no circles they stay infinite, so the centre is checked only for rows that have points.
        double left = kInf;
        double right = -kInf;
        double top = kInf;
        double bottom = -kInf;
        for (const Element &e : doc.elements) {
            if (e.name == "circle") {
                const Pixel p = centreOf(e);
                const double r = e.number("r");
                EXPECT_GE(p.x - r, 0);
                EXPECT_LE(p.x + r, root.number("width"));
                EXPECT_GT(p.y - r, titleY);
                // The caption's letters rise above its y, so the circles have to stop 10 pixels
                // earlier.
                EXPECT_LT(p.y + r, captionY - 10);
                left = std::min(left, p.x);
                right = std::max(right, p.x);
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
        }
        if (row.aspect > 0) {
            // The longer side uses most of the room, and both share one scale.
            EXPECT_GT(std::max(right - left, (bottom - top) * 1.5), 390);
            EXPECT_NEAR((right - left) / (bottom - top), row.aspect, row.aspect * 1e-3);
        } else if (!row.points.empty()) {
            // 320 is half the page width of 640. The midpoint is used because a line along x still
            // has a width, while a single point has none.
            EXPECT_NEAR((left + right) / 2, 320, 0.02);  // a degenerate box sits in the middle
        }
    }
}

// Faces and patches are closed outlines, curves and bones open ones. The last face has the unknown
// vertex 99, so its outline is broken there and stays open with only two vertices. Selected
// polygon 42 and the edge to 99 are skipped without affecting their neighbours.
TEST(RenderSvg, OutlinesPolygonsByTypeAndHighlightsTheSelection) {
    Picture picture;
    picture.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    picture.polygons = {
        {QB_POLYGON_FACE, {0, 1, 2, 3}}, {QB_POLYGON_PATCH, {1, 4, 5, 2}}, {QB_POLYGON_CURVE, {0, 1, 4}},
        {QB_POLYGON_BONE, {3, 2}},       {QB_POLYGON_FACE, {3, 5, 99}},  // an unknown vertex breaks the outline there
    };
    picture.selectedPolygons = {1, 42};
    picture.edges = {{0, 3}, {4, 5}, {5, 99}};
    const Document doc = render(picture, View::XY);

    const std::vector<Element> outlines = doc.find("polygons", "path");
    ASSERT_EQ(outlines.size(), 5u);
    const struct {
        bool closed;
        int vertices;  // drawn, counting a revisit of the first
    } expected[] = {{true, 4}, {true, 4}, {false, 3}, {false, 2}, {false, 2}};
    for (std::size_t k = 0; k < outlines.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string d = outlines[k].attribute("d");
        EXPECT_EQ(d.back() == 'Z', expected[k].closed) << d;
        // Each M or L command places one vertex, so counting the letters counts the vertices
        // without reading any coordinates.
        EXPECT_EQ(std::count(d.begin(), d.end(), 'M') + std::count(d.begin(), d.end(), 'L'), expected[k].vertices) << d;
    }
    const std::vector<Element> highlighted = doc.find("selected-polygons", "path");
    ASSERT_EQ(highlighted.size(), 1u);
    // The highlight has to trace the same path as the plain outline of polygon 1, so the path data
    // can be compared as text.
    EXPECT_EQ(highlighted[0].attribute("d"), outlines[1].attribute("d"));
    EXPECT_EQ(doc.find("edges", "line").size(), 2u);

    const std::optional<Element> plain = doc.byClass("polygons");
    const std::optional<Element> strong = doc.byClass("selected-polygons");
    const std::optional<Element> edges = doc.byClass("edges");
    ASSERT_TRUE(plain && strong && edges);
    EXPECT_NE(strong->attribute("stroke"), plain->attribute("stroke"));
    EXPECT_GT(strong->number("stroke-width"), plain->number("stroke-width"));
    EXPECT_NE(edges->attribute("stroke"), plain->attribute("stroke"));
    EXPECT_GT(edges->number("stroke-width"), plain->number("stroke-width"));
}

// A point with any bad coordinate is left out, even when the bad one is along the line of sight:
// (0, 0, -inf) has a fine x and y but is not drawn in the x-y view. The same holds for the move
// whose target has z = NaN.
TEST(RenderSvg, LeavesNonFiniteCoordinatesOut) {
    const Position a{0, 0, 0};
    const Position b{2, 0, 0};
    const Position c{2, 1, 0};
    Picture clean;
    clean.points = {a, b, c};
    Picture broken;
    // The usable points are 0, 1 and 3. They appear as dots 0, 1 and 2, so they can be compared
    // one by one with the dots of the clean picture.
    broken.points = {a, b, {kNaN, 0, 0}, c, {0, kInf, 0}, {0, 0, -kInf}};
    broken.polygons = {{QB_POLYGON_FACE, {0, 1, 2, 3}}, {QB_POLYGON_CURVE, {4, 5}}};
    broken.selection = {2, 0, 4};
    broken.edges = {{0, 2}, {4, 5}};
    // Point 2 has no place of its own, so its move shows only the target circle and no arrow. That
    // target (1, 1) lies inside the box of the good points, so it does not shift the scale that
    // the comparison with the clean picture needs.
    broken.moves = {{2, {1, 1, 0}}, {0, {kInf, 0, 0}}, {1, {0, 0, kNaN}}};
    const std::string svg = renderSvg(broken, View::XY);
    EXPECT_FALSE(mentionsNonFinite(svg));
    const Document doc = parseXml(svg);
    ASSERT_EQ(doc.error, "");

    // Drawn exactly where the same finite points alone would be: the box is theirs.
    const std::vector<Element> dots = doc.find("points", "circle");
    const std::vector<Element> cleanDots = render(clean, View::XY).find("points", "circle");
    ASSERT_EQ(dots.size(), 3u);
    ASSERT_EQ(cleanDots.size(), 3u);
    for (std::size_t k = 0; k < dots.size(); ++k) {
        EXPECT_LT(distance(centreOf(dots[k]), centreOf(cleanDots[k])), 0.02) << k;
    }
    const std::vector<Element> outlines = doc.find("polygons", "path");
    ASSERT_EQ(outlines.size(), 1u);  // the face, broken at its bad vertex; the curve has nothing left
    const std::string d = outlines[0].attribute("d");
    // The bad vertex lifts the pen, so the face is drawn in two strokes, each starting with its
    // own M.
    EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 2) << d;
    EXPECT_TRUE(doc.find("edges", "line").empty());
    EXPECT_EQ(doc.find("labels", "text").size(), 1u);
    EXPECT_EQ(doc.find("moves", "line").size(), 0u);
    EXPECT_EQ(doc.find("moves", "circle").size(), 1u);  // the target of the bad point's move
}

TEST(RenderSvg, PutsTheCaptionUnderTheDrawingAndTheViewInTheLegend) {
    // All x values are 0, so the automatic choice is the y-z view. The last row uses this to check
    // that the legend names the view that was chosen, not the word "auto".
    Picture facingX;  // bestView: YZ
    facingX.points = {{0, 0, 0}, {0, 3, 0}, {0, 0, 2}};
    const struct {
        View view;
        std::optional<std::string> caption;
        std::string legend;
    } rows[] = {
        {View::XY, "angle 90", "view: x-y"},
        {View::ZX, "angle 90", "view: x-z"},
        {View::YZ, std::nullopt, "view: y-z"},
        {View::Auto, "angle 90", "view: y-z"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.legend);
        facingX.caption = row.caption;
        const Document doc = render(facingX, row.view);
        const std::optional<Element> legend = doc.byClass("legend");
        ASSERT_TRUE(legend);
        EXPECT_EQ(legend->text, row.legend);
        // The largest cy is the lowest dot, as y grows downwards. The checks below then fix the
        // order down the page: drawing, caption, legend, bottom edge. Without a caption no such
        // element may appear, and the legend must still lie below the drawing.
        double lowest = 0;
        for (const Element &dot : doc.find("points", "circle")) {
            lowest = std::max(lowest, dot.number("cy"));
        }
        const std::optional<Element> caption = doc.byClass("caption");
        ASSERT_EQ(caption.has_value(), row.caption.has_value());
        if (caption) {
            EXPECT_EQ(caption->text, *row.caption);
            EXPECT_GT(caption->number("y"), lowest);
            EXPECT_GT(legend->number("y"), caption->number("y"));
        }
        EXPECT_GT(legend->number("y"), lowest);
        EXPECT_LT(legend->number("y"), doc.elements.front().number("height"));
    }
}

// Sets a locale for the test's duration, when the system has it.
class LocaleScope {
  public:
    // setlocale with a null name only asks for the current setting. The answer has to be copied
    // into a string before the next call, because that call may overwrite the buffer it points to.
    // The member initialiser runs before the body, which guarantees this order.
    explicit LocaleScope(const char *name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        // setlocale returns null for a locale that is not installed and leaves the current one in
        // place, so an inactive scope changes nothing.
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { (void)std::setlocale(LC_ALL, previous_.c_str()); }
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;
    bool active() const { return active_; }

  private:
    std::string previous_;
    bool active_ = false;
};

TEST(RenderSvg, WritesPlainDecimalsWhateverTheLocale) {
    Picture picture = square();
    picture.points.push_back({1e300, -1e-300, 0});  // would be exponents in general notation
    picture.points.push_back({0.123456, 0.333333, 0});
    for (const char *locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        // Declared inside the loop so that each locale is undone before the next one is tried,
        // also when the iteration ends early with continue.
        const LocaleScope scope(locale);
        if (!scope.active()) {
            continue;  // not installed here
        }
        SCOPED_TRACE(locale);
        const Document doc = render(picture, View::XY);
        // Allows a point and at most two decimals, and nothing else. A decimal comma from the
        // locale, as in "1,5", or an exponent, as in "1e+02", does not match.
        const std::regex decimal("-?[0-9]+(\\.[0-9]{1,2})?");
        const std::regex numbers("[MLZ ]*(-?[0-9]+(\\.[0-9]{1,2})?[MLZ ]*)*");
        for (const Element &e : doc.elements) {
            for (const auto &[key, value] : e.attributes) {
                // Height is checked only on the root, because the background's height is a
                // percentage and not a plain number.
                if (key == "x" || key == "y" || key == "x1" || key == "y1" || key == "x2" || key == "y2" ||
                    key == "cx" || key == "cy" || key == "r" || key == "stroke-width" ||
                    (key == "height" && e.name == "svg")) {
                    EXPECT_TRUE(std::regex_match(value, decimal)) << e.name << ' ' << key << "=\"" << value << '"';
                }
                if ((key == "d" && e.group == "polygons") || key == "viewBox") {
                    EXPECT_TRUE(std::regex_match(value, numbers)) << e.name << ' ' << key << "=\"" << value << '"';
                }
            }
        }
    }
}

// --- The commands' constructions ------------------------------------------------------

// The numbers of a path's data, as pixels: "M 1 2 L 3 4 Z" gives (1, 2), (3, 4).
std::vector<Pixel> pathPixels(const std::string &d) {
    std::vector<double> numbers;
    const char *p = d.data();
    const char *end = d.data() + d.size();
    while (p < end) {
        double value = 0.0;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error == std::errc{}) {
            numbers.push_back(value);
            p = next;
        } else {
            ++p;
        }
    }
    std::vector<Pixel> pixels;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        pixels.push_back({numbers[i], numbers[i + 1]});
    }
    return pixels;
}

// Adds up only the pieces between listed points. For a path closed by Z the caller has to append
// the first point again, or the closing side is missing. Fewer than two points give 0.
double pixelPathLength(const std::vector<Pixel> &pixels) {
    double sum = 0.0;
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        sum += distance(pixels[i - 1], pixels[i]);
    }
    return sum;
}

// Pixels per metre, as the scale bar gives them: its length in pixels over its label.
double pixelsPerMetre(const Document &doc) {
    const std::vector<Element> bars = doc.find("scale", "path");
    const std::vector<Element> texts = doc.find("scale", "text");
    if (bars.size() != 1 || texts.size() != 1) {
        ADD_FAILURE() << "no scale bar";
        return kNaN;
    }
    const std::string d = bars[0].attribute("d");
    const std::size_t h = d.find('H');
    // Only the part before the first v is parsed, because the numbers after it are not coordinate
    // pairs. The right end is the number after H, where stod stops at the first character that
    // does not belong to it. In the same way the label's unit is ignored when its value is read.
    const double left = pathPixels(d.substr(0, d.find('v')))[0].x;
    const double right = std::stod(d.substr(h + 1));
    const std::string label = texts[0].text;
    EXPECT_EQ(label.substr(label.size() - 2), " m");
    return (right - left) / std::stod(label);
}

// The pixel of a model position, found through a point the picture draws there.
Pixel pixelOfPoint(const Document &doc, std::size_t point) {
    const std::vector<Element> dots = doc.find("points", "circle");
    if (point >= dots.size()) {
        ADD_FAILURE() << "no dot for point " << point;
        return {kNaN, kNaN};
    }
    return centreOf(dots[point]);
}

std::vector<Element> withClass(const Document &doc, std::string_view group, std::string_view cssClass) {
    std::vector<Element> found;
    for (const Element &e : doc.find(group, "path")) {
        if (e.attribute("class") == cssClass) {
            found.push_back(e);
        }
    }
    return found;
}

std::vector<std::string> texts(const Document &doc, std::string_view group) {
    std::vector<std::string> found;
    for (const Element &e : doc.find(group, "text")) {
        found.push_back(e.text);
    }
    return found;
}

bool contains(const std::vector<std::string> &items, const std::string &item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Joins the lines of the key with spaces, so a phrase that was wrapped from one line to the next
// can still be found as a whole.
std::string keyText(const Document &doc) {
    std::string all;
    for (const std::string &line : texts(doc, "key")) {
        all += line + ' ';
    }
    return all;
}

// A run of `command` over `points` with every one selected in order; the moves are the
// command's, computed here with the module's geometry.
Picture commandPicture(const char *command, std::vector<Position> points, int selected) {
    Picture picture;
    picture.title = command;
    picture.points = std::move(points);
    for (int i = 0; i < selected; ++i) {
        picture.selection.push_back(i);
    }
    picture.run = PictureRun{findCommand(command)->id, QB_MODE_POINTS, "", {}, {}, std::nullopt, true};
    return picture;
}

// The k-th record is the k-th selected point, so every selected index must be valid. Because
// commandPicture selects from 0 upwards, the point numbers that the geometry functions report can
// be used directly as mesh indices for the moves.
std::vector<SelectedPoint> gathered(const Picture &picture) {
    std::vector<SelectedPoint> points;
    for (const int index : picture.selection) {
        const Position &p = picture.points[static_cast<std::size_t>(index)];
        points.push_back({p[0], p[1], p[2], nullptr});
    }
    return points;
}

Position positionOf3(const Vector3d &v) { return {v.x, v.y, v.z}; }

// The moves come from the same geometry function the command is tested against, and the picture
// has to draw a line for each pair that agrees with them. Points 0 and 2 stay; points 1 and 3 are
// moved to a distance of 1.5 m.
TEST(Construction, SetQuorbelDrawsEachPairAtTheLengthWithADimension) {
    Picture picture = commandPicture("SetQuorbel", {{0, 0, 0}, {1.1, 0.3, 0}, {0, 1.2, 0}, {2.3, 1.9, 0}}, 4);
    picture.run->settings = {
        {"Length", 1.5, std::nullopt}, {"", std::nullopt, "1stSet"}, {"sel", std::nullopt, "1 : 2"}};
    const std::vector<SelectedPoint> points = gathered(picture);
    // The moves must be filled in before rendering, since the drawn lines end at the new places
    // and the box grows to hold them.
    placePairs(PairingMode::Consecutive, points.data(), 4, 1.5, [&](int point, const Vector3d &position) {
        picture.moves.push_back({point, positionOf3(position)});
    });
    const Document doc = render(picture, View::XY);
    const double ppm = pixelsPerMetre(doc);
    const std::vector<Element> lines = withClass(doc, "construction", "line");
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<Element> targets = doc.find("moves", "circle");
    ASSERT_EQ(targets.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const std::vector<Pixel> line = pathPixels(lines[k].attribute("d"));
        ASSERT_EQ(line.size(), 2u);
        // From the pair's first point to the second's new place, 1.5 m long.
        EXPECT_LT(distance(line[0], pixelOfPoint(doc, 2 * k)), 0.02);
        EXPECT_LT(distance(line[1], centreOf(targets[k])), 0.02);
        EXPECT_NEAR(distance(line[0], line[1]), 1.5 * ppm, 0.05);
    }
    EXPECT_EQ(doc.find("dimensions", "path").size(), 2u);
    const std::vector<std::string> labels = texts(doc, "construction-labels");
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "1.5 m"), 2);
    EXPECT_NE(keyText(doc).find("1.5 m"), std::string::npos);
}

// The second selected point is the corner, and the third is moved so that the angle there becomes
// 90 degrees. The mark is a path of three points: one on each arm, and between them the point of
// the small square opposite the corner.
TEST(Construction, SetRightAngleMarksTheSquaredCornerAndRedrawsItsPolygon) {
    Picture picture = commandPicture("SetRightAngle", {{0, 0, 0}, {2, 0, 0}, {2.6, 1.8, 0}, {0, 2, 0}}, 3);
    picture.polygons = {{QB_POLYGON_FACE, {0, 1, 2, 3}}};
    picture.run->settings = {{"", std::nullopt, "nearCB"}, {"rot", 0.0, std::nullopt}};
    const std::vector<SelectedPoint> points = gathered(picture);
    squareCorners(RightAngleMode::NearCB, points.data(), 3, 0.0, [&](int point, const Vector3d &position) {
        picture.moves.push_back({point, positionOf3(position)});
    });
    const Document doc = render(picture, View::XY);
    const std::vector<Element> marks = doc.find("marks", "path");
    ASSERT_EQ(marks.size(), 1u);
    const std::vector<Pixel> mark = pathPixels(marks[0].attribute("d"));
    ASSERT_EQ(mark.size(), 3u);
    const Pixel corner = pixelOfPoint(doc, 1);
    const Pixel moved = centreOf(doc.find("moves", "circle").at(0));
    // Beside the corner, a square whose sides run along the arms to 1 and to the new 3.
    EXPECT_NEAR(distance(mark[0], corner), distance(mark[2], corner), 0.05);
    // The cross product of two directions from the corner: towards the end of the mark and towards
    // the moved point. It is 0 when both lie on one line. As a product of two pixel lengths it
    // magnifies rounding, so its tolerance is wider than that of a distance.
    const double along = (mark[2].x - corner.x) * (moved.y - corner.y) - (mark[2].y - corner.y) * (moved.x - corner.x);
    EXPECT_NEAR(along, 0, 1);
    const Pixel s{mark[0].x - mark[1].x, mark[0].y - mark[1].y};
    const Pixel t{mark[2].x - mark[1].x, mark[2].y - mark[1].y};
    // A dot product of 0 means the two sides of the mark meet at a right angle.
    EXPECT_NEAR(s.x * t.x + s.y * t.y, 0, 0.1);
    // The face again, through the new place.
    const std::vector<Element> after = doc.find("after", "path");
    ASSERT_EQ(after.size(), 1u);
    const std::vector<Pixel> face = pathPixels(after[0].attribute("d"));
    ASSERT_EQ(face.size(), 4u);
    EXPECT_LT(distance(face[2], moved), 0.02);
    EXPECT_LT(distance(face[1], corner), 0.02);
}

// Each mode's key has to name the mode, contain its own phrase, and differ from the keys of all
// rows before it. A copied explanation would therefore fail even if it held the expected words.
TEST(Construction, EachSetRightAngleModeSaysWhatItDoes) {
    const struct {
        const char *mode;
        const char *says;
    } rows[] = {
        {"nearCB", "moved parallel"},
        {"keepCB", "swung about the second, at its distance"},
        {"extCA", "slid along its line from the first until"},
        {"extBA", "each second point slid"},
        {"crosNB", "normal"},
        {"flatN-", "flattened"},
        {"rotCB", "swung about the second to"},
    };
    std::vector<std::string> legends;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.mode);
        Picture picture = commandPicture("SetRightAngle", {{0, 0, 0}, {2, 0, 0}, {2.6, 1.8, 0}}, 3);
        picture.run->settings = {{"", std::nullopt, row.mode}, {"rot", 0.0, std::nullopt}};
        const std::string key = keyText(render(picture, View::XY));
        EXPECT_NE(key.find(std::string(row.mode) + ": "), std::string::npos) << key;
        EXPECT_NE(key.find(row.says), std::string::npos) << key;
        EXPECT_EQ(std::count(legends.begin(), legends.end(), key), 0) << key;
        legends.push_back(key);
    }
}

// The first point gives the end of one axis, the second the centre and the third the end of the
// other axis. The remaining four points are laid on the quarter between the axes at 18, 36, 54 and
// 72 degrees.
TEST(Construction, SetVecByEllipseAngleDrawsTheQuarterEllipseItsAxesAndTheStep) {
    Picture picture = commandPicture(
        "SetVecByEllipseAngle",
        {{0, 2, 0}, {0, 0, 0}, {3, 0, 0}, {0.5, 0.4, 0}, {1.2, 0.3, 0}, {1.8, 0.5, 0}, {2.4, 0.2, 0}}, 7);
    picture.run->settings = {{"rot", 18.0, std::nullopt}};
    const std::vector<SelectedPoint> points = gathered(picture);
    EllipseFrame frame{};
    ASSERT_TRUE(ellipseFrame(frame, positionOf(points[0]), positionOf(points[1]), positionOf(points[2])));
    layOnEllipse(frame, 7, 18.0 * std::numbers::pi / 180, [&](int point, const Vector3d &position) {
        picture.moves.push_back({point, positionOf3(position)});
    });
    const Document doc = render(picture, View::XY);
    const double ppm = pixelsPerMetre(doc);
    const Pixel centre = pixelOfPoint(doc, 1);
    const std::vector<Element> curves = withClass(doc, "construction", "curve");
    ASSERT_EQ(curves.size(), 1u);
    const std::vector<Pixel> quarter = pathPixels(curves[0].attribute("d"));
    ASSERT_GT(quarter.size(), 10u);
    // U (to point 1) is up, 2 m; V (to point 3) is to the right, 3 m.
    for (const Pixel &p : quarter) {
        // Dividing by the axis length in pixels turns the ellipse into a unit circle, so u * u + v
        // * v must be 1 at each drawn point. Neither value may be negative, or the curve would
        // leave the quarter between the two axes.
        const double u = (centre.y - p.y) / (2 * ppm);
        const double v = (p.x - centre.x) / (3 * ppm);
        EXPECT_NEAR(u * u + v * v, 1, 0.01);
        EXPECT_GE(u, -1e-3);
        EXPECT_GE(v, -1e-3);
    }
    // Each new place on a ray from the centre, the rays a step apart.
    std::vector<Element> rays;
    for (const Element &line : withClass(doc, "construction", "line")) {
        // The axes and the rays share one class; only the rays are dashed, and that tells them
        // apart.
        if (!line.attribute("stroke-dasharray").empty()) {
            rays.push_back(line);
        }
    }
    ASSERT_EQ(rays.size(), 4u);
    for (std::size_t k = 0; k < rays.size(); ++k) {
        const std::vector<Pixel> ray = pathPixels(rays[k].attribute("d"));
        ASSERT_EQ(ray.size(), 2u);
        EXPECT_LT(distance(ray[0], centre), 0.02);
        // In the ellipse's own frame the polar angle grows by the step, from U.
        const double polar = std::atan2((ray[1].x - centre.x) / (3 * ppm) * 3, (centre.y - ray[1].y) / (2 * ppm) * 2);
        EXPECT_NEAR(polar * 180 / std::numbers::pi, 18.0 * static_cast<double>(k + 1), 0.05) << k;
    }
    EXPECT_TRUE(contains(texts(doc, "construction-labels"), "18\xC2\xB0"));
    EXPECT_TRUE(contains(texts(doc, "construction-labels"), "U"));
    EXPECT_TRUE(contains(texts(doc, "construction-labels"), "V"));
    EXPECT_NE(keyText(doc).find("steps of 18\xC2\xB0"), std::string::npos);
    EXPECT_NE(keyText(doc).find("U (to the 1st, 2 m) and V (to the 3rd, 3 m)"), std::string::npos) << keyText(doc);
}

// The message's 4 and 9 are the squares of the axis lengths 2 and 3, and the caption has to
// explain that. The picture gives no caption of its own, so the text tested here is made from the
// run's messages and its count of moved points.
TEST(Construction, SetVecByEllipseAngleCaptionSaysWhatUAndVStandFor) {
    Picture picture = commandPicture("SetVecByEllipseAngle", {{0, 2, 0}, {0, 0, 0}, {3, 0, 0}, {0.5, 0.4, 0}}, 4);
    picture.run->settings = {{"rot", 18.0, std::nullopt}};
    picture.run->messages = {"info: U:4, V:9, Angle 18"};
    picture.run->pointsMoved = "1 point moved";
    picture.moves = {{3, {1, 1, 0}}};
    const Document doc = render(picture, View::XY);
    std::string caption;
    for (const Element &line : doc.elements) {
        // A wrapped caption is several elements of the same class, so all of them are joined with
        // spaces. byClass would return only the first line.
        if (line.attribute("class") == "caption") {
            caption += (caption.empty() ? "" : " ") + line.text;
        }
    }
    // The message gives the squares of the axes, 2 m and 3 m; too long for one line, it wraps.
    EXPECT_NE(caption.find("info: U:4, V:9, Angle 18 (U and V there: the squares of the axes' lengths, 2 m and 3 m"),
              std::string::npos)
        << caption;
    EXPECT_NE(caption.find("; 1 point moved"), std::string::npos) << caption;
}

// The arms lie at 0 and 120 degrees, and three points are to be spread between them. Three rays
// make four equal steps, so each is 120 / 4 = 30 degrees and there are four arcs.
TEST(Construction, SetDivAngleDrawsTheArmsTheDivisionRaysAndTheStep) {
    Picture picture = commandPicture(
        "SetDivAngle", {{2, 0, 0}, {0, 0, 0}, {-1, 1.7320508075688772, 0}, {1, 0.2, 0}, {0.3, 1.4, 0}, {-1.2, 0.4, 0}},
        6);
    picture.run->messages = {"info: Rot -30, Axis 0/0/-1"};
    picture.run->pointsMoved = "3 points moved";  // the run counts them
    std::vector<SelectedPoint> points = gathered(picture);
    AngleDivision division{};
    ASSERT_EQ(divideAngle(division, points.data(), 6), DivisionResult::Placed);
    // divideAngle writes the new positions into the records themselves, so they are read back from
    // there. The first three records are the arms and the vertex, which get no move.
    for (int k = 3; k < 6; ++k) {
        picture.moves.push_back({k, positionOf3(positionOf(points[static_cast<std::size_t>(k)]))});
    }
    const Document doc = render(picture, View::XY);
    const Pixel vertex = pixelOfPoint(doc, 1);
    std::vector<double> angles;  // of every line from the vertex, in degrees from the arm to 1
    for (const Element &line : withClass(doc, "construction", "line")) {
        const std::vector<Pixel> ray = pathPixels(line.attribute("d"));
        ASSERT_EQ(ray.size(), 2u);
        EXPECT_LT(distance(ray[0], vertex), 0.02);
        // The pixel y is subtracted the other way round, so that angles grow anticlockwise as they
        // do in the model.
        angles.push_back(std::atan2(vertex.y - ray[1].y, ray[1].x - vertex.x) * 180 / std::numbers::pi);
    }
    // The order in which arms and rays are drawn is not part of the test, so the angles are sorted
    // before they are compared.
    std::sort(angles.begin(), angles.end());
    const std::vector<double> expected = {0, 30, 60, 90, 120};  // the arms and the three rays
    ASSERT_EQ(angles.size(), expected.size());
    for (std::size_t k = 0; k < angles.size(); ++k) {
        EXPECT_NEAR(angles[k], expected[k], 0.05) << k;
    }
    EXPECT_EQ(doc.find("arcs", "path").size(), 4u);
    // Signed about the axis, as the message says it.
    EXPECT_TRUE(contains(texts(doc, "construction-labels"), "-30\xC2\xB0"));
    EXPECT_NE(keyText(doc).find("steps of -30\xC2\xB0 about the axis 0/0/-1"), std::string::npos) << keyText(doc);
    const std::optional<Element> caption = doc.byClass("caption");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text, "info: Rot -30, Axis 0/0/-1; 3 points moved");
}

// The first four points shape the curve, and the span drawn runs only from the second to the
// third. The last two points are laid on it, so the walk's step i belongs to point 4 + i.
TEST(Construction, MovPntCrvInterpPosDrawsTheSpanWithItsTangents) {
    Picture picture = commandPicture("MovPntCrvInterpPos",
                                     {{0, 0, 0}, {1, 1, 0}, {3, 1, 0}, {4, 0, 0}, {1.5, 0, 0}, {2, -0.3, 0}}, 6);
    HermiteSpan span{};
    const auto at = [&](std::size_t i) { return Vector3d{picture.points[i][0], picture.points[i][1], 0}; };
    hermiteSpan(span, at(0), at(1), at(2), at(3));
    walkSpan(span, 2, [&](int i, const Vector3d &position) {
        picture.moves.push_back({4 + i, positionOf3(position)});
    });
    const Document doc = render(picture, View::XY);
    std::vector<Element> curves;
    std::vector<Element> tangents;
    // The span and its tangents share the class "curve". Only the tangents end in an arrow marker,
    // and they are sorted out by that.
    for (const Element &e : withClass(doc, "construction", "curve")) {
        (e.attribute("marker-end").empty() ? curves : tangents).push_back(e);
    }
    ASSERT_EQ(curves.size(), 1u);
    const std::vector<Pixel> curve = pathPixels(curves[0].attribute("d"));
    ASSERT_GT(curve.size(), 10u);
    EXPECT_LT(distance(curve.front(), pixelOfPoint(doc, 1)), 0.02);
    EXPECT_LT(distance(curve.back(), pixelOfPoint(doc, 2)), 0.02);
    // Every new place lies on the drawn span.
    for (const Element &target : doc.find("moves", "circle")) {
        // Measures to the curve's drawn points and not to the segments between them. A place that
        // lies exactly on the span can fall between two of them, which is why 3 pixels are
        // allowed.
        double nearest = kInf;
        for (const Pixel &p : curve) {
            nearest = std::min(nearest, distance(p, centreOf(target)));
        }
        EXPECT_LT(nearest, 3.0);
    }
    // Each tangent from the chords beside its end, each weighted by the other one's
    // length, drawn at a third.
    ASSERT_EQ(tangents.size(), 2u);
    const double ppm = pixelsPerMetre(doc);
    // These are in metres with y upwards. The checks divide by 3, multiply by pixels per metre,
    // and reverse the y difference.
    const Vector3d expected[] = {span.startTangent, span.endTangent};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(tangents[k].attribute("marker-end"), "url(#tangent)");
        const std::vector<Pixel> tangent = pathPixels(tangents[k].attribute("d"));
        ASSERT_EQ(tangent.size(), 2u);
        EXPECT_LT(distance(tangent[0], pixelOfPoint(doc, k + 1)), 0.02);
        EXPECT_NEAR(tangent[1].x - tangent[0].x, expected[k].x / 3 * ppm, 0.05);
        EXPECT_NEAR(tangent[0].y - tangent[1].y, expected[k].y / 3 * ppm, 0.05);
    }
}

// The clipboard text as the module reports a value.
std::string reported(double value) {
    std::array<char, 32> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 16);
    EXPECT_EQ(error, std::errc{});
    return std::string(text.data(), end);
}

// The five points are measured twice, as an open curve and as a closed face. The drawn path,
// converted back to metres through the scale bar, has to have the length that was reported.
TEST(Construction, GetLengthDrawsWhatItMeasuredAtTheLengthItReported) {
    const std::vector<Position> wave = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, -1, 0}, {4, 0, 0}};
    std::vector<SelectedPoint> records;
    records.reserve(wave.size());
    for (const Position &p : wave) {
        records.push_back({p[0], p[1], p[2], nullptr});
    }
    // curveLength needs working space from its caller. It is sized from the number of control
    // points for five points with both flags off, so it has to change together with the arguments
    // of the call below.
    std::vector<SelectedPoint> work(2 * static_cast<std::size_t>(curveControlPointCount(5, false, false)));
    double curve = 0.0;
    ASSERT_EQ(curveLength(curve, records.data(), 5, false, false, 20, work.data()), CurveResult::Measured);
    // Each of the four sides is the root of 2 long, about 5.657 together. The closing side from
    // (4, 0) back to the origin adds 4, for about 9.657.
    const double perimeter = 2 * std::sqrt(2.0) + 2 * std::sqrt(2.0) + 4;  // the face through the same points
    const double controlPolygon = 4 * std::sqrt(2.0);
    const struct {
        const char *name;
        std::uint32_t type;
        double length;
        bool closed;
    } rows[] = {
        {"curve, 20 samples a span", QB_POLYGON_CURVE, curve, false},
        {"face perimeter", QB_POLYGON_FACE, perimeter, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Picture picture = commandPicture("GetLength", wave, 0);
        picture.polygons = {{row.type, {0, 1, 2, 3, 4}}};
        picture.selectedPolygons = {0};
        picture.run->selectionMode = QB_MODE_POLYGONS;
        picture.run->argument = "20";
        picture.run->kept = false;
        picture.run->clipboard = reported(row.length);
        const Document doc = render(picture, View::XY);
        const std::vector<Element> measured = withClass(doc, "construction", "measured");
        ASSERT_EQ(measured.size(), 1u);
        const std::string d = measured[0].attribute("d");
        std::vector<Pixel> path = pathPixels(d);
        // Z closes the path without listing another point, so the first one is appended to count
        // the closing side.
        if (row.closed) {
            EXPECT_EQ(d.back(), 'Z');
            path.push_back(path.front());
        }
        // As drawn, not the control polygon: the two differ by more than 2 %.
        const double drawn = pixelPathLength(path) / pixelsPerMetre(doc);
        EXPECT_NEAR(drawn, row.length, row.length * 2e-4);
        if (!row.closed) {
            // The polygon through the points is about 5.657 long. Drawing that in place of the
            // smooth curve would be a plausible mistake, and this check tells the two apart.
            EXPECT_GT(std::fabs(drawn - controlPolygon), 0.1);
        }
        const std::optional<Element> caption = doc.byClass("caption");
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->text, "clipboard: " + reported(row.length) + " m");
    }
}

// For two points 1.5 apart the loop is 1.5 + 1.5 = 3 m; the triangle gives 3 + 4 + 5 = 12 m. Both
// the label and the key have to state that sum, and the title distinguishes a skelegon from a face
// of the same shape.
TEST(Construction, GetLengthStatesTheLoopAsTheCommandWalksIt) {
    // The loop closes from the last point back to the first: a skelegon of two points is
    // measured there and back, twice its span.
    const struct {
        const char *name;
        std::uint32_t type;
        std::vector<Position> points;
        const char *length;  // as the key and the label state it
        const char *title;
    } rows[] = {
        {"skelegon of two points", QB_POLYGON_BONE, {{0, 0, 0}, {1.5, 0, 0}}, "3 m", "GetLength: a skelegon"},
        {"skelegon of three points",
         QB_POLYGON_BONE,
         {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}},
         "12 m",
         "GetLength: a skelegon"},
        {"triangle face", QB_POLYGON_FACE, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, "12 m", "GetLength: a face's perimeter"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Picture picture = commandPicture("GetLength", row.points, 0);
        std::vector<int> all(row.points.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = static_cast<int>(i);
        }
        picture.polygons = {{row.type, all}};
        picture.selectedPolygons = {0};
        picture.run->selectionMode = QB_MODE_POLYGONS;
        picture.run->kept = false;
        // No number can be read from this text, so a length in the label or the key can only come
        // from the drawing code's own computation.
        picture.run->clipboard = "measured";  // the construction states its own computation
        const Document doc = render(picture, View::XY);
        EXPECT_TRUE(contains(texts(doc, "construction-labels"), row.length));
        EXPECT_NE(keyText(doc).find(std::string(", ") + row.length), std::string::npos) << keyText(doc);
        ASSERT_TRUE(doc.byClass("title"));
        EXPECT_EQ(doc.byClass("title")->text, row.title);
    }
}

// The title takes its addition from whatever tells the command's runs apart: a chosen text, an
// angle step or the kind of selection. A command with one mode, or one whose run has no settings,
// keeps its bare name. In the rotCB row the mode is named and the angle of 30 is left out.
TEST(RenderSvg, TitleNamesTheModeTheRunChose) {
    const std::vector<Position> corner = {{0, 0, 0}, {2, 0, 0}, {2.6, 1.8, 0}, {0, 2, 0}};
    const struct {
        const char *name;
        const char *command;
        std::vector<PictureSetting> settings;
        int mode;
        const char *title;
    } rows[] = {
        {"a panel's choice",
         "SetRightAngle",
         {{"", std::nullopt, "keepCB"}, {"rot", 0.0, std::nullopt}},
         QB_MODE_POINTS,
         "SetRightAngle: \"keepCB\""},
        {"rotCB with its angle",
         "SetRightAngle",
         {{"", std::nullopt, "rotCB"}, {"rot", 30.0, std::nullopt}},
         QB_MODE_POINTS,
         "SetRightAngle: \"rotCB\""},
        {"a pairing",
         "SetQuorbel",
         {{"Length", 1.0, std::nullopt}, {"sel", std::nullopt, "circle"}},
         QB_MODE_POINTS,
         "SetQuorbel: \"circle\""},
        {"an angle step",
         "SetVecByEllipseAngle",
         {{"rot", 22.5, std::nullopt}},
         QB_MODE_POINTS,
         "SetVecByEllipseAngle: steps of 22.5\xC2\xB0"},
        {"edges", "GetAngle", {}, QB_MODE_EDGES, "GetAngle: two edges"},
        {"points", "GetLength", {}, QB_MODE_POINTS, "GetLength: the path through points"},
        {"one mode only", "SetDivAngle", {}, QB_MODE_POINTS, "SetDivAngle"},
        {"no panel accepted", "SetRightAngle", {}, QB_MODE_POINTS, "SetRightAngle"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Picture picture = commandPicture(row.command, corner, 3);
        picture.run->settings = row.settings;
        picture.run->selectionMode = row.mode;
        const Document doc = render(picture, View::XY);
        ASSERT_TRUE(doc.byClass("title"));
        EXPECT_EQ(doc.byClass("title")->text, row.title);
    }
}

// Rings at one spot must grow by more than 1.5 pixels in radius each time, or they would cover
// each other and look like a single mark. The third move goes to an empty place and shows the
// normal size, equal to that of a selected dot.
TEST(RenderSvg, APlaceWhereAnotherMarkIsGetsALargerRing) {
    // Point 2 moves onto selected point 0, and point 3 onto the same place too: three
    // marks at one pixel, each of a size of its own.
    Picture picture = square();
    picture.selection = {0, 2, 3};
    picture.moves = {{2, {0, 0, 0}}, {3, {0, 0, 0}}, {1, {2, 2, 0}}};
    const Document doc = render(picture, View::XY);
    const std::vector<Element> dots = doc.find("selection", "circle");
    const std::vector<Element> rings = doc.find("moves", "circle");
    ASSERT_EQ(rings.size(), 3u);
    ASSERT_FALSE(dots.empty());
    const double dot = dots[0].number("r");
    EXPECT_LT(distance(centreOf(rings[0]), centreOf(dots[0])), 0.01);
    EXPECT_GT(rings[0].number("r"), dot + 1.5);
    EXPECT_GT(rings[1].number("r"), rings[0].number("r") + 1.5);
    // A place alone keeps the usual ring.
    EXPECT_EQ(rings[2].number("r"), dot);
}

TEST(Construction, GetAngleDrawsTheArcAtTheVertexWithTheDegrees) {
    const std::vector<Position> corner = {{0, 0, 0}, {2, 0, 0}, {2.6, 1.8, 0}, {0, 2, 0}};
    // From the vertex (2, 0) the arms run along (-2, 0) and (0.6, 1.8). The cosine is -1.2 / (2 *
    // 1.897), about -0.316, which is the 108.435 degrees expected in the label.
    const double degrees = angleAtVertex({0, 0, 0}, {2, 0, 0}, {2.6, 1.8, 0});
    const struct {
        const char *name;
        int mode;
        std::vector<int> selection;
        // Point 1 comes first in one edge and second in the other, so the vertex has to be found
        // as the shared point and not by its position in the pair.
        std::vector<std::pair<int, int>> edges;
    } rows[] = {
        {"three points", QB_MODE_POINTS, {0, 1, 2}, {}},
        {"two edges, the shared point second in one", QB_MODE_EDGES, {}, {{1, 0}, {2, 1}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Picture picture = commandPicture("GetAngle", corner, 0);
        picture.polygons = {{QB_POLYGON_FACE, {0, 1, 2, 3}}};
        picture.selection = row.selection;
        picture.edges = row.edges;
        picture.run->selectionMode = row.mode;
        picture.run->kept = false;
        picture.run->clipboard = reported(degrees);
        const Document doc = render(picture, View::XY);
        const Pixel vertex = pixelOfPoint(doc, 1);
        const std::vector<Element> arcs = doc.find("arcs", "path");
        ASSERT_EQ(arcs.size(), 1u);
        const std::vector<Pixel> arc = pathPixels(arcs[0].attribute("d"));
        ASSERT_GT(arc.size(), 2u);
        const double radius = distance(arc.front(), vertex);
        for (const Pixel &p : arc) {
            EXPECT_NEAR(distance(p, vertex), radius, 0.05);
        }
        // From the arm toward 1 round to the arm toward 3.
        const Pixel a = pixelOfPoint(doc, 0);
        const Pixel c = pixelOfPoint(doc, 2);
        // All bearings are taken in pixels with y downwards, so the flipped axis affects both
        // sides of each comparison alike.
        const auto bearing = [&](Pixel p) { return std::atan2(p.y - vertex.y, p.x - vertex.x); };
        EXPECT_NEAR(bearing(arc.front()), bearing(a), 1e-3);
        EXPECT_NEAR(bearing(arc.back()), bearing(c), 1e-3);
        // In the measured colour of the key, over edges not drawn again beneath it.
        EXPECT_EQ(arcs[0].attribute("stroke"), "#8250df");
        EXPECT_TRUE(doc.find("edges", "line").empty());
        EXPECT_EQ(keyText(doc).find("selected edge"), std::string::npos) << keyText(doc);
        EXPECT_TRUE(contains(texts(doc, "construction-labels"), "108.435\xC2\xB0"));
        const std::optional<Element> caption = doc.byClass("caption");
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->text, "clipboard: " + reported(degrees) + "\xC2\xB0");
    }
}

// Points are selected as 5, 4, 3, 2, 1, 0, so index 5 has place 1 and index 0 has place 6. Every
// selected point keeps its index label, but the place is given only for the first entries whose
// order matters to the command, and the key has to describe the same limit.
TEST(RenderSvg, GivesTheSelectionPlaceWhereTheCommandReadsIt) {
    // Six points spread apart, selected in reverse, so that index and place differ.
    const std::vector<Position> points = {{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2, 0}, {1.5, 3, 0}, {1.5, -1, 0}};
    const struct {
        const char *name;
        CommandId command;
        int mode;
        std::vector<PictureSetting> settings;
        int placed;  // how many labels, from the first selected, give a place
        const char *key;
    } rows[] = {
        {"no command: any order may count", CommandId::SetQuorbel, -1, {}, 6, "(place in the selection)"},
        {"pairs",
         CommandId::SetQuorbel,
         QB_MODE_POINTS,
         {{"sel", std::nullopt, "1 : 2"}},
         6,
         "(place in the selection)"},
        {"circle: every later point alike",
         CommandId::SetQuorbel,
         QB_MODE_POINTS,
         {{"sel", std::nullopt, "circle"}},
         1,
         "(place in the selection: the first only)"},
        {"crosNB: the first corner",
         CommandId::SetRightAngle,
         QB_MODE_POINTS,
         {{"", std::nullopt, "crosNB"}},
         3,
         "(place in the selection: the first 3 only)"},
        {"nearCB: every triple", CommandId::SetRightAngle, QB_MODE_POINTS, {{"", std::nullopt, "nearCB"}}, 6, "(place"},
        {"GetAngle reads three", CommandId::GetAngle, QB_MODE_POINTS, {}, 3, "the first 3 only"},
        {"GetLength's path", CommandId::GetLength, QB_MODE_POINTS, {}, 6, "(place in the selection)"},
        {"GetLength on polygons reads no point", CommandId::GetLength, QB_MODE_POLYGONS, {}, 0, "#mesh index"},
        {"the span and its points", CommandId::MovPntCrvInterpPos, QB_MODE_POINTS, {}, 6, "(place"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Picture picture;
        picture.points = points;
        picture.selection = {5, 4, 3, 2, 1, 0};
        // A negative mode marks the row without a command; its picture gets no run at all, and the
        // command in that row is ignored.
        if (row.mode >= 0) {
            picture.run = PictureRun{row.command, row.mode, "", row.settings, {}, std::nullopt, false};
        }
        const Document doc = render(picture, View::XY);
        const std::vector<Element> labels = doc.find("labels", "text");
        ASSERT_EQ(labels.size(), 6u);
        for (const Element &label : labels) {
            const SelectedLabel read = readLabel(label.text);
            const int place = 6 - read.index;  // reversed
            EXPECT_EQ(read.place.has_value(), place <= row.placed) << label.text;
            if (read.place) {
                EXPECT_EQ(*read.place, place) << label.text;
            }
        }
        EXPECT_NE(keyText(doc).find(row.key), std::string::npos) << keyText(doc);
    }
}

// SVG paints elements in document order, so a label stays readable only if it comes after the last
// line of the drawing. The halo is a white stroke, and the paint order puts it beneath the
// letters; otherwise it would eat into them.
TEST(RenderSvg, LabelsHaveAHaloAndGoAboveEveryLine) {
    Picture picture = commandPicture("GetAngle", {{0, 0, 0}, {2, 0, 0}, {2.6, 1.8, 0}}, 3);
    picture.polygons = {{QB_POLYGON_FACE, {0, 1, 2}}};
    picture.run->kept = false;
    picture.run->clipboard = "108.434948822922";
    const Document doc = render(picture, View::XY);
    std::size_t lastLine = 0;
    std::size_t firstLabel = doc.elements.size();
    for (std::size_t i = 0; i < doc.elements.size(); ++i) {
        const Element &e = doc.elements[i];
        if (e.name == "path" || e.name == "line" || e.name == "circle") {
            // Marks in the key, the scale, the axes and outside any group do not count, because
            // the rule concerns only the lines of the drawing itself.
            lastLine = e.group == "key" || e.group == "scale" || e.group == "axes" || e.group.empty() ? lastLine : i;
        }
        if (e.name == "g" && (e.attribute("class") == "labels" || e.attribute("class") == "construction-labels")) {
            firstLabel = std::min(firstLabel, i);
            EXPECT_EQ(e.attribute("paint-order"), "stroke");
            EXPECT_EQ(e.attribute("stroke"), "#ffffff");
        }
    }
    EXPECT_EQ(doc.find("labels", "text").size(), 3u);
    EXPECT_EQ(doc.find("construction-labels", "text").size(), 1u);
    EXPECT_LT(lastLine, firstLabel);
}

// Three points are one too few for this command. With a run that was not kept and has no
// clipboard, the picture shows the points and the message but no rays or arcs, which would suggest
// a result that does not exist.
TEST(Construction, NothingIsConstructedWhenTheCommandRefused) {
    Picture picture = commandPicture("SetDivAngle", {{2, 0, 0}, {0, 0, 0}, {-1, 1.7, 0}}, 3);
    picture.run->kept = false;
    picture.run->messages = {"info: need 4 or more"};
    const Document doc = render(picture, View::XY);
    EXPECT_TRUE(doc.find("construction", "path").empty());
    EXPECT_TRUE(doc.find("arcs", "path").empty());
    const std::optional<Element> caption = doc.byClass("caption");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text, "info: need 4 or more");
}

// The tilted plane spreads 1 in x, 0.5 in y and 0.9 in z, so the least-spread rule alone would
// drop y. Its normal is proportional to (-0.45, 0, 0.5), which is largest in z, so the x-y view
// shows the plane with the least distortion.
TEST(BestView, FacesThePlaneOfTheSelectionOrOfTheConstruction) {
    // Tilted about y: spread least along y, yet the plane faces z most.
    Picture tilted;
    tilted.points = {{0, 0, 0}, {1, 0, 0.9}, {0, 0.5, 0}, {1, 0.5, 0.9}};
    tilted.selection = {0, 1, 2, 3};
    EXPECT_EQ(bestView(tilted), View::XY);
    // No points selected: the edges GetAngle measures lie in the plane x = 1.
    Picture edges = commandPicture("GetAngle", {{1, 0, 0}, {1, 2, 0}, {1, 2, 3}, {9, 9, 9}}, 0);
    edges.edges = {{0, 1}, {1, 2}};
    edges.run->selectionMode = QB_MODE_EDGES;
    edges.run->clipboard = "90";
    edges.run->kept = false;
    EXPECT_EQ(bestView(edges), View::YZ);
    EXPECT_EQ(render(edges, View::Auto).byClass("legend")->text, "view: y-z");
}

// --- Large meshes ---------------------------------------------------------------------

// An n by n grid of unit quads in the x-y plane.
Picture grid(int n) {
    Picture picture;
    picture.title = "grid";
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            picture.points.push_back({static_cast<double>(i), static_cast<double>(j), 0});
        }
    }
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i;
            picture.polygons.push_back({QB_POLYGON_FACE, {a, a + 1, a + n + 1, a + n}});
        }
    }
    return picture;
}

// Reads the rectangle as the element after the clipPath, which holds because children follow their
// parent in the list. Without a clip path it records a failure and returns an empty box, so later
// checks of points inside it fail as well.
Rect clipOf(const Document &doc) {
    for (std::size_t k = 0; k + 1 < doc.elements.size(); ++k) {
        if (doc.elements[k].name == "clipPath") {
            const Element &r = doc.elements[k + 1];
            return {r.number("x"), r.number("y"), r.number("x") + r.number("width"),
                    r.number("y") + r.number("height")};
        }
    }
    ADD_FAILURE() << "no clip path";
    return {0, 0, 0, 0};
}

TEST(LargeMesh, ZoomsToTheSelectionAndWhatItTouches) {
    Picture picture = grid(200);
    // 201 * 50 = 50 * 200 + 50, so this is the point (50, 50) of the grid, and the next index is
    // (51, 50). Both have four quads around them, which is why four polygons are redrawn after the
    // move.
    picture.selection = {201 * 50, 201 * 50 + 1};  // two neighbours deep inside
    picture.moves = {{201 * 50 + 1, {50.5, 50.5, 0}}};
    const std::string svg = renderSvg(picture, View::XY);
    EXPECT_LT(svg.size(), 100000u);
    const Document doc = parseXml(svg);
    ASSERT_EQ(doc.error, "");
    ASSERT_TRUE(doc.byClass("frame"));
    const Rect clip = clipOf(doc);
    // The two points and their quads fill the view; the rest of the grid is clipped.
    const std::vector<Element> dots = doc.find("points", "circle");
    EXPECT_GE(dots.size(), 6u);
    EXPECT_LT(dots.size(), 100u);
    for (const Element &dot : dots) {
        EXPECT_TRUE(clip.left <= dot.number("cx") && dot.number("cx") <= clip.right);
        EXPECT_TRUE(clip.top <= dot.number("cy") && dot.number("cy") <= clip.bottom);
    }
    const std::vector<Element> selected = doc.find("selection", "circle");
    ASSERT_EQ(selected.size(), 2u);
    // At the scale of the whole grid, neighbours would be about 3 pixels apart; over 100 pixels
    // shows that the view really zoomed in.
    EXPECT_GT(distance(centreOf(selected[0]), centreOf(selected[1])), 100);
    EXPECT_LT(doc.find("polygons", "path").size(), 100u);
    EXPECT_EQ(doc.find("after", "path").size(), 4u);  // every quad around the moved point
}

// The selected points are 1e300 apart in an extent of 3.4e308. Drawn whole they would fall on one
// pixel, so the test needs the frame and both points inside the clip.
TEST(LargeMesh, ZoomsToASelectionAtTheFarEndOfTheLargestExtent) {
    const Document doc = render(farSelection(), View::XY);
    ASSERT_TRUE(doc.byClass("frame"));
    const Rect clip = clipOf(doc);
    const std::vector<Element> selected = doc.find("selection", "circle");
    ASSERT_EQ(selected.size(), 2u);
    for (const Element &dot : selected) {
        EXPECT_TRUE(clip.left <= dot.number("cx") && dot.number("cx") <= clip.right);
        EXPECT_TRUE(clip.top <= dot.number("cy") && dot.number("cy") <= clip.bottom);
    }
}

// With nothing selected there is nothing to zoom to, so the picture must stay small by merging
// points and polygons that fall too close together. The key has to say so, since a reader would
// otherwise take the drawn dots for the whole mesh.
TEST(LargeMesh, MergesDetailFinerThanTheDrawing) {
    Picture picture = grid(300);  // 90,000 points, drawn whole
    const std::string svg = renderSvg(picture, View::XY);
    EXPECT_LT(svg.size(), 1000000u);
    const Document doc = parseXml(svg);
    ASSERT_EQ(doc.error, "");
    EXPECT_FALSE(doc.byClass("frame"));  // nothing selected: nothing to zoom to
    EXPECT_TRUE(doc.byClass("merged"));
    EXPECT_LE(doc.find("points", "circle").size(), 3000u);
    EXPECT_LE(doc.find("polygons", "path").size(), 4000u);
    EXPECT_NE(keyText(doc).find("merged"), std::string::npos);
}

// Every point of a 300 x 300 grid selected, for each command: what the construction
// draws is bounded by the drawing, and the key says how much was merged.
TEST(LargeMesh, EverythingSelectedStaysSmallForEveryCommand) {
    const Picture base = grid(300);
    const struct {
        CommandId command;
        int mode;
        std::vector<PictureSetting> settings;
        // The totals follow from the grid: 90,000 points make 45,000 pairs or 30,000 corners, and
        // 300 rows of 299 edges make 89,700. An empty text skips the check of the key, and only
        // the size and the well-formedness are tested.
        const char *merged;  // in the key, when the construction's items were merged
    } rows[] = {
        {CommandId::SetQuorbel,
         QB_MODE_POINTS,
         {{"Length", 1.5, std::nullopt}, {"sel", std::nullopt, "1 : 2"}},
         "45,000 pairs; 1,200 drawn"},
        {CommandId::SetRightAngle,
         QB_MODE_POINTS,
         {{"", std::nullopt, "rotCB"}, {"rot", -30.0, std::nullopt}},
         "30,000 corners; "},
        {CommandId::SetRightAngle, QB_MODE_POINTS, {{"", std::nullopt, "keepCB"}, {"rot", 0.0, std::nullopt}}, ""},
        {CommandId::SetVecByEllipseAngle, QB_MODE_POINTS, {{"rot", 45.0, std::nullopt}}, ""},
        {CommandId::SetDivAngle, QB_MODE_POINTS, {}, ""},
        {CommandId::MovPntCrvInterpPos, QB_MODE_POINTS, {}, ""},
        {CommandId::GetLength, QB_MODE_POINTS, {}, ""},
        {CommandId::GetLength, QB_MODE_EDGES, {}, "89,700 edges"},
        {CommandId::GetAngle, QB_MODE_POINTS, {}, ""},
    };
    for (const auto &row : rows) {
        const CommandFacts &facts = factsOf(row.command);
        SCOPED_TRACE(std::string(facts.name) + " " + std::to_string(row.mode));
        Picture picture = base;
        picture.title = facts.name;
        for (int i = 0; i < static_cast<int>(picture.points.size()); ++i) {
            picture.selection.push_back(i);
        }
        picture.run =
            PictureRun{row.command,     row.mode, "",
                       row.settings,    {},       facts.measuring ? std::optional<std::string>("1") : std::nullopt,
                       !facts.measuring};
        if (row.mode == QB_MODE_EDGES) {
            picture.selection.clear();
            for (int j = 0; j < 300; ++j) {
                for (int i = 0; i + 1 < 300; ++i) {
                    picture.edges.emplace_back(j * 300 + i, j * 300 + i + 1);
                }
            }
        }
        const std::string svg = renderSvg(picture, View::XY);
        EXPECT_LT(svg.size(), 1000000u);
        const Document doc = parseXml(svg);
        ASSERT_EQ(doc.error, "");
        if (*row.merged != '\0') {
            EXPECT_NE(keyText(doc).find(row.merged), std::string::npos) << keyText(doc);
        }
    }
}

// The points span 9.95 m, so on the page they are about 3 pixels apart, while a label such as "#0
// (1st)" is 52.8 pixels wide. Labels that are drawn must not overlap and must stay within 30
// pixels of their own dot.
TEST(LargeMesh, LabelsThatWouldOverlapMoveApartOrAreLeftOut) {
    // Two hundred selected points 3 pixels apart: no room for every number.
    Picture picture;
    for (int i = 0; i < 200; ++i) {
        picture.points.push_back({0.05 * i, 0.2 * (i % 2), 0});
        picture.selection.push_back(i);
    }
    const Document doc = render(picture, View::XY);
    const std::vector<Element> labels = doc.find("labels", "text");
    ASSERT_FALSE(labels.empty());
    EXPECT_LT(labels.size(), 100u);
    const std::vector<Element> dots = doc.find("points", "circle");
    // All 200 dots have to be present, because each label's mesh index is used below as a position
    // in this list.
    ASSERT_EQ(dots.size(), 200u);
    for (const Element &label : labels) {
        const Pixel own = centreOf(dots[static_cast<std::size_t>(readLabel(label.text).index)]);
        EXPECT_LT(distanceToText(own, label), 30) << label.text;
    }
    const auto box = textBox;
    for (std::size_t a = 0; a < labels.size(); ++a) {
        for (std::size_t b = a + 1; b < labels.size(); ++b) {
            const Rect p = box(labels[a]);
            const Rect q = box(labels[b]);
            // The comparisons are strict, so boxes that only touch do not count as overlapping.
            EXPECT_FALSE(p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
                << labels[a].text << " and " << labels[b].text;
        }
    }
}

// A real sphere of 266 points, as a modeller wrote it: a selection of seven points near
// its pole is a small part of it, and the view zooms to that and what it constructs,
// however far the polygons round the pole reach.
TEST(RealMesh, FramesTheSelectionAndItsConstructionOnASphere) {
    const std::filesystem::path sphere =
        std::filesystem::path(QUORBEL_ASSIMP_MODELS) / "LWO" / "LWO2" / "sphere_with_gradient.lwo";
    // The model comes from a system package, so its absence skips the test and does not fail it.
    if (!std::filesystem::exists(sphere)) {
        GTEST_SKIP() << "no " << sphere << ": Debian's assimp-testmodels is not installed (tools/install-deps)";
    }
    const meshio::MeshFile mesh = meshio::MeshFile::read(sphere);
    ASSERT_EQ(mesh.points().size(), 266u);
    const struct {
        const char *command;
        std::vector<PictureSetting> settings;
        std::vector<std::string> constructionLabels;
    } rows[] = {
        {"SetVecByEllipseAngle", {{"rot", 45.0, std::nullopt}}, {"45\xC2\xB0", "U", "V"}},
        {"SetDivAngle", {}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        Picture picture = commandPicture(row.command, mesh.points(), 7);
        picture.polygons = mesh.polygons();
        picture.run->settings = row.settings;
        std::vector<SelectedPoint> points = gathered(picture);
        const auto move = [&](int point, const Vector3d &position) {
            picture.moves.push_back({point, positionOf3(position)});
        };
        // The row without settings is the one for SetDivAngle; the other is the ellipse. A further
        // command in this table would need its own way of computing the moves.
        if (row.settings.empty()) {
            AngleDivision division{};
            ASSERT_EQ(divideAngle(division, points.data(), 7), DivisionResult::Placed);
            for (int k = 3; k < 7; ++k) {
                move(k, positionOf(points[static_cast<std::size_t>(k)]));
            }
        } else {
            EllipseFrame frame{};
            ASSERT_TRUE(ellipseFrame(frame, positionOf(points[0]), positionOf(points[1]), positionOf(points[2])));
            // A quarter of pi is the 45 degrees in the row's settings. The two have to agree, or
            // the drawn construction would not match the moves.
            layOnEllipse(frame, 7, std::numbers::pi / 4, move);
        }
        const Document doc = render(picture, View::Auto);
        ASSERT_TRUE(doc.byClass("frame"));
        const Rect clip = clipOf(doc);
        // What the picture is about: the selection, the new places and the construction.
        std::vector<Pixel> about;
        for (const Element &e : doc.find("selection", "circle")) {
            about.push_back(centreOf(e));
        }
        ASSERT_EQ(about.size(), 7u);
        for (const Element &e : doc.find("moves", "circle")) {
            about.push_back(centreOf(e));
        }
        // Seven selected points and four new places: the first three points define the
        // construction and do not move. The later check for more than 11 then proves that the
        // construction added points of its own.
        ASSERT_EQ(about.size(), 11u);
        for (const Element &e : doc.find("construction", "path")) {
            const std::vector<Pixel> path = pathPixels(e.attribute("d"));
            about.insert(about.end(), path.begin(), path.end());
        }
        ASSERT_GT(about.size(), 11u);
        // Starts inside out, so the first point sets all four sides.
        Rect extent{kInf, kInf, -kInf, -kInf};
        for (const Pixel &p : about) {
            EXPECT_TRUE(clip.left <= p.x && p.x <= clip.right && clip.top <= p.y && p.y <= clip.bottom)
                << p.x << ", " << p.y;
            extent = {std::min(extent.left, p.x), std::min(extent.top, p.y), std::max(extent.right, p.x),
                      std::max(extent.bottom, p.y)};
        }
        // Filling half the frame or more one way or the other: the frame is not much larger.
        EXPECT_GT(std::max((extent.right - extent.left) / (clip.right - clip.left),
                           (extent.bottom - extent.top) / (clip.bottom - clip.top)),
                  0.5);
        // Every selected point and every value of the construction labelled, none over another.
        std::vector<Element> labels = doc.find("labels", "text");
        EXPECT_EQ(labels.size(), 7u);
        const std::vector<Element> values = doc.find("construction-labels", "text");
        for (const std::string &text : row.constructionLabels) {
            EXPECT_TRUE(contains(texts(doc, "construction-labels"), text)) << text;
        }
        // Point labels and construction values are put in one list, so that an overlap between the
        // two kinds is caught as well.
        labels.insert(labels.end(), values.begin(), values.end());
        for (std::size_t a = 0; a < labels.size(); ++a) {
            const Rect p = textBox(labels[a]);
            EXPECT_TRUE(clip.left <= p.left && p.right <= clip.right) << labels[a].text;
            for (std::size_t b = a + 1; b < labels.size(); ++b) {
                const Rect q = textBox(labels[b]);
                EXPECT_FALSE(p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
                    << labels[a].text << " and " << labels[b].text;
            }
        }
    }
}

TEST(RenderSvg, EveryPictureHasAKeyAndAScaleInMetres) {
    for (const auto &[name, picture] : awkwardPictures()) {
        SCOPED_TRACE(name);
        const Document doc = render(picture, View::XY);
        ASSERT_TRUE(doc.byClass("key"));
        ASSERT_TRUE(doc.byClass("scale"));
        const std::vector<std::string> scale = texts(doc, "scale");
        ASSERT_EQ(scale.size(), 1u);
    }
    const Document doc = render(square(), View::XY);
    // The square and the move's target span 1.5 m across 584 pixels, so a bar of 0.2 m is
    // the round length nearest 100 pixels.
    EXPECT_NEAR(pixelsPerMetre(doc), 584 / 1.5, 0.5);
    EXPECT_EQ(texts(doc, "scale"), std::vector<std::string>{"0.2 m"});
    EXPECT_NE(keyText(doc).find("selected: #mesh index (place in the selection)"), std::string::npos);
    EXPECT_NE(keyText(doc).find("new place"), std::string::npos);
}

}  // namespace
}  // namespace quorbel::cli
