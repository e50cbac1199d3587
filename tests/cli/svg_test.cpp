// Tests of the SVG pictures: read back through a small XML reader, not compared as text.
#include "cli/svg.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "interface/host_api.h"

namespace quorbel::cli {
namespace {

using meshio::Position;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;   // decoded character data directly inside
    std::string group;  // class of the nearest enclosing <g>

    std::string attribute(const std::string &key) const {
        const auto found = attributes.find(key);
        return found == attributes.end() ? std::string() : found->second;
    }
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

struct Document {
    std::vector<Element> elements;  // in document order; elements[0] is the root
    std::string error;              // empty when well-formed

    std::vector<Element> find(std::string_view group, std::string_view name) const {
        std::vector<Element> found;
        for (const Element &e : elements) {
            if (e.group == group && e.name == name) {
                found.push_back(e);
            }
        }
        return found;
    }
    std::optional<Element> byClass(std::string_view cssClass) const {
        for (const Element &e : elements) {
            if (e.attribute("class") == cssClass) {
                return e;
            }
        }
        return std::nullopt;
    }
};

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == ':' || c == '-' || c == '.';
}

// Replaces the five predefined and numeric entities; false on any other '&'.
bool decodeEntities(std::string_view raw, std::string &out) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t semicolon = raw.find(';', i);
        if (semicolon == std::string_view::npos) {
            return false;
        }
        const std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
        static const std::map<std::string_view, char> kNamed = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        if (const auto named = kNamed.find(entity); named != kNamed.end()) {
            out += named->second;
        } else if (entity.size() < 2 || entity[0] != '#') {
            return false;
        }
        i = semicolon;
    }
    return true;
}

// Enough of XML to prove a document well-formed (one root, properly nested tags, quoted
// and unique attributes, only known entities, no stray '<') and to read back what it draws.
Document parseXml(std::string_view text) {
    Document doc;
    std::vector<std::size_t> open;
    std::size_t pos = 0;
    const auto fail = [&](const std::string &why) {
        doc.error = why + " at byte " + std::to_string(pos);
        return doc;
    };
    if (text.substr(0, 5) == "<?xml") {
        pos = text.find("?>");
        if (pos == std::string_view::npos) {
            return fail("unterminated declaration");
        }
        pos += 2;
    }
    while (pos < text.size()) {
        if (text[pos] != '<') {
            const std::size_t next = std::min(text.find('<', pos), text.size());
            const std::string_view raw = text.substr(pos, next - pos);
            std::string decoded;
            if (!decodeEntities(raw, decoded)) {
                return fail("bad entity");
            }
            if (open.empty() && raw.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                return fail("text outside the root");
            }
            if (!open.empty()) {
                doc.elements[open.back()].text += decoded;
            }
            pos = next;
        } else if (text.substr(pos, 4) == "<!--") {
            pos = text.find("-->", pos);
            if (pos == std::string_view::npos) {
                return fail("unterminated comment");
            }
            pos += 3;
        } else if (text.substr(pos, 2) == "</") {
            const std::size_t close = text.find('>', pos);
            if (close == std::string_view::npos) {
                return fail("unterminated end tag");
            }
            const std::string_view name = text.substr(pos + 2, close - pos - 2);
            if (open.empty() || doc.elements[open.back()].name != name) {
                return fail("unmatched </" + std::string(name) + ">");
            }
            open.pop_back();
            pos = close + 1;
        } else {
            if (open.empty() && !doc.elements.empty()) {
                return fail("second root");
            }
            Element element;
            ++pos;
            while (pos < text.size() && isNameCharacter(text[pos])) {
                element.name += text[pos++];
            }
            if (element.name.empty()) {
                return fail("stray '<'");
            }
            for (std::size_t k = open.size(); k-- > 0;) {
                if (doc.elements[open[k]].name == "g") {
                    element.group = doc.elements[open[k]].attribute("class");
                    break;
                }
            }
            bool selfClosing = false;
            while (true) {
                const std::size_t before = pos;
                while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])) != 0) {
                    ++pos;
                }
                if (text.substr(pos, 2) == "/>") {
                    selfClosing = true;
                    pos += 2;
                    break;
                }
                if (text.substr(pos, 1) == ">") {
                    ++pos;
                    break;
                }
                if (pos == before) {
                    return fail("attribute without space before it");
                }
                std::string key;
                while (pos < text.size() && isNameCharacter(text[pos])) {
                    key += text[pos++];
                }
                if (key.empty() || text.substr(pos, 2) != "=\"") {
                    return fail("malformed attribute");
                }
                const std::size_t end = text.find('"', pos + 2);
                if (end == std::string_view::npos) {
                    return fail("unterminated attribute");
                }
                const std::string_view raw = text.substr(pos + 2, end - pos - 2);
                std::string value;
                if (raw.find('<') != std::string_view::npos || !decodeEntities(raw, value)) {
                    return fail("bad attribute value");
                }
                if (!element.attributes.emplace(key, value).second) {
                    return fail("repeated attribute " + key);
                }
                pos = end + 1;
            }
            doc.elements.push_back(element);
            if (!selfClosing) {
                open.push_back(doc.elements.size() - 1);
            }
        }
    }
    if (doc.elements.empty() || !open.empty()) {
        return fail("no root, or an element left open");
    }
    return doc;
}

