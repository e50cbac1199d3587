// GetLength end to end through the loaded module: each selection mode, the reported
// text, and every refusal.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "geometry/length.h"
#include "tests/command_fixture.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace quorbel {
namespace {

using standin::Op;
using standin::Position;

// Formats a double to 16 significant digits, so that a computed length can be compared with the
// reported text as a string. The longest result, with sign, point and a three-digit exponent,
// takes 23 characters and fits the buffer.
std::string text(double value) {
    char buffer[40];
    static_cast<void>(std::snprintf(buffer, sizeof buffer, "%.16g", value));
    return buffer;
}

// Lengths that are easy to work out by hand are written into the tests, while bent curves are
// compared with expectedCurve. That helper calls the project's own curveLength, so a match shows
// that the flags and the sample count were applied as expected; the rows with known lengths are
// what check the curve itself.
class GetLength : public testing::CommandTest {
  protected:
    void SetUp() override { standin::setClipboardText("before"); }

    // The single parameter is the command's argument, not the command as in the base class, whose
    // overloads this one hides. The argument is set on every run, so a plain run() also clears one
    // left by an earlier run.
    int run(std::string_view argument = "") {
        host_.setArgument(std::string(argument));
        return CommandTest::run("GetLength");
    }

    // Adds a polygon of new points and selects it; gives its index.
    int addPolygon(std::uint32_t type, std::initializer_list<Position> points, std::uint32_t flags = 0,
                   bool selected = true) {
        // A polygon refers to its points by index, so the points must be in the mesh first. They
        // are added but not selected.
        std::vector<int> indices;
        for (const Position &p : points) {
            indices.push_back(host_.mesh().addPoint(p));
        }
        const int polygon = host_.mesh().addPolygon(type, indices, flags);
        if (selected) {
            host_.mesh().selectPolygon(polygon);
        }
        return polygon;
    }

    void selectEdge(const Position &a, const Position &b) {
        // The language does not fix which addPoint call runs first, so either end may get the
        // lower index. That does no harm here, because a length is the same from both ends.
        const int edge = host_.mesh().addEdge(host_.mesh().addPoint(a), host_.mesh().addPoint(b));
        host_.mesh().selectEdge(edge);
    }

