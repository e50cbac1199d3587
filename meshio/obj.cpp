// Wavefront OBJ: the points and polygons of a file, written back line for line.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "interface/host_api.h"
#include "memory/large_pages.h"
#include "meshio/formats.h"

namespace quorbel::meshio::detail {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// What separates words, as a table: it is looked up for every character of the file.
constexpr std::array<bool, 256> kIsSpace = [] {
    std::array<bool, 256> table{};
    for (const char c : {' ', '\t', '\r', '\v', '\f'}) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

bool isSpace(char c) { return kIsSpace[static_cast<unsigned char>(c)]; }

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
// `returns` tells whether the text holds a '\r' at all; most hold none, and their lines
// end at a '\n' alone.
std::size_t lineEnd(std::string_view text, std::size_t begin, bool returns = true) {
    // memchr runs many bytes a step; a '\r' is looked for only up to the '\n'.
    const char *start = text.data() + begin;
    const auto *newline = static_cast<const char *>(std::memchr(start, '\n', text.size() - begin));
    const std::size_t end = newline != nullptr ? static_cast<std::size_t>(newline - text.data()) : text.size();
    if (!returns) {
        return newline != nullptr ? end + 1 : end;
    }
    const auto *ret = static_cast<const char *>(std::memchr(start, '\r', end - begin));
    if (ret == nullptr) {
        return newline != nullptr ? end + 1 : end;
    }
    const auto at = static_cast<std::size_t>(ret - text.data());
    return at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

// The line that starts at `begin`, its ending included, as lineEnd finds it: its bytes
// are asked for in longer runs until they hold the whole line.
std::string_view lineAt(SourceBytes &text, std::size_t begin) {
    constexpr std::size_t kLineGuess = 128;
    for (std::size_t wanted = kLineGuess;; wanted *= 2) {
        const std::size_t to = std::min(text.size(), begin + wanted);
        const std::string_view run = text.read(begin, to);
        const std::size_t end = lineEnd(run, 0);
        // A run that ends in a '\r' may end before the '\n' of the same ending.
        if (end < run.size() || to == text.size() || run.back() == '\n') {
            return run.substr(0, end);
        }
    }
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

// A word of the line in a message: "'word' is not a number". Appended, as GCC 12 takes
// a literal joined to a text for an overlapping copy (-Wrestrict).
std::string quoted(std::string_view word, const char *what) {
    std::string text = text::quoted(word, '\'');
    text += ' ';
    text += what;
    return text;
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
            fail(quoted(word, "is out of range"));
        }
        if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
            fail(quoted(word, "is not a number"));
        }
        return value;
    }

    // One number of a reference, which may count back from the end (negative).
    long long index(std::string_view part, std::string_view reference) const {
        const std::string_view digits = withoutPlus(part);
        long long value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size()) {
            fail(quoted(reference, "is not a point reference"));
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
                fail(quoted(reference, "is not a point reference"));
            }
            if (!texture.empty() && index(texture, reference) == 0) {
                fail(quoted(reference, "is not a point reference"));
            }
            if (second != std::string_view::npos && index(rest.substr(second + 1), reference) == 0) {
                fail(quoted(reference, "is not a point reference"));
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

// Where the next item of the line starts in `rest`; npos at the end of the line or at a
// comment, with `rest` cut to there.
std::size_t nextItemStart(std::string_view &rest) {
    std::size_t begin = 0;
    while (begin < rest.size() && isSpace(rest[begin])) {
        ++begin;
    }
    if (begin == rest.size() || rest[begin] == '#') {
        rest.remove_prefix(begin);
        return std::string_view::npos;
    }
    return begin;
}

// The next number of the line into `value`, cutting it off `rest`; false at the end of
// the line or at a comment. A number is read where it stands, and its word looked for
// only when it is not plainly one, so that each character is looked at once.
bool nextNumber(std::string_view &rest, const LineParser &parser, double &value) {
    const std::size_t begin = nextItemStart(rest);
    if (begin == std::string_view::npos) {
        return false;
    }
    const char *const first = rest.data() + begin;
    const char *const last = rest.data() + rest.size();
    // As withoutPlus: a '+' before a digit or a point, not before another sign.
    const char *digits = first;
    if (*digits == '+' && last - digits > 1 && digits[1] != '-' && digits[1] != '+' && !endsWord(digits[1])) {
        ++digits;
    }
    const auto [end, error] = std::from_chars(digits, last, value);
    if (error == std::errc() && (end == last || endsWord(*end)) && std::isfinite(value)) {
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        return true;
    }
    rest.remove_prefix(begin);
    value = parser.number(nextWord(rest));
    return true;
}

// The next point reference of the line into `point`, as nextNumber does for numbers: a
// few digits alone are read here, anything else by LineParser::pointOf.
bool nextReference(std::string_view &rest, const LineParser &parser, std::size_t pointsSoFar, int &point) {
    const std::size_t begin = nextItemStart(rest);
    if (begin == std::string_view::npos) {
        return false;
    }
    constexpr std::size_t kMostDigits = 9;
    std::size_t end = begin;
    long long value = 0;
    while (end < rest.size() && end - begin < kMostDigits && rest[end] >= '0' && rest[end] <= '9') {
        value = value * 10 + (rest[end] - '0');
        ++end;
    }
    if (end > begin && (end == rest.size() || endsWord(rest[end])) && value > 0 &&
        value <= static_cast<long long>(pointsSoFar)) {
        point = static_cast<int>(value - 1);
        rest.remove_prefix(end);
        return true;
    }
    rest.remove_prefix(begin);
    point = parser.pointOf(nextWord(rest), pointsSoFar);
    return true;
}

// How many points, polygons and reference bytes the text's lines hold, about, so that
// reading stores each once instead of moving it every time its list grows. Only lines
// ended by '\n' are told apart; the lists still grow for any other.
struct LineCounts {
    std::size_t points = 0;
    std::size_t polygons = 0;
    std::size_t referenceBytes = 0;
};

LineCounts countLines(std::string_view text) {
    LineCounts counts;
    const char *const end = text.data() + text.size();
    for (const char *line = text.data(); line < end;) {
        const auto *newline = static_cast<const char *>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        const char *next = newline != nullptr ? newline + 1 : end;
        const char *at = line;
        while (at < next && (*at == ' ' || *at == '\t')) {
            ++at;
        }
        if (next - at >= 2 && (endsWord(at[1]) || at[1] == '\n')) {
            if (at[0] == 'v') {
                ++counts.points;
            } else if (at[0] == 'f' || at[0] == 'l') {
                // A polyline gives one polygon per side; this counts it as one.
                ++counts.polygons;
                counts.referenceBytes += static_cast<std::size_t>(next - at);
            }
        }
        line = next;
    }
    return counts;
}

// The statements of OBJ, by keyword: a file with lines but none of these is some other
// kind of file under an .obj name.
constexpr std::array<std::string_view, 38> kStatements = {
    "v",     "vt",       "vn",       "vp",         "f",         "l",      "p",      "g",    "o",     "s",
    "mg",    "usemtl",   "mtllib",   "cstype",     "deg",       "bmat",   "step",   "curv", "curv2", "surf",
    "parm",  "trim",     "hole",     "scrv",       "sp",        "end",    "con",    "lod",  "ctech", "stech",
    "bevel", "c_interp", "d_interp", "shadow_obj", "trace_obj", "maplib", "usemap", "call"};

bool isStatement(std::string_view keyword) {
    return std::find(kStatements.begin(), kStatements.end(), keyword) != kStatements.end();
}

// An LWO2 file given as OBJ: "FORM", its size, "LWO2".
bool startsLikeLwo2(std::string_view text) {
    return text.size() >= 12 && text.starts_with("FORM") && text.substr(8, 4) == "LWO2";
}

[[noreturn]] void refuseAsNoObj(const std::string &name, std::string_view firstLine) {
    if (firstLine.starts_with(kUtf8Bom)) {
        firstLine.remove_prefix(kUtf8Bom.size());
    }
    throw MeshFileError(name + ": not an OBJ file: no line of it is an OBJ statement (v, f, l, g, ...); its first is " +
                        text::quoted(firstLine));
}

void appendNumber(std::string &out, double value) {
    // The shortest text that reads back to the same double.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    static_cast<void>(error);  // 32 characters hold any double
    out.append(text, end);
}

void appendReferences(std::string &out, char keyword, const int *points, std::size_t count) {
    out += keyword;
    for (std::size_t i = 0; i < count; ++i) {
        out += ' ';
        out += std::to_string(points[i] + 1);
    }
    out += '\n';
}

}  // namespace

ObjContents parseObj(std::string_view text, const std::string &name, bool keepPolygons) {
    if (text.starts_with("\xFE\xFF") || text.starts_with("\xFF\xFE")) {
        throw MeshFileError(name + ":1: the file is UTF-16 text; only ASCII or UTF-8 is read");
    }
    if (startsLikeLwo2(text)) {
        throw MeshFileError(name + ": not an OBJ file: it starts as an LWO2 file does (FORM....LWO2)");
    }
    ObjContents contents;
    const LineCounts counts = countLines(text);
    memory::reserveLarge(contents.points, counts.points);
    memory::reserveLarge(contents.vertexLineStarts, counts.points);
    if (keepPolygons) {
        memory::reserveLarge(contents.polygons.types, counts.polygons);
        memory::reserveLarge(contents.polygons.flags, counts.polygons);
        memory::reserveLarge(contents.polygons.starts, counts.polygons + 1);
        // A bound, not a count: each reference takes two bytes or more. Pages never
        // written are never given memory.
        memory::reserveLarge(contents.polygons.points, counts.referenceBytes / 2);
    }
    // A line's references are gathered here, then stored once.
    std::vector<int> references;
    // Without the polygons, their points are counted as add() counts them, so that a file
    // it refuses is refused alike.
    std::size_t checkedPoints = 0;
    const auto store = [&](const int *first, std::size_t count) {
        if (keepPolygons) {
            contents.polygons.add(QB_POLYGON_FACE, first, count);
        } else if (count > std::numeric_limits<std::uint32_t>::max() - checkedPoints) {
            throw MeshFileError("more polygon points than can be numbered");
        } else {
            checkedPoints += count;
        }
    };
    const bool returns = std::memchr(text.data(), '\r', text.size()) != nullptr;
    // The first line that is no statement, and whether any is one; blank lines and
    // comments are neither.
    std::optional<std::size_t> firstOther;
    bool anyStatement = false;
    std::size_t lineNumber = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = lineEnd(text, begin, returns);
        const std::size_t lineStart = begin;
        begin = end;
        const LineParser parser(name, ++lineNumber);
        std::string_view rest = contentOf(text.substr(lineStart, end - lineStart));
        if (lineStart == 0 && rest.starts_with(kUtf8Bom)) {
            rest.remove_prefix(kUtf8Bom.size());
        }
        const std::string_view keyword = nextWord(rest);
        if (keyword == "v") {
            Position position{};
            int count = 0;
            double w = 1;
            for (double value = 0; nextNumber(rest, parser, value); ++count) {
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
            for (int point = 0; nextReference(rest, parser, contents.points.size(), point);) {
                references.push_back(point);
            }
            if (keyword == "f") {
                if (references.size() < 3) {
                    parser.fail("a face needs at least three points, this one has " +
                                std::to_string(references.size()));
                }
                store(references.data(), references.size());
            } else {
                if (references.size() < 2) {
                    parser.fail("a line needs at least two points, this one has " + std::to_string(references.size()));
                }
                // The host keeps a line as a two-point polygon; a polyline is one per
                // segment, so that it does not close into a face.
                for (std::size_t i = 0; i + 1 < references.size(); ++i) {
                    store(references.data() + i, 2);
                }
            }
        } else if (!keyword.empty()) {
            contents.otherLines.add(keyword);
            if (isStatement(keyword)) {
                anyStatement = true;
            } else if (!firstOther) {
                firstOther = lineStart;
            }
        }
    }
    if (firstOther && !anyStatement && contents.points.empty()) {
        refuseAsNoObj(name, contentOf(text.substr(*firstOther, lineEnd(text, *firstOther, returns) - *firstOther)));
    }
    return contents;
}

void patchObj(ByteSink &out, SourceBytes &text, const std::vector<std::size_t> &vertexLineStarts,
              const std::vector<Position> &points, const std::vector<bool> &moved) {
    // Everything up to here has gone out already; the text between moved lines goes whole.
    std::size_t copied = 0;
    std::string rewritten;
    for (std::size_t point = 0; point < points.size(); ++point) {
        if (!moved[point]) {
            continue;
        }
        const std::size_t lineStart = vertexLineStarts[point];
        text.copy(out, copied, lineStart);
        const std::string_view line = lineAt(text, lineStart);
        copied = lineStart + line.size();

        const std::string_view content = contentOf(line);
        std::string_view rest = content;
        rewritten.clear();
        if (lineStart == 0 && rest.starts_with(kUtf8Bom)) {
            rest.remove_prefix(kUtf8Bom.size());
            rewritten += kUtf8Bom;
        }
        // The keyword and three coordinates are replaced; a w, colours, a comment and
        // trailing space stay as they were.
        for (int word = 0; word < 4; ++word) {
            nextWord(rest);
        }
        rewritten += 'v';
        for (double coordinate : points[point]) {
            rewritten += ' ';
            appendNumber(rewritten, coordinate);
        }
        rewritten += rest;
        rewritten += line.substr(content.size());
        out.append(rewritten);
    }
    text.copy(out, copied, text.size());
}

std::string plainObj(const std::vector<Position> &points, const PolygonArrays &polygons) {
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
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        const std::uint32_t type = polygons.types[i];
        const bool face = type == QB_POLYGON_FACE || type == QB_POLYGON_PATCH;
        const std::size_t count = polygons.pointCount(i);
        if (count == 0) {
            continue;
        }
        if (count == 1) {
            appendReferences(out, 'p', polygons.pointsOf(i), count);
        } else if (face && count >= 3) {
            appendReferences(out, 'f', polygons.pointsOf(i), count);
        } else {
            appendReferences(out, 'l', polygons.pointsOf(i), count);
        }
    }
    return out;
}

}  // namespace quorbel::meshio::detail