// xmllint checks what the reader above does not, such as the encoding.
std::optional<bool> xmllintAccepts(const std::string &svg) {
#ifdef _WIN32
    (void)svg;
    return std::nullopt;
#else
    if (!std::filesystem::exists("/usr/bin/xmllint")) {
        return std::nullopt;
    }
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "quorbel_svg_test.svg";
    std::ofstream(path, std::ios::binary) << svg;
    const int status = std::system(("/usr/bin/xmllint --noout '" + path.string() + "' 2>/dev/null").c_str());
    std::filesystem::remove(path);
    return status == 0;
#endif
}

Document render(const Picture &picture, View view) {
    Document doc = parseXml(renderSvg(picture, view));
    EXPECT_EQ(doc.error, "");
    return doc;
}

bool mentionsNonFinite(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}

struct Pixel {
    double x;
    double y;
};

Pixel centreOf(const Element &circle) { return {circle.number("cx"), circle.number("cy")}; }

double distance(Pixel a, Pixel b) { return std::hypot(a.x - b.x, a.y - b.y); }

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

TEST(ParseView, AcceptsTheFourNamesOnly) {
    const struct {
        std::string_view text;
        std::optional<View> expected;
    } rows[] = {
        {"xy", View::XY},   {"xz", View::XZ},      {"yz", View::YZ},      {"auto", View::Auto}, {"XY", std::nullopt},
        {"", std::nullopt}, {"x-y", std::nullopt}, {"xy ", std::nullopt}, {"zy", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseView(row.text), row.expected);
    }
}

TEST(BestView, LooksAlongTheAxisOfLeastSpread) {
    const struct {
        const char *name;
        std::vector<Position> points;
        std::vector<int> selection;
        View expected;
    } rows[] = {
        {"spread in x and y", {{0, 0, 1}, {3, 0, 1}, {0, 2, 1}}, {0, 1, 2}, View::XY},
        {"spread in x and z", {{0, 1, 0}, {3, 1, 0}, {0, 1, 2}}, {0, 1, 2}, View::XZ},
        {"spread in y and z", {{1, 0, 0}, {1, 3, 0}, {1, 0, 2}}, {0, 1, 2}, View::YZ},
        {"max minus min, not distance from 0", {{10, -3, 0}, {11, 3, 2}}, {0, 1}, View::YZ},
        {"all equal: XY first", {{1, 1, 1}, {1, 1, 1}}, {0, 1}, View::XY},
        {"x and y tie below z: XZ next", {{0, 0, 0}, {1, 1, 5}}, {0, 1}, View::XZ},
        {"only the selection counts", {{0, 0, 0}, {1, 1, 0}, {0, 0, 100}, {5, 0, 50}}, {0, 1}, View::XY},
        {"one selected: all points", {{0, 0, 0}, {0, 4, 0}, {0, 0, 4}}, {0}, View::YZ},
        {"none selected: all points", {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}}, {}, View::XZ},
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
    Picture text = square();
    text.title = "a<b> & \"c\" 'd' \x01 \xFF\xC0\x80 \xED\xA0\x80 \xEF\xBF\xBE tail";
    text.caption = "]]> & <!-- -->";
    pictures.emplace_back("awkward text", text);
    return pictures;
}