    // The length the module must report for a curve, computed here by the geometry.
    static double expectedCurve(const std::vector<Position> &points, std::uint32_t flags, std::int32_t samples) {
        std::vector<SelectedPoint> records;
        records.reserve(points.size());
        for (const Position &p : points) {
            records.push_back({p[0], p[1], p[2], nullptr});
        }
        // A flagged end point shapes the curve but is not on the measured part, so both flags must
        // be passed on for the lengths to agree.
        const bool start = (flags & QB_FLAG_CURVE_START_CONTROL) != 0;
        const bool end = (flags & QB_FLAG_CURVE_END_CONTROL) != 0;
        // The caller supplies the work space: two records for each control point, whose number
        // depends on the flags as well as on the points. The cast comes before the multiplication,
        // so the doubling is done in size_t.
        std::vector<SelectedPoint> work(
            2 * static_cast<std::size_t>(curveControlPointCount(static_cast<int>(points.size()), start, end)));
        // No length is negative, so if curveLength left this value untouched the comparison with
        // the reported text would fail.
        double length = -1;
        curveLength(length, records.data(), static_cast<int>(records.size()), start, end, samples, work.data());
        return length;
    }
};

TEST_F(GetLength, PointsModeMeasuresTheOpenPathInSelectionOrder) {
    selectPoints({{0, 0, 0}, {3, 4, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("5");

    host_.mesh() = {};
    // The segments add up to 1 + 1. A closed path would add the diagonal and give about 3.41.
    selectPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("2");  // no closing segment
    // The edit is ended, discarding, before the value is reported.
    EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
    // The list is copied once, so both searches below run over the same container and their
    // iterators can be compared.
    const auto ops = host_.ops();
    EXPECT_LT(std::find(ops.begin(), ops.end(), Op::Done), std::find(ops.begin(), ops.end(), Op::Info));
}

TEST_F(GetLength, PointsModeByTheLegacyScan) {
    // This point comes first in the mesh, so a scan that took unselected points as well would add
    // about 15.6 to the length.
    host_.mesh().addPoint({9, 9, 9});  // not selected
    selectPoints({{0, 0, 0}, {0, 0, 7}});
    host_.setBuild(997);
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("7");
    // One scan call serves the whole mesh; it is not repeated for each point.
    EXPECT_EQ(host_.count(Op::PointScan), 1);
}

TEST_F(GetLength, PolygonsModeMeasuresLoopsAndCurves) {
    const double root2 = std::sqrt(2.0);
    // Faces and bones are closed loops: the triangle gives 3 + 4 + 5 = 12, and the two-point bone
    // counts its segment twice, 2 + 2 = 4. With one sample per span a curve shrinks to the chords
    // between its points, here two of length root 2.
    const struct {
        const char *name;
        std::uint32_t type;
        std::vector<Position> points;
        std::uint32_t flags;
        const char *argument;
        double length;
    } rows[] = {
        {"3-4-5 triangle", QB_POLYGON_FACE, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, 0, "", 12},
        {"skelegon: there and back", QB_POLYGON_BONE, {{0, 0, 0}, {0, 2, 0}}, 0, "", 4},
        {"one sample per span ends at each span's end",
         QB_POLYGON_CURVE,
         {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}},
         0,
         "1",
         2 * root2},
        {"two points without flags: the straight span", QB_POLYGON_CURVE, {{1, 1, 1}, {1, 4, 5}}, 0, "", 5},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        host_.mesh() = {};
        std::vector<int> indices;
        for (const Position &p : row.points) {
            indices.push_back(host_.mesh().addPoint(p));
        }
        host_.mesh().selectPolygon(host_.mesh().addPolygon(row.type, indices, row.flags));
        host_.setSelectionMode(QB_MODE_POLYGONS);
        for (unsigned build : {997u, 998u}) {
            SCOPED_TRACE(build);
            host_.setBuild(build);
            ASSERT_EQ(run(row.argument), QB_RESULT_OK);
            ASSERT_EQ(host_.messages().size(), 1u);
            // The curve rows are sums of rounded square roots and may differ in the last digit, so
            // the text is read back as a number and not compared as a string.
            EXPECT_NEAR(std::stod(host_.messages()[0].first), row.length, 1e-12);
            EXPECT_EQ(host_.messages()[0].second, std::optional<std::string>("Copied"));
            EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        }
    }
}

TEST_F(GetLength, PolygonsModeReportsBeforeEndingTheEdit) {
    host_.setSelectionMode(QB_MODE_POLYGONS);
    addPolygon(QB_POLYGON_FACE, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("12");
    const auto ops = host_.ops();
    EXPECT_EQ(ops.back(), Op::Done);
    // This is the reverse of points mode, where the edit is ended before the report. Each order is
    // pinned by its own test.
    EXPECT_LT(std::find(ops.begin(), ops.end(), Op::Info), std::find(ops.begin(), ops.end(), Op::Done));
}

TEST_F(GetLength, StraightCurveMeasuresItsLength) {
    host_.setSelectionMode(QB_MODE_POLYGONS);
    addPolygon(QB_POLYGON_CURVE, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    ASSERT_EQ(host_.messages().size(), 1u);
    // Without an argument each of the two spans is walked in 50 steps, so the sum of 100 rounded
    // pieces is only near 2.
    EXPECT_NEAR(std::stod(host_.messages()[0].first), 2, 1e-12);
}

// "%.16g" rounds the longest lengths up past the largest double; the text on the
// clipboard must still read back as a number.
TEST_F(GetLength, ReportedTextReadsBackAsANumberUpToTheLargestDouble) {
    // The last two lengths need 17 digits. Rounded to 16 they would read 1.797693134862316e+308,
    // which is above the largest double and which strtod turns into infinity, so the text expected
    // is the 16-digit one just below. The second row has 16 digits already and stays as it is.
    const struct {
        double end;
        const char *text;
    } rows[] = {
        {1e308, "1e+308"},
        {1.797693134862315e308, "1.797693134862315e+308"},
        {1.7976931348623155e308, "1.797693134862315e+308"},
        {std::numeric_limits<double>::max(), "1.797693134862315e+308"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        host_.mesh() = {};
        selectPoints({{0, 0, 0}, {row.end, 0, 0}});
        ASSERT_EQ(run(), QB_RESULT_OK);
        expectReported(row.text);
        EXPECT_TRUE(std::isfinite(std::strtod(row.text, nullptr)));
    }
}

// The samples per span come from the argument, read as atoi reads it; the bent curve's
// length tells how many were taken.
TEST_F(GetLength, ArgumentGivesTheSamplesPerSpan) {
    // The points must not lie on a line: a straight curve has the same length for every sample
    // count and could not tell the rows apart.
    const std::vector<Position> bent = {{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 3, 1}};
    host_.setSelectionMode(QB_MODE_POLYGONS);
    addPolygon(QB_POLYGON_CURVE, {bent[0], bent[1], bent[2], bent[3]});
    // Reading stops at the first character that is not a digit, so "7x" gives 7, and leading
    // blanks and a plus sign are accepted. "abc" reads as 0, and a result of 0 or less falls back
    // to 50 samples.
    const struct {
        const char *argument;
        std::int32_t samples;
    } rows[] = {{"", 50}, {"abc", 50}, {"0", 50}, {"-4", 50}, {"10", 10}, {"7x", 7}, {"  +12", 12}, {"1", 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.argument);
        ASSERT_EQ(run(row.argument), QB_RESULT_OK);
        expectReported(text(expectedCurve(bent, 0, row.samples)));
    }
    // Shows that the comparison above can fail: 7 and 10 samples give different texts for this
    // curve.
    EXPECT_NE(text(expectedCurve(bent, 0, 7)), text(expectedCurve(bent, 0, 10)));
}

TEST_F(GetLength, CurveFlagsMakeEndPointsControlPointsOnly) {
    // Five points make four spans. One flag leaves three of them and both flags leave two, so
    // every case still has something to measure.
    const std::vector<Position> bent = {{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 3, 1}, {6, 3, 2}};
    host_.setSelectionMode(QB_MODE_POLYGONS);
    // Kept in the order of the flags in the loop: none, start, end, both.
    std::vector<std::string> reported;
    for (std::uint32_t flags : {0u, QB_FLAG_CURVE_START_CONTROL, QB_FLAG_CURVE_END_CONTROL,
                                QB_FLAG_CURVE_START_CONTROL | QB_FLAG_CURVE_END_CONTROL}) {
        SCOPED_TRACE(flags);
        host_.mesh() = {};
        addPolygon(QB_POLYGON_CURVE, {bent[0], bent[1], bent[2], bent[3], bent[4]}, flags);
        ASSERT_EQ(run("20"), QB_RESULT_OK);
        expectReported(text(expectedCurve(bent, flags, 20)));
        reported.push_back(host_.messages()[0].first);
    }
    // Each flag shortens the curve by a span.
    EXPECT_GT(std::stod(reported[0]), std::stod(reported[1]));
    // Index 3 has both flags and index 1 only the start flag, so this pair isolates the effect of
    // the end flag.
    EXPECT_GT(std::stod(reported[1]), std::stod(reported[3]));
}

TEST_F(GetLength, CurvesWithTooFewControlPointsAreAnError) {
    host_.setSelectionMode(QB_MODE_POLYGONS);
    // A span needs two points on the curve. Each row leaves one: three points less two flagged
    // ends, or two points less one. Two points without flags can be measured, as the table for
    // loops and curves shows.
    const struct {
        const char *name;
        std::initializer_list<Position> points;
        std::uint32_t flags;
    } rows[] = {
        {"three points, both flags",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         QB_FLAG_CURVE_START_CONTROL | QB_FLAG_CURVE_END_CONTROL},
        {"two points, start flag", {{0, 0, 0}, {1, 0, 0}}, QB_FLAG_CURVE_START_CONTROL},
        {"two points, end flag", {{0, 0, 0}, {1, 0, 0}}, QB_FLAG_CURVE_END_CONTROL},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        host_.mesh() = {};
        addPolygon(QB_POLYGON_CURVE, row.points, row.flags);
        ASSERT_EQ(run(), QB_RESULT_OK);
        // This refusal uses the error service, unlike the others, which use the info box or a
        // warning, yet the command still returns QB_RESULT_OK.
        expectOneMessage(Op::Error, "err");
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        expectNothingReported("before");
    }
}

TEST_F(GetLength, FirstMeasurablePolygonDecides) {
    host_.setSelectionMode(QB_MODE_POLYGONS);
    // The search must behave the same on both sides of build 998, where the way of reading the
    // mesh changes.
    for (unsigned build : {997u, 998u}) {
        SCOPED_TRACE(build);
        host_.setBuild(build);

        // A patch is skipped; the face after it is measured.
        host_.mesh() = {};
        // Measured as a loop, this square would give 36, so a result of 12 proves that it was
        // passed over.
        addPolygon(QB_POLYGON_PATCH, {{0, 0, 0}, {9, 0, 0}, {9, 9, 0}, {0, 9, 0}});
        addPolygon(QB_POLYGON_FACE, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
        ASSERT_EQ(run(), QB_RESULT_OK);
        expectReported("12");

        // A face of one point stops the search, though a later one could be measured.
        host_.mesh() = {};
        addPolygon(QB_POLYGON_FACE, {{5, 5, 5}});
        addPolygon(QB_POLYGON_FACE, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
        ASSERT_EQ(run(), QB_RESULT_OK);
        expectOneMessage(Op::Info, "poly is 1 pnt");
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});

        // Only patches, or nothing selected: nothing to measure.
        host_.mesh() = {};
        addPolygon(QB_POLYGON_PATCH, {{0, 0, 0}, {9, 0, 0}, {9, 9, 0}});
        // The last argument leaves this face unselected. It could be measured, so the refusal
        // shows that only selected polygons are considered.
        addPolygon(QB_POLYGON_FACE, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, 0, false);
        ASSERT_EQ(run(), QB_RESULT_OK);
        expectOneMessage(Op::Info, "need poly/skelegon/curve");
        // Now the patch is not selected either, and an empty selection gets the same message as
        // one with nothing to measure.
        host_.mesh().deselectAll();
        ASSERT_EQ(run(), QB_RESULT_OK);
        expectOneMessage(Op::Info, "need poly/skelegon/curve");
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
    }
}

TEST_F(GetLength, EdgesModeSumsTheEdges) {
    host_.setSelectionMode(QB_MODE_EDGES);
    host_.setBuild(997);  // edges are always read by the selection scan
    selectEdge({0, 0, 0}, {1, 0, 0});
    // The edges lie apart, and the gap between them is not counted: 1 + 2 = 3.
    selectEdge({5, 5, 5}, {5, 7, 5});
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("3");
    EXPECT_EQ(host_.count(Op::EditBeginEx), 1);
    EXPECT_EQ(host_.count(Op::EditBegin), 0);

    // Sharing a point, each edge still counts whole.
    host_.mesh() = {};
    const int a = host_.mesh().addPoint({0, 0, 0});
    const int b = host_.mesh().addPoint({1, 0, 0});
    const int c = host_.mesh().addPoint({1, 2, 0});
    host_.mesh().selectEdge(host_.mesh().addEdge(a, b));
    host_.mesh().selectEdge(host_.mesh().addEdge(b, c));
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("3");
}

TEST_F(GetLength, Refusals) {
    const struct {
        const char *name;
        int mode;
        Op service;
        const char *first;
        std::optional<std::string> second;
        // A selection that is too small is found only after the edit has begun, so that edit must
        // be ended with a discard. An unsupported mode is refused before one begins, and then
        // there must be no done code at all.
        bool editBegun;
    } rows[] = {
        {"one point", QB_MODE_POINTS, Op::Info, "need 2 pnts or more", std::nullopt, true},
        {"no polygon", QB_MODE_POLYGONS, Op::Info, "need poly/skelegon/curve", std::nullopt, true},
        {"no edge", QB_MODE_EDGES, Op::Info, "need 1 edge or more", std::nullopt, true},
        {"volume", QB_MODE_VOLUME, Op::Warning, "Not Support.", "VOLUME", false},
        {"a mode no host has", 9, Op::Warning, "Not Support.", "VOLUME", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        host_.mesh() = {};
        // The same single point is selected for every row: one too few for a path, and neither a
        // polygon nor an edge.
        selectPoints({{1, 2, 3}});
        host_.setSelectionMode(row.mode);
        ASSERT_EQ(run(), QB_RESULT_OK);
        expectOneMessage(row.service, row.first, row.second);
        EXPECT_EQ(host_.doneCodes(), row.editBegun ? std::vector<int>{QB_DONE_DISCARD} : std::vector<int>{});
        EXPECT_EQ(host_.count(Op::EditBegin) + host_.count(Op::EditBeginEx), row.editBegun ? 1 : 0);
        expectNothingReported("before");
    }
}

// A measurement that is not a number is refused like a place that is not one: the
// clipboard keeps what it held.
TEST_F(GetLength, AMeasurementThatIsNotANumberIsRefused) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The two kinds of value arise differently: a NaN coordinate makes the sum NaN, while an
    // infinite one of either sign makes it plus infinity. Both are refused with the same text.
    const struct {
        const char *name;
        int mode;
        Position a, b;
    } rows[] = {
        {"a path through a point not a number", QB_MODE_POINTS, {0, 0, 0}, {kNaN, 0, 0}},
        {"a path to infinity", QB_MODE_POINTS, {0, 0, 0}, {0, kInfinity, 0}},
        {"an edge to infinity", QB_MODE_EDGES, {0, 0, -kInfinity}, {0, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        host_.mesh() = {};
        host_.setSelectionMode(row.mode);
        if (row.mode == QB_MODE_EDGES) {
            selectEdge(row.a, row.b);
        } else {
            selectPoints({row.a, row.b});
        }
        ASSERT_EQ(run(), QB_RESULT_OK);
        expectOneMessage(Op::Info, "out of range");
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        expectNothingReported("before");
    }
}

TEST_F(GetLength, MissingServicesAndEdits) {
    selectPoints({{0, 0, 0}, {3, 4, 0}});
    host_.withdraw(standin::Service::StateQuery);
    EXPECT_EQ(run(), QB_RESULT_MISSING_SERVICE);
    // Without the state service the command gives up before it opens an edit, so there is none to
    // end.
    EXPECT_EQ(host_.count(Op::EditBegin), 0);
    host_.offer(standin::Service::StateQuery);

    // Points and polygons both begin their edit with EditBegin, so one switch makes both fail.
    for (int mode : {QB_MODE_POINTS, QB_MODE_POLYGONS}) {
        host_.setSelectionMode(mode);
        host_.setEditBeginFails(true);
        EXPECT_EQ(run(), QB_RESULT_MISSING_SERVICE);
        EXPECT_TRUE(host_.messages().empty());
        // Switched off again so that the failure in edges mode below can only come from
        // EditBeginEx.
        host_.setEditBeginFails(false);
    }
    host_.setSelectionMode(QB_MODE_EDGES);
    host_.setEditBeginExFails(true);
    EXPECT_EQ(run(), QB_RESULT_MISSING_SERVICE);
    EXPECT_TRUE(host_.messages().empty());
}

TEST_F(GetLength, WithoutHostDisplayNothingIsReported) {
    selectPoints({{0, 0, 0}, {3, 4, 0}});
    // The clipboard depends on this service too: without it the value is neither shown nor copied,
    // though the measurement counts as a success and the edit is still ended.
    host_.withdraw(standin::Service::HostDisplay);
    ASSERT_EQ(run(), QB_RESULT_OK);
    EXPECT_TRUE(host_.messages().empty());
    expectNothingReported("before");
    EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
}

TEST_F(GetLength, InconsistentHostsAreMeasuredOnWhatArrived) {
    selectPoints({{0, 0, 0}, {3, 4, 0}, {3, 4, 10}});
    // The smaller of the claimed and the delivered number decides. Seven are claimed and three
    // arrive, so the path is 5 + 10 = 15; with two claimed, only the first segment counts.
    host_.setReportedCount(standin::ElementKind::Point, 7);
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("15");
    host_.setReportedCount(standin::ElementKind::Point, 2);
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("5");  // the third delivery is ignored

    host_.mesh() = {};
    host_.setSelectionMode(QB_MODE_EDGES);
    selectEdge({0, 0, 0}, {1, 0, 0});
    selectEdge({0, 0, 0}, {0, 2, 0});
    // The same rule holds for edges of length 1 and 2: one claimed gives 1, and five claimed give
    // the 3 of the two that arrive.
    host_.setReportedCount(standin::ElementKind::Edge, 1);
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("1");
    host_.setReportedCount(standin::ElementKind::Edge, 5);
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("3");
}

// A hundred-point curve at a million samples per span: the samples are walked, not
// stored, so this takes seconds and no more memory than a short run.
TEST_F(GetLength, ManySamplesPerSpanNeedNoMoreMemory) {
    host_.setSelectionMode(QB_MODE_POLYGONS);
    std::vector<int> indices;
    std::vector<Position> curve;
    for (int i = 0; i < 100; ++i) {
        // The curve has to bend, or the chords would match it at every sample count and the two
        // runs could not differ.
        curve.push_back({1.0 * i, std::sin(0.3 * i), 0.01 * i * i});
        indices.push_back(host_.mesh().addPoint(curve.back()));
    }
    host_.mesh().selectPolygon(host_.mesh().addPolygon(QB_POLYGON_CURVE, indices));
    // This run also comes first so that the memory any run needs is already part of the peak when
    // the baseline is taken.
    ASSERT_EQ(run("1000"), QB_RESULT_OK);
    const double coarse = std::stod(host_.messages().at(0).first);
#if !defined(_WIN32)
    // The peak of a process never falls, so the difference between the two readings is what the
    // long run added at its highest point.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
#endif
    // The 99 spans take 99 million samples. At three doubles each, storing them would need over 2
    // GB, far beyond the limit checked below.
    ASSERT_EQ(run("1000000"), QB_RESULT_OK);
    const double fine = std::stod(host_.messages().at(0).first);
#if !defined(_WIN32)
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes of peak memory added";
#endif
    // More samples lie closer to the curve: the path grows toward its arc length.
    EXPECT_GE(fine, coarse);
    // The gap between chords and curve shrinks with the square of the step, so at 1000 samples per
    // span it is already tiny. A larger difference would point to samples lost or to rounding that
    // builds up over the long walk.
    EXPECT_NEAR(fine, coarse, 1e-5 * coarse);
}

}  // namespace
}  // namespace quorbel
