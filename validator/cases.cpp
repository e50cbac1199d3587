/*
 * Draws test cases from a seed and sets up a host with them. makeCase() starts one small generator
 * from the seed, the command name and the index and takes its random values from it in a fixed
 * order, so adding, dropping or swapping a single draw changes what follows it in existing cases.
 * The helpers before it draw the parts: a selection size, a point layout, a subset of indices, a
 * panel script, an argument. applyCase() then plays the finished case onto a host, while
 * describeCase() and caseSize() just read it.
 */
#include "validator/cases.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <sstream>

namespace quorbel::validator {

namespace {

// SplitMix64: small, fast, and the same sequence on every platform and standard
// library, which the distributions of <random> do not promise.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // The state steps by an odd constant, modulo 2^64, and the result is mixed from a copy of it.
    // Seed 0 works too, as the step comes before the mixing.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n); n > 0.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Both ends are included: between(-2, 2) is -2 + below(5). high must not be less than low, or
    // below() gets a count of zero or less.
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    // Uniform in [-1, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0; }

    template <class T, std::size_t N>
    const T &pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }

  private:
    std::uint64_t state_;
};

// Turns the command name into seed bits by a fixed formula. The values of std::hash may differ
// between libraries, and a case could then not be replayed elsewhere.
std::uint64_t hashText(std::string_view text) {
    std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
    for (const char c : text) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would make the hash depend on the platform.
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    }
    return hash;
}

using standin::Position;

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kDenormal = std::numeric_limits<double>::denorm_min();

// The sizes of selections: mostly around the commands' minimums, some larger, a few
// as large as a scanned mesh.
int selectionSize(Random &random) {
    // roll is 0 to 99, so the bands are 55, 30, 12 and 3 percent wide: 84 still gives 7 to 40,
    // while 85 gives 41 to 1000.
    const int roll = random.below(100);
    if (roll < 55) {
        return random.between(0, 6);
    }
    if (roll < 85) {
        return random.between(7, 40);
    }
    if (roll < 97) {
        return random.between(41, 1000);
    }
    return random.between(1001, 100000);
}

// A named way to place points. draw() runs once per point, with an origin and a direction that
// makeCase() fixes for the whole case; a layout that needs neither ignores them.
struct Layout {
    const char *name;
    Position (*draw)(Random &, const Position &origin, const Position &direction);
};

double extreme(Random &random) {
    static constexpr double kValues[] = {0.0,    -0.0, 1e-300, -1e-300, kDenormal, -kDenormal, 1e300,
                                         -1e300, kMax, -kMax,  1.0,     -1.0,      1e-12,      1e12};
    return random.chance(30) ? random.unit() * 100.0 : random.pick(kValues);
}

// The braces in these draws matter: a braced list is evaluated left to right, whereas function
// arguments have no fixed order, and the coordinates would then depend on the compiler.
constexpr Layout kLayouts[] = {
    {"scattered",
     [](Random &r, const Position &, const Position &) {
         return Position{r.unit() * 100, r.unit() * 100, r.unit() * 100};
     }},
    {"grid",
     [](Random &r, const Position &, const Position &) {
         return Position{double(r.between(-2, 2)), double(r.between(-2, 2)), double(r.between(-2, 2))};
     }},
    {"coincident", [](Random &, const Position &o, const Position &) { return o; }},
    {"collinear",
     [](Random &r, const Position &o, const Position &d) {
         const double t = r.unit() * 10;
         return Position{o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]};
     }},
    {"nearly collinear",
     [](Random &r, const Position &o, const Position &d) {
         const double t = r.unit() * 10;
         return Position{o[0] + t * d[0] + r.unit() * 1e-12, o[1] + t * d[1], o[2] + t * d[2] + r.unit() * 1e-12};
     }},
    {"planar",
     [](Random &r, const Position &, const Position &) {
         return Position{r.unit() * 10, r.unit() * 10, 0.0};
     }},
    {"tiny",
     [](Random &r, const Position &, const Position &) {
         return Position{r.unit() * 1e-300, r.unit() * 1e-300, r.unit() * 1e-300};
     }},
    {"huge",
     [](Random &r, const Position &, const Position &) {
         // Squaring a value near 1e300 overflows to infinity, though the coordinates themselves
         // are finite.
         return Position{r.unit() * 1e300, r.unit() * 1e300, r.unit() * 1e300};
     }},
    {"denormal",
     [](Random &r, const Position &, const Position &) {
         return Position{r.unit() * 1e-310, r.unit() * 1e-310, r.unit() * 1e-310};
     }},
    {"extreme",
     [](Random &r, const Position &, const Position &) {
         return Position{extreme(r), extreme(r), extreme(r)};
     }},
};