TEST(RenderSvg, IsAWellFormedSvgDocumentForAnyPicture) {
    for (const auto &[name, picture] : awkwardPictures()) {
        for (const View view : {View::XY, View::XZ, View::YZ, View::Auto}) {
            SCOPED_TRACE(std::string(name) + ", view " + std::to_string(static_cast<int>(view)));
            const std::string svg = renderSvg(picture, view);
            const Document doc = parseXml(svg);
            ASSERT_EQ(doc.error, "");
            const Element &root = doc.elements.front();
            EXPECT_EQ(root.name, "svg");
            EXPECT_EQ(root.attribute("xmlns"), "http://www.w3.org/2000/svg");
            EXPECT_EQ(root.attribute("version"), "1.1");
            EXPECT_EQ(root.number("width"), 640);
            EXPECT_EQ(root.attribute("viewBox"), "0 0 640 " + root.attribute("height"));
            EXPECT_GT(root.number("height"), 100);
            const std::optional<Element> background = doc.byClass("background");
            ASSERT_TRUE(background);
            EXPECT_EQ(background->attribute("fill"), "#ffffff");
            EXPECT_EQ(background->attribute("width"), "100%");
            EXPECT_EQ(background->attribute("height"), "100%");
            EXPECT_FALSE(mentionsNonFinite(svg));
            if (const std::optional<bool> accepted = xmllintAccepts(svg)) {
                EXPECT_TRUE(*accepted) << svg;
            }
        }
    }
}

TEST(RenderSvg, EscapesTitleAndCaption) {
    Picture picture = square();
    picture.title = "<b>Tom & \"Jerry\"'s</b>";
    picture.caption = "a < b > c & 'd' &amp;";
    const std::string svg = renderSvg(picture, View::XY);
    EXPECT_EQ(svg.find("<b>"), std::string::npos);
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
    EXPECT_EQ(replaced.byClass("title")->text,
              "ab\xEF\xBF\xBD"
              "c\xEF\xBF\xBD"
              "d\xC3\xA9");
}

TEST(RenderSvg, DrawsEachMoveAsAnArrowToAHollowCircle) {
    Picture picture = square();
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
    const auto markerPath = std::next(marker);
    ASSERT_NE(markerPath, doc.elements.end());
    EXPECT_EQ(markerPath->name, "path");
    const Element &root = doc.elements.front();
    const auto group = std::find_if(doc.elements.begin(), doc.elements.end(),
                                    [](const Element &e) { return e.attribute("class") == "moves"; });
    ASSERT_NE(group, doc.elements.end());
    EXPECT_EQ(group->attribute("fill"), "none");

    const int moved[] = {0, 3};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const Element &arrow = arrows[k];
        EXPECT_EQ(arrow.attribute("marker-end"), "url(#arrow)");
        const Pixel start{arrow.number("x1"), arrow.number("y1")};
        const Pixel tip{arrow.number("x2"), arrow.number("y2")};
        const Pixel target = centreOf(targets[k]);
        EXPECT_LT(distance(start, centreOf(dots[static_cast<std::size_t>(moved[k])])), 0.02);
        // The tip ends at the circle, on the way from the old place to the new.
        EXPECT_LE(distance(tip, target), targets[k].number("r") + 0.02);
        EXPECT_NEAR(distance(start, tip) + distance(tip, target), distance(start, target), 0.05);
        EXPECT_GE(target.x, 0);
        EXPECT_LE(target.x, root.number("width"));
        EXPECT_GE(target.y, 0);
        EXPECT_LE(target.y, root.number("height"));
    }
    EXPECT_LT(distance(centreOf(targets[0]), centreOf(dots[2])), 0.02);
    EXPECT_LT(centreOf(targets[1]).x, centreOf(dots[0]).x);
    EXPECT_LT(centreOf(targets[1]).y, centreOf(dots[3]).y);
}

