// Wavefront OBJ: the points and polygons of a file, written back line for line.
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "interface/host_api.h"
#include "meshio/formats.h"

namespace quorbel::meshio::detail {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// What ends a word, as a table: it is looked up for every character of the file.
constexpr std::array<bool, 256> kEndsWord = [] {
    std::array<bool, 256> table{};
    for (const char c : {' ', '\t', '\r', '\v', '\f', '#'}) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

bool endsWord(char c) { return kEndsWord[static_cast<unsigned char>(c)]; }

// Where the line that starts at `begin` ends, its ending included: "\r\n", "\n", or a
// lone "\r" as old Mac files have them, else the end of the text.
std::size_t lineEnd(std::string_view text, std::size_t begin) {
    for (std::size_t at = begin; at < text.size(); ++at) {
        if (text[at] == '\n') {
            return at + 1;
        }
        if (text[at] == '\r') {
            return at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
        }
    }
    return text.size();
}

// A line's text without its ending.
std::string_view contentOf(std::string_view line) {
    if (line.ends_with("\r\n")) {
        return line.substr(0, line.size() - 2);
    }
    if (line.ends_with('\n') || line.ends_with('\r')) {
        return line.substr(0, line.size() - 1);
    }
    return line;
}

// Cuts the next whitespace-separated word off `rest`. Empty at the end of the line or
// at a '#', which starts a comment; `rest` then keeps the comment.
std::string_view nextWord(std::string_view &rest) {
    std::size_t begin = 0;
    while (begin < rest.size() && isSpace(rest[begin])) {
        ++begin;
    }
    std::size_t end = begin;
    while (end < rest.size() && !endsWord(rest[end])) {
        ++end;
    }
    const std::string_view word(rest.data() + begin, end - begin);
    rest.remove_prefix(end);
    return word;
}

// from_chars takes no leading '+', which OBJ writers do emit.
std::string_view withoutPlus(std::string_view word) {
    return word.size() > 1 && word[0] == '+' && word[1] != '-' && word[1] != '+' ? word.substr(1) : word;
}

class LineParser {
  public:
    LineParser(const std::string &name, std::size_t lineNumber) : name_(name), lineNumber_(lineNumber) {}

    [[noreturn]] void fail(const std::string &what) const {
        throw MeshFileError(name_ + ":" + std::to_string(lineNumber_) + ": " + what);
    }

    double number(std::string_view word) const {
        const std::string_view digits = withoutPlus(word);
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc::result_out_of_range) {
            fail("'" + visible(word) + "' is out of range");
        }
        if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
            fail("'" + visible(word) + "' is not a number");
        }
        return value;
    }

    // One number of a reference, which may count back from the end (negative).
    long long index(std::string_view part, std::string_view reference) const {
        const std::string_view digits = withoutPlus(part);
        long long value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size()) {
            fail("'" + visible(reference) + "' is not a point reference");
        }
        return value;
    }

    // A reference "i", "i/t", "i//n" or "i/t/n": the point it names, 0-based.
    int pointOf(std::string_view reference, std::size_t pointsSoFar) const {
        const std::size_t slash = reference.find('/');
        const long long point = index(reference.substr(0, slash), reference);
        if (slash != std::string_view::npos) {
            const std::string_view rest = reference.substr(slash + 1);
            const std::size_t second = rest.find('/');
            const std::string_view texture = rest.substr(0, second);
            // "i/" and "i//" name nothing after the slash; "i//n" may omit the texture.
            if (second == std::string_view::npos ? texture.empty() : rest.substr(second + 1).empty()) {
                fail("'" + visible(reference) + "' is not a point reference");
            }
            if (!texture.empty() && index(texture, reference) == 0) {
                fail("'" + visible(reference) + "' is not a point reference");
            }
            if (second != std::string_view::npos && index(rest.substr(second + 1), reference) == 0) {
                fail("'" + visible(reference) + "' is not a point reference");
            }
        }
        if (point == 0) {
            fail("point index 0 is not valid (indices start at 1)");
        }
        const auto count = static_cast<long long>(pointsSoFar);
        const long long resolved = point > 0 ? point - 1 : count + point;
        if (resolved < 0 || resolved >= count) {
            fail("point index " + std::to_string(point) + " is out of range (" + std::to_string(count) +
                 " points so far)");
        }
        return static_cast<int>(resolved);
    }

  private:
    const std::string &name_;
    std::size_t lineNumber_;
};

// How many points and polygons the text's lines hold, at most, so that reading stores
// each once instead of moving it every time its list grows.
struct LineCounts {
    std::size_t points = 0;
    std::size_t polygons = 0;
};

LineCounts countLines(std::string_view text) {
    LineCounts counts;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = lineEnd(text, begin);
        std::string_view rest = text.substr(begin, end - begin);
        begin = end;
        const std::string_view keyword = nextWord(rest);
        if (keyword == "v") {
            ++counts.points;
        } else if (keyword == "f" || keyword == "l") {
            // A polyline gives one polygon per side; this counts it as one.
            ++counts.polygons;
        }
    }
    return counts;
}

void appendNumber(std::string &out, double value) {
    // The shortest text that reads back to the same double.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    static_cast<void>(error);  // 32 characters hold any double
    out.append(text, end);
}