// A random order of `count` distinct indices from [0, size).
std::vector<int> sample(Random &random, int size, int count) {
    // A partial Fisher-Yates shuffle: after step i the first i + 1 entries are settled, and the
    // swap partner comes from i onwards, so no index turns up twice. count must not exceed size;
    // with both 0 the loop does not run and the result is empty.
    std::vector<int> indices(static_cast<std::size_t>(size));
    std::iota(indices.begin(), indices.end(), 0);
    for (int i = 0; i < count; ++i) {
        std::swap(indices[static_cast<std::size_t>(i)], indices[static_cast<std::size_t>(random.between(i, size - 1))]);
    }
    indices.resize(static_cast<std::size_t>(count));
    return indices;
}

// Builds up to six steps, each ended by a semicolon, and in a quarter of the scripts a closing
// cancel, for example "set:#3=45;press:#1;cancel". The script is drawn without regard to the
// command's panel, so it may name a control that the panel does not have.
std::string panelScript(Random &random) {
    static constexpr const char *kKeys[] = {"Tab", "Enter", "Return", "a", "x",  "1",   "32",
                                            "27",  "127",   "65535",  "8", "13", "4096"};
    static constexpr const char *kValues[] = {"0",      "1",      "-1",    "2",   "45",         "90",   "180",
                                              "360",    "3.5",    "-0",    "nan", "inf",        "-inf", "1e308",
                                              "-1e308", "1e-310", "1e300", "720", "99999999999"};
    std::string script;
    const int actions = random.between(0, 6);
    for (int i = 0; i < actions; ++i) {
        // Appended, not "#" + text: GCC 12 takes that for an overlapping copy (-Wrestrict).
        std::string control = "#";
        control += std::to_string(random.between(1, 6));
        switch (random.below(3)) {
        case 0: script += std::string("key:") + random.pick(kKeys); break;
        case 1: script += "set:" + control + "=" + random.pick(kValues); break;
        default: script += "press:" + control; break;
        }
        script += ';';
    }
    if (random.chance(25)) {
        script += "cancel";
    }
    return script;
}

std::string argument(Random &random) {
    static constexpr const char *kArguments[] = {
        "0",   "-5",     "1",  "2",    "3",           "50",   "1000",
        "abc", " 12abc", "+7", "9999", "-2147483648", "0x10", "\xEF\xBC\x91" /* a full-width digit */};
    return random.chance(70) ? std::string() : std::string(random.pick(kArguments));
}

}  // namespace