TEST(RenderSvg, NumbersSelectedPointsInSelectionOrder) {
    Picture picture;
    picture.points = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {3, 2, 0}, {kNaN, 0, 0}};
    const struct {
        const char *name;
        std::vector<int> selection;
        std::vector<std::string> labels;  // in document order
    } rows[] = {
        {"reordered", {2, 0, 3}, {"1", "2", "3"}},
        {"undrawable entries keep their numbers", {1, 9, 4, 0}, {"1", "4"}},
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
            const std::size_t point =
                static_cast<std::size_t>(row.selection[static_cast<std::size_t>(std::stoi(row.labels[k]) - 1)]);
            EXPECT_LT(distance(centreOf(selected[k]), centreOf(dots[point])), 0.02);
            EXPECT_GT(selected[k].number("r"), dots[point].number("r"));
            // Beside its own point, nearer to it than to any other.
            const Pixel label{labels[k].number("x"), labels[k].number("y")};
            EXPECT_LT(distance(label, centreOf(dots[point])), 12);
            for (std::size_t other = 0; other < dots.size(); ++other) {
                if (other != point) {
                    EXPECT_GT(distance(label, centreOf(dots[other])), distance(label, centreOf(dots[point])));
                }
            }
        }
    }
}

TEST(RenderSvg, ShowsTheModelSeenFromTheThirdAxis) {
    const struct {
        View view;
        Position right;
        Position up;
        Position depth;
    } rows[] = {
        {View::XY, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {View::XZ, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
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

TEST(RenderSvg, FitsEverythingDrawnInsideTheDocument) {
    const struct {
        const char *name;
        std::vector<Position> points;
        std::vector<PictureMove> moves;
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
            EXPECT_NEAR((left + right) / 2, 320, 0.02);  // a degenerate box sits in the middle
        }
    }
}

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
        EXPECT_EQ(std::count(d.begin(), d.end(), 'M') + std::count(d.begin(), d.end(), 'L'), expected[k].vertices) << d;
    }
    const std::vector<Element> highlighted = doc.find("selected-polygons", "path");
    ASSERT_EQ(highlighted.size(), 1u);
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

TEST(RenderSvg, LeavesNonFiniteCoordinatesOut) {
    const Position a{0, 0, 0};
    const Position b{2, 0, 0};
    const Position c{2, 1, 0};
    Picture clean;
    clean.points = {a, b, c};
    Picture broken;
    broken.points = {a, b, {kNaN, 0, 0}, c, {0, kInf, 0}, {0, 0, -kInf}};
    broken.polygons = {{QB_POLYGON_FACE, {0, 1, 2, 3}}, {QB_POLYGON_CURVE, {4, 5}}};
    broken.selection = {2, 0, 4};
    broken.edges = {{0, 2}, {4, 5}};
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
    EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 2) << d;
    EXPECT_TRUE(doc.find("edges", "line").empty());
    EXPECT_EQ(doc.find("labels", "text").size(), 1u);
    EXPECT_EQ(doc.find("moves", "line").size(), 0u);
    EXPECT_EQ(doc.find("moves", "circle").size(), 1u);  // the target of the bad point's move
}

TEST(RenderSvg, PutsTheCaptionUnderTheDrawingAndTheViewInTheLegend) {
    Picture facingX;  // bestView: YZ
    facingX.points = {{0, 0, 0}, {0, 3, 0}, {0, 0, 2}};
    const struct {
        View view;
        std::optional<std::string> caption;
        std::string legend;
    } rows[] = {
        {View::XY, "angle 90", "view: x-y"},
        {View::XZ, "angle 90", "view: x-z"},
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
    explicit LocaleScope(const char *name) : previous_(std::setlocale(LC_ALL, nullptr)) {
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
        const LocaleScope scope(locale);
        if (!scope.active()) {
            continue;  // not installed here
        }
        SCOPED_TRACE(locale);
        const Document doc = render(picture, View::XY);
        const std::regex decimal("-?[0-9]+(\\.[0-9]{1,2})?");
        const std::regex numbers("[MLZ ]*(-?[0-9]+(\\.[0-9]{1,2})?[MLZ ]*)*");
        for (const Element &e : doc.elements) {
            for (const auto &[key, value] : e.attributes) {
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

}  // namespace
}  // namespace quorbel::cli
