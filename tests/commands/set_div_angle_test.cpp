// SetDivAngle end to end through the loaded module.
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

#include "tests/command_fixture.h"

namespace quorbel {
namespace {

using standin::Op;
using standin::Position;

// Checks the command that takes the angle at the second selected point, between the first and the
// third, and turns each further point onto a ray that divides it evenly, at the point's own
// distance from the vertex. Each test selects points, calls run and compares the recorded moves,
// done codes and the one message. A refusal also returns QB_RESULT_OK, so it is told apart by the
// discarded edit and the message text.
class SetDivAngle : public testing::CommandTest {
  protected:
    int run() { return CommandTest::run("SetDivAngle"); }

    // The size check is fatal because the lines below index the first message. It ends only this
    // helper, so the calling test goes on after a failure.
    void expectOneInfo(const std::string &text) {
        ASSERT_EQ(host_.messages().size(), 1u);
        EXPECT_EQ(host_.messages()[0].service, Op::Info);
        EXPECT_EQ(host_.messages()[0].first, text);
        EXPECT_FALSE(host_.messages()[0].second.has_value());
    }
};

TEST_F(SetDivAngle, FourthPointGoesOntoTheBisector) {
    selectPoints({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, -2, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    ASSERT_EQ(host_.moves().size(), 1u);
    EXPECT_EQ(host_.moves()[0].point, 3);
    // The point lies 2 from the vertex and half of 90 degrees is 45, giving 2 * cos 45 = sqrt 2 on
    // both axes.
    testing::expectNear(host_.moves()[0].position, {std::sqrt(2.0), std::sqrt(2.0), 0});
    // Angle and axis are both negated: -45 degrees about -z is the same turn as 45 about +z.
    expectOneInfo("Rot -45, Axis 0/0/-1");
    // The kept edit reached the mesh; the angle's own points did not move.
    testing::expectNear(host_.mesh().points()[3].position, {std::sqrt(2.0), std::sqrt(2.0), 0});
    EXPECT_EQ(host_.mesh().points()[0].position, (Position{1, 0, 0}));
    EXPECT_EQ(host_.mesh().points()[2].position, (Position{0, 1, 0}));
}

TEST_F(SetDivAngle, SpreadsFurtherPointsInSelectionOrder) {
    // Two further points divide 90 degrees into steps of 30. The fourth point starts off the plane
    // at (0, 0, 10), yet only its distance of 10 counts.
    selectPoints({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 10}, {-3, 0, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    const double deg = std::numbers::pi / 180;
    ASSERT_EQ(host_.moves().size(), 2u);
    EXPECT_EQ(host_.moves()[0].point, 3);
    testing::expectNear(host_.moves()[0].position, {10 * std::cos(30 * deg), 10 * std::sin(30 * deg), 0});
    EXPECT_EQ(host_.moves()[1].point, 4);
    testing::expectNear(host_.moves()[1].position, {3 * std::cos(60 * deg), 3 * std::sin(60 * deg), 0});
    expectOneInfo("Rot -30, Axis 0/0/-1");
}

TEST_F(SetDivAngle, CallsTheHostInTheSkeletonsOrder) {
    selectPoints({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    // All five positions are read before the first move, and the message comes after the edit has
    // ended.
    const std::vector<Op> expected = {
        Op::Lookup,        Op::Lookup,        Op::EditBegin,     Op::PointCount,    Op::ScanSelectedPoints,
        Op::PointPosition, Op::PointPosition, Op::PointPosition, Op::PointPosition, Op::PointPosition,
        Op::PntMove,       Op::PntMove,       Op::Done,          Op::Info,
    };
    EXPECT_EQ(host_.ops(), expected);
    EXPECT_EQ(host_.calls()[0].element, static_cast<int>(standin::Service::Messages));
    EXPECT_EQ(host_.calls()[1].element, static_cast<int>(standin::Service::ProductInfo));
    EXPECT_EQ(host_.calls()[2].args, (std::array<int, 4>{0, 0, 2, 0}));
    EXPECT_EQ(host_.calls()[3].args, (std::array<int, 4>{1, 1, 0, 0}));
    EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_KEEP});
}

// Where the first three points make no plane there is no angle to divide: the command
// refuses rather than hand positions without a number to the host.
TEST_F(SetDivAngle, RefusesFirstPointsThatMakeNoPlane) {
    // In the first two rows the rays from the vertex are opposite, so many planes hold both; in
    // the others a ray has no length.
    const struct {
        const char *name;
        Position p0, p1, p2;
    } rows[] = {
        {"collinear", {0, 0, 0}, {1, 1, 0}, {3, 3, 0}},
        {"straight angle", {-1, 0, 0}, {0, 0, 0}, {2, 0, 0}},
        {"first point on the vertex", {1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
        {"all three coincident", {4, 4, 4}, {4, 4, 4}, {4, 4, 4}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        host_.mesh() = {};
        selectPoints({row.p0, row.p1, row.p2, {9, 9, 9}, {8, 8, 8}});
        ASSERT_EQ(run(), QB_RESULT_OK);
        EXPECT_TRUE(host_.moves().empty());
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        expectOneInfo("no plane");
        EXPECT_EQ(host_.mesh().points()[3].position, (Position{9, 9, 9}));
    }
}

TEST_F(SetDivAngle, RefusesPositionsThatOverflow) {
    // The last point's distance from the vertex is about 2.4e308, beyond the largest double. The
    // fourth point could be placed, but it must not move either: one bad position refuses the
    // whole edit.
    selectPoints({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1.7e308, -1.7e308, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    EXPECT_TRUE(host_.moves().empty());
    EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
    expectOneInfo("out of range");
}

}  // namespace
}  // namespace quorbel