Case makeCase(std::uint64_t seed, std::string_view command, int index) {
    // The odd multiplier maps different indices to different start states for the same seed and
    // command. Index 0 contributes nothing, so that case starts from the seed and the hash alone.
    Random random(seed ^ hashText(command) ^ (static_cast<std::uint64_t>(index) * 0xD6E8FEB86659FD93u));
    Case c;
    c.seed = seed;
    c.index = index;
    c.command = std::string(command);

    // An entry's chance is its number of places: 2000 fills two of six, so a third of the cases.
    static constexpr unsigned kBuilds[] = {2000, 2000, 998, 997, 0, 4095};
    c.build = random.pick(kBuilds);
    static constexpr int kModes[] = {
        QB_MODE_POINTS, QB_MODE_POINTS, QB_MODE_POINTS, QB_MODE_POLYGONS, QB_MODE_EDGES, QB_MODE_VOLUME, 7};
    c.selectionMode = random.pick(kModes);

    // The selection size comes first and the mesh is built around it, so size is never less than
    // selected, as sample() needs. In about 30 percent of cases the whole mesh is selected.
    const int selected = selectionSize(random);
    const int size = selected + (random.chance(30) ? 0 : random.between(1, 20));
    const Layout &layout = random.pick(kLayouts);
    c.layout = layout.name;
    const Position origin{random.unit() * 50, random.unit() * 50, random.unit() * 50};
    const Position direction{random.unit(), random.unit(), random.unit()};
    c.points.reserve(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        c.points.push_back(layout.draw(random, origin, direction));
    }
    c.selectedPoints = sample(random, size, selected);

    static constexpr std::uint32_t kTypes[] = {QB_POLYGON_FACE, QB_POLYGON_CURVE, QB_POLYGON_CURVE,
                                               QB_POLYGON_BONE, QB_POLYGON_PATCH, 0x4D42414Cu /* an unknown type */};
    static constexpr std::uint32_t kFlags[] = {0, QB_FLAG_CURVE_START_CONTROL, QB_FLAG_CURVE_END_CONTROL,
                                               QB_FLAG_CURVE_START_CONTROL | QB_FLAG_CURVE_END_CONTROL, 0xFFFFFFF2u};
    // An empty mesh gets no polygons, as random.below(0) for a corner would divide by zero.
    const int polygons = size == 0 ? 0 : random.between(0, 5);
    for (int p = 0; p < polygons; ++p) {
        PolygonCase polygon{random.pick(kTypes), {}, random.pick(kFlags)};
        // There can be one corner more than min(size, 8). With 3 points and 4 corners a point must
        // repeat, and repeats also occur otherwise, since the corners are drawn independently.
        const int corners = random.between(0, std::min(size, 8) + 1);
        for (int k = 0; k < corners; ++k) {
            polygon.points.push_back(random.below(size));
        }
        c.polygons.push_back(std::move(polygon));
    }
    c.selectedPolygons = sample(random, polygons, random.between(0, polygons));
    const int edges = size < 2 ? 0 : random.between(0, 6);
    for (int e = 0; e < edges; ++e) {
        const int first = random.below(size);
        // One edge in ten is made to join a point to itself; the other draw can hit the same point
        // too.
        c.edges.emplace_back(first, random.chance(10) ? first : random.below(size));
    }
    c.selectedEdges = sample(random, edges, random.between(0, edges));

    if (random.chance(12)) {
        c.withdrawn = standin::kAllServices[static_cast<std::size_t>(
            random.below(static_cast<int>(standin::kAllServices.size())))];
    }
    c.editBeginFails = random.chance(5);
    c.editBeginExFails = random.chance(5);
    c.panelCreateFails = random.chance(3);
    if (random.chance(15)) {
        const std::size_t kind = static_cast<std::size_t>(random.below(3));
        const std::size_t actual = kind == 0   ? c.selectedPoints.size()
                                   : kind == 1 ? c.selectedPolygons.size()
                                               : c.selectedEdges.size();
        static constexpr int kOffsets[] = {-3, -2, -1, 1, 2, 3, 1000};
        static constexpr int kCounts[] = {0, -1, 1 << 20, std::numeric_limits<int>::max()};
        // The answer is either near the true count or taken from a fixed table. With 5 selected
        // and offset -3 it is 2; with 2 selected, 2 - 3 = -1 is raised to 0.
        c.reportedCounts[kind] =
            random.chance(70) ? std::max(0, static_cast<int>(actual) + random.pick(kOffsets)) : random.pick(kCounts);
    }
    c.argument = argument(random);
    c.panelScript = random.chance(30) ? std::string() : panelScript(random);
    return c;
}