void appendReferences(std::string &out, char keyword, const std::vector<int> &points) {
    out += keyword;
    for (int point : points) {
        out += ' ';
        out += std::to_string(point + 1);
    }
    out += '\n';
}

}  // namespace

ObjContents parseObj(const std::string &text, const std::string &name) {
    if (text.starts_with("\xFE\xFF") || text.starts_with("\xFF\xFE")) {
        throw MeshFileError(name + ":1: the file is UTF-16 text; only ASCII or UTF-8 is read");
    }
    ObjContents contents;
    const LineCounts counts = countLines(text);
    contents.points.reserve(counts.points);
    contents.vertexLineStarts.reserve(counts.points);
    contents.polygons.reserve(counts.polygons);
    // A line's references are gathered here, so that each polygon allocates only its own.
    std::vector<int> references;
    std::size_t lineNumber = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = lineEnd(text, begin);
        const std::size_t lineStart = begin;
        begin = end;
        const LineParser parser(name, ++lineNumber);
        std::string_view rest = contentOf(std::string_view(text).substr(lineStart, end - lineStart));
        if (lineStart == 0 && rest.starts_with(kUtf8Bom)) {
            rest.remove_prefix(kUtf8Bom.size());
        }
        const std::string_view keyword = nextWord(rest);
        if (keyword == "v") {
            Position position{};
            int count = 0;
            double w = 1;
            for (std::string_view word = nextWord(rest); !word.empty(); word = nextWord(rest), ++count) {
                const double value = parser.number(word);
                if (count < 3) {
                    position[static_cast<std::size_t>(count)] = value;
                } else if (count == 3) {
                    w = value;
                }
            }
            if (count < 3) {
                parser.fail("a point needs three coordinates, this one has " + std::to_string(count));
            }
            // A w of 1 is what a point without one has.
            if (count > 4 || (count == 4 && w != 1)) {
                ++contents.pointsWithExtras;
            }
            contents.points.push_back(position);
            contents.vertexLineStarts.push_back(lineStart);
        } else if (keyword == "f" || keyword == "l") {
            references.clear();
            for (std::string_view word = nextWord(rest); !word.empty(); word = nextWord(rest)) {
                references.push_back(parser.pointOf(word, contents.points.size()));
            }
            if (keyword == "f") {
                if (references.size() < 3) {
                    parser.fail("a face needs at least three points, this one has " +
                                std::to_string(references.size()));
                }
                contents.polygons.push_back(
                    Polygon{QB_POLYGON_FACE, std::vector<int>(references.begin(), references.end())});
            } else {
                if (references.size() < 2) {
                    parser.fail("a line needs at least two points, this one has " + std::to_string(references.size()));
                }
                // The host keeps a line as a two-point polygon; a polyline is one per
                // segment, so that it does not close into a face.
                for (std::size_t i = 0; i + 1 < references.size(); ++i) {
                    contents.polygons.push_back(Polygon{QB_POLYGON_FACE, {references[i], references[i + 1]}});
                }
            }
        } else if (!keyword.empty()) {
            contents.otherLines.add(keyword);
        }
    }
    return contents;
}

std::string patchObj(const std::string &text, const std::vector<std::size_t> &vertexLineStarts,
                     const std::vector<Position> &points, const std::vector<bool> &moved) {
    std::string out;
    out.reserve(text.size());
    // Everything up to here is in `out` already; the text between moved lines is copied whole.
    std::size_t copied = 0;
    for (std::size_t point = 0; point < points.size(); ++point) {
        if (!moved[point]) {
            continue;
        }
        const std::size_t lineStart = vertexLineStarts[point];
        const std::size_t end = lineEnd(text, lineStart);
        out.append(text, copied, lineStart - copied);
        copied = end;

        const std::string_view line = std::string_view(text).substr(lineStart, end - lineStart);
        const std::string_view content = contentOf(line);
        std::string_view rest = content;
        if (lineStart == 0 && rest.starts_with(kUtf8Bom)) {
            rest.remove_prefix(kUtf8Bom.size());
            out += kUtf8Bom;
        }
        // The keyword and three coordinates are replaced; a w, colours, a comment and
        // trailing space stay as they were.
        for (int word = 0; word < 4; ++word) {
            nextWord(rest);
        }
        out += 'v';
        for (double coordinate : points[point]) {
            out += ' ';
            appendNumber(out, coordinate);
        }
        out += rest;
        out += line.substr(content.size());
    }
    out.append(text, copied);
    return out;
}

std::string plainObj(const std::vector<Position> &points, const std::vector<Polygon> &polygons) {
    std::string out;
    for (const Position &point : points) {
        out += 'v';
        for (double coordinate : point) {
            out += ' ';
            appendNumber(out, coordinate);
        }
        out += '\n';
    }
    // OBJ has faces, lines and points. Curves and skelegons become polylines of their
    // points; a face of fewer than three points is a line or a point.
    for (const Polygon &polygon : polygons) {
        const bool face = polygon.type == QB_POLYGON_FACE || polygon.type == QB_POLYGON_PATCH;
        if (polygon.points.empty()) {
            continue;
        }
        if (polygon.points.size() == 1) {
            appendReferences(out, 'p', polygon.points);
        } else if (face && polygon.points.size() >= 3) {
            appendReferences(out, 'f', polygon.points);
        } else {
            appendReferences(out, 'l', polygon.points);
        }
    }
    return out;
}

}  // namespace quorbel::meshio::detail
