// GetAngle end to end through the loaded module: points and edges, the reported text,
// and the silent exits.
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "tests/command_fixture.h"

namespace quorbel {
namespace {

using standin::Op;
using standin::Position;

// Each test builds a selection, runs the command and checks the reported text, the codes that
// ended the edit and the clipboard. A run that gives no angle still returns QB_RESULT_OK, so the
// tests tell the outcomes apart by messages and clipboard and not by the result.
class GetAngle : public testing::CommandTest {
  protected:
    // This known text is what expectNothingReported("before") looks for. It is set once per test,
    // so that check only holds while no earlier run of the same test has reported an angle.
    void SetUp() override { standin::setClipboardText("before"); }

    // This name hides both run overloads of the base, so the base call must be qualified.
    int run() { return CommandTest::run("GetAngle"); }

    // Selects the edge between two new points; gives the points' indices.
    std::pair<int, int> selectEdge(const Position &a, const Position &b) {
        // Both points are new on each call, so two edges made here never share a point index, even
        // at equal coordinates.
        const int first = host_.mesh().addPoint(a);
        const int second = host_.mesh().addPoint(b);
        host_.mesh().selectEdge(host_.mesh().addEdge(first, second));
        return {first, second};
    }

    void expectSilentDiscard() {
        // Exactly one edit was begun and discarded. An empty list would mean that the command left
        // before it opened one.
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        EXPECT_TRUE(host_.messages().empty());
        expectNothingReported("before");
    }
};

// The angle lies at v, between the arms to a and c. In "straight" the unit arms (1,0,0) and
// (-1,0,0) have the dot product -1, hence 180; a zero arm gives the dot product 0, hence 90.
TEST_F(GetAngle, PointsModeMeasuresAtTheSecondPoint) {
    const struct {
        const char *name;
        Position a, v, c;
        const char *text;
    } rows[] = {
        {"right", {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, "90"},
        {"straight", {1, 0, 0}, {0, 0, 0}, {-1, 0, 0}, "180"},
        {"zero", {1, 0, 0}, {0, 0, 0}, {2, 0, 0}, "0"},
        {"first point on the vertex: a zero arm", {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, "90"},
        // The unit arms' dot product rounds past 1; clamped, it is exactly 0.
        {"same direction, rounding past one", {2, 3, 1}, {0, 0, 0}, {4, 6, 2.0000000000002}, "0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The two builds lie on either side of 998, where the command changes the service that it
        // reads positions through.
        for (unsigned build : {997u, 998u}) {
            SCOPED_TRACE(build);
            // Without a fresh mesh the points of the last pass would stay selected and come first,
            // and the first three decide the angle.
            host_.mesh() = {};
            host_.setBuild(build);
            selectPoints({row.a, row.v, row.c});
            ASSERT_EQ(run(), QB_RESULT_OK);
            expectReported(row.text);
            EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
            EXPECT_EQ(host_.count(build >= 998 ? Op::PointPosition : Op::PointInfo), 3);
        }
    }
}

TEST_F(GetAngle, AnAngleThatIsNotANumberIsRefused) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // NaN times 0 is still NaN, so the first position spoils the dot product even though the other
    // arm, (0,1,0), has no x part.
    for (const Position &a : {Position{kNaN, 0, 0}, Position{1, kNaN, kNaN}}) {
        host_.mesh() = {};
        selectPoints({a, {0, 0, 0}, {0, 1, 0}});
        ASSERT_EQ(run(), QB_RESULT_OK);
        expectOneMessage(Op::Info, "out of range");
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        expectNothingReported("before");
    }
}

TEST_F(GetAngle, PointsBeyondTheThirdAreIgnored) {
    // The fourth point would show if it were used: taken as the end of the second arm, it would
    // give 135 instead of 90.
    selectPoints({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, -1, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("90");
}

TEST_F(GetAngle, EdgesModeMeasuresAtTheSharedPointWhicheverEndComesFirst) {
    host_.setSelectionMode(QB_MODE_EDGES);
    const Position origin{0, 0, 0};
    const Position x{1, 0, 0};
    const Position z{0, 0, 2};
    // The four passes cover each order of the two edges' ends. Measuring at the wrong end would
    // show: at px the angle is about 63.4, not 90.
    for (bool flipFirst : {false, true}) {
        for (bool flipSecond : {false, true}) {
            SCOPED_TRACE(::testing::Message() << flipFirst << flipSecond);
            host_.mesh() = {};
            const int o = host_.mesh().addPoint(origin);
            const int px = host_.mesh().addPoint(x);
            const int pz = host_.mesh().addPoint(z);
            host_.mesh().selectEdge(flipFirst ? host_.mesh().addEdge(px, o) : host_.mesh().addEdge(o, px));
            host_.mesh().selectEdge(flipSecond ? host_.mesh().addEdge(pz, o) : host_.mesh().addEdge(o, pz));
            ASSERT_EQ(run(), QB_RESULT_OK);
            expectReported("90");
            // Edges mode opens its edit with EditBeginEx, where points mode uses EditBegin.
            EXPECT_EQ(host_.count(Op::EditBeginEx), 1);
        }
    }
}

TEST_F(GetAngle, EdgesBeyondTheSecondAreIgnored) {
    host_.setSelectionMode(QB_MODE_EDGES);
    const int o = host_.mesh().addPoint({0, 0, 0});
    const int a = host_.mesh().addPoint({1, 0, 0});
    const int b = host_.mesh().addPoint({-1, 0, 0});
    const int c = host_.mesh().addPoint({0, 1, 0});
    host_.mesh().selectEdge(host_.mesh().addEdge(o, a));
    host_.mesh().selectEdge(host_.mesh().addEdge(o, b));
    // The third edge is perpendicular to the other two, so using it in place of either would give
    // 90.
    host_.mesh().selectEdge(host_.mesh().addEdge(o, c));
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectReported("180");
}

TEST_F(GetAngle, EdgesWithoutASharedPointAreTold) {
    host_.setSelectionMode(QB_MODE_EDGES);
    // The two calls make four points with four indices. Sharing goes by the point itself and not
    // by its coordinates.
    selectEdge({0, 0, 0}, {1, 0, 0});
    selectEdge({0, 0, 0}, {0, 1, 0});  // the same place, but other points
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectOneMessage(Op::Info, "Edges are not Shared Points");
    EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
    expectNothingReported("before");
}

TEST_F(GetAngle, SilentExits) {
    // Two points, or one edge: nothing happens.
    selectPoints({{1, 0, 0}, {0, 0, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectSilentDiscard();

    host_.mesh() = {};
    host_.setSelectionMode(QB_MODE_EDGES);
    selectEdge({0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectSilentDiscard();

    // Counted enough, delivered too few: only delivered identifiers are read.
    host_.mesh() = {};
    host_.setSelectionMode(QB_MODE_POINTS);
    selectPoints({{1, 0, 0}, {0, 0, 0}});
    // The host claims three points but delivers two, so a check of the count alone would let the
    // run go on to a third point that never came.
    host_.setReportedCount(standin::ElementKind::Point, 3);
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectSilentDiscard();
    // The shortfall is noticed before the first position is read.
    EXPECT_EQ(host_.count(Op::PointPosition), 0);

    host_.mesh() = {};
    host_.setSelectionMode(QB_MODE_EDGES);
    selectEdge({0, 0, 0}, {1, 0, 0});
    host_.setReportedCount(standin::ElementKind::Edge, 2);
    ASSERT_EQ(run(), QB_RESULT_OK);
    expectSilentDiscard();
}

TEST_F(GetAngle, UnsupportedModesWarnWithoutAnEdit) {
    const struct {
        int mode;
        const char *second;
    } rows[] = {{QB_MODE_POLYGONS, "POLYGON"}, {QB_MODE_VOLUME, "VOLUME"}, {-1, "VOLUME"}};
    // This selection would give 90 in points mode, so the warnings below come from the mode alone.
    selectPoints({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}});
    for (const auto &row : rows) {
        SCOPED_TRACE(row.second);
        host_.setSelectionMode(row.mode);
        ASSERT_EQ(run(), QB_RESULT_OK);
        expectOneMessage(Op::Warning, "Not Support.", std::string(row.second));
        EXPECT_EQ(host_.count(Op::EditBegin) + host_.count(Op::EditBeginEx), 0);
    }
}

TEST_F(GetAngle, MissingServicesAndEdits) {
    selectPoints({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}});
    host_.withdraw(standin::Service::StateQuery);
    EXPECT_EQ(run(), QB_RESULT_MISSING_SERVICE);
    // The service is put back so that the next failure can only come from the edit.
    host_.offer(standin::Service::StateQuery);
    host_.setEditBeginFails(true);
    EXPECT_EQ(run(), QB_RESULT_MISSING_SERVICE);
    host_.setSelectionMode(QB_MODE_EDGES);
    // Edges mode begins its edit by the other call, so it needs a failure switch of its own.
    host_.setEditBeginExFails(true);
    EXPECT_EQ(run(), QB_RESULT_MISSING_SERVICE);
    EXPECT_TRUE(host_.messages().empty());
}

}  // namespace
}  // namespace quorbel