// Eight characters of script weigh as much as one element, so a script of 20 characters adds 2.
// The selections, the argument and the failure switches do not count.
std::size_t caseSize(const Case &c) {
    return c.points.size() + c.polygons.size() + c.edges.size() + c.panelScript.size() / 8;
}

std::string describeCase(const Case &c) {
    static constexpr const char *kModeNames[] = {"points", "polygons", "volume", "edges"};
    std::ostringstream text;
    text << c.selectedPoints.size() << " of " << c.points.size() << " points selected (" << c.layout << ")";
    if (!c.polygons.empty()) {
        text << ", " << c.selectedPolygons.size() << " of " << c.polygons.size() << " polygons";
    }
    if (!c.edges.empty()) {
        text << ", " << c.selectedEdges.size() << " of " << c.edges.size() << " edges";
    }
    text << ", build " << c.build << ", ";
    if (c.selectionMode >= 0 && c.selectionMode < 4) {
        text << kModeNames[c.selectionMode] << " mode";
    } else {
        text << "mode " << c.selectionMode;
    }
    if (c.withdrawn) {
        text << ", \"" << standin::serviceName(*c.withdrawn) << "\" withdrawn";
    }
    if (c.editBeginFails) {
        text << ", editBegin fails";
    }
    if (c.editBeginExFails) {
        text << ", editBeginEx fails";
    }
    if (c.panelCreateFails) {
        text << ", panel create fails";
    }
    static constexpr const char *kKindNames[] = {"point", "polygon", "edge"};
    for (std::size_t kind = 0; kind < c.reportedCounts.size(); ++kind) {
        // Asks whether an answer is set, not whether it is nonzero: a reported count of 0 is shown
        // too.
        if (c.reportedCounts[kind]) {
            text << ", " << kKindNames[kind] << " count answers " << *c.reportedCounts[kind];
        }
    }
    if (!c.argument.empty()) {
        text << ", argument \"" << c.argument << "\"";
    }
    if (!c.panelScript.empty()) {
        text << ", panel \"" << c.panelScript << "\"";
    }
    return text.str();
}

// The case names elements by their place in its vectors, so they are added in that order, to a
// host whose mesh is still empty. Points come first because polygons and edges refer to them, and
// elements are selected once they exist.
void applyCase(const Case &c, standin::Host &host) {
    standin::Mesh &mesh = host.mesh();
    for (const Position &p : c.points) {
        mesh.addPoint(p);
    }
    for (const PolygonCase &polygon : c.polygons) {
        mesh.addPolygon(polygon.type, polygon.points, polygon.flags);
    }
    for (const auto &[first, second] : c.edges) {
        mesh.addEdge(first, second);
    }
    for (const int point : c.selectedPoints) {
        mesh.selectPoint(point);
    }
    for (const int polygon : c.selectedPolygons) {
        mesh.selectPolygon(polygon);
    }
    for (const int edge : c.selectedEdges) {
        mesh.selectEdge(edge);
    }
    host.setBuild(c.build);
    host.setSelectionMode(c.selectionMode);
    if (c.withdrawn) {
        host.withdraw(*c.withdrawn);
    }
    host.setEditBeginFails(c.editBeginFails);
    host.setEditBeginExFails(c.editBeginExFails);
    host.setPanelCreateFails(c.panelCreateFails);
    for (std::size_t kind = 0; kind < c.reportedCounts.size(); ++kind) {
        host.setReportedCount(static_cast<standin::ElementKind>(kind), c.reportedCounts[kind]);
    }
    host.setArgument(c.argument);
    host.setPanelScript(std::string_view(c.panelScript));
}

}  // namespace quorbel::validator
