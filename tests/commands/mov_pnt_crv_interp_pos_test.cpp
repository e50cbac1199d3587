// MovPntCrvInterpPos end to end through the loaded module.
#include <gtest/gtest.h>
#include <vector>

#include "tests/command_fixture.h"

namespace quorbel {
namespace {

using standin::Op;
using standin::Position;

// Checks that the command spreads the points selected after the first four evenly along the curve
// span between the second and third, whose end tangents come from all four. Each test fills the
// mesh with selectPoints, calls run and then reads what the host recorded: moves, messages, done
// codes and the call log. The mesh outlives a run, so the tests that loop over cases empty it
// first. A refusal still returns QB_RESULT_OK and shows only in the discarded edit.
class MovPntCrvInterpPos : public testing::CommandTest {
  protected:
    int run() { return CommandTest::run("MovPntCrvInterpPos"); }
};

// The expected tangents weight each chord by the length of its neighbour. With chord lengths 1, 2
// and 4, T1 = (2 * (1, 0, 0) + 1 * (0, 2, 0)) / 3 and T2 = (4 * (0, 2, 0) + 2 * (0, 0, 4)) / 6.
TEST_F(MovPntCrvInterpPos, FifthPointGoesToTheMiddleOfTheSpan) {
    // T1 = (2/3, 2/3, 0) and T2 = (0, 4/3, 4/3), so the middle of the span is
    // (P1 + P2) / 2 + (T1 - T2) / 8 = (13/12, 11/12, -1/6).
    selectPoints({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 4}, {50, -50, 50}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    ASSERT_EQ(host_.moves().size(), 1u);
    EXPECT_EQ(host_.moves()[0].point, 4);
    testing::expectNear(host_.moves()[0].position, {13.0 / 12, 11.0 / 12, -1.0 / 6}, 1e-15);
    EXPECT_TRUE(host_.messages().empty());
    testing::expectNear(host_.mesh().points()[4].position, {13.0 / 12, 11.0 / 12, -1.0 / 6}, 1e-15);
    // The control points shape the curve but must stay where they are.
    EXPECT_EQ(host_.mesh().points()[1].position, (Position{1, 0, 0}));
    EXPECT_EQ(host_.mesh().points()[3].position, (Position{1, 2, 4}));
}

// The control points are asked for in selection order, by either build's rule.
TEST_F(MovPntCrvInterpPos, ReadsTheControlPointsInSelectionOrder) {
    for (const unsigned build : {997u, 998u}) {
        SCOPED_TRACE(build);
        host_.mesh() = {};
        host_.setBuild(build);
        selectPoints({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 4}, {50, -50, 50}});
        ASSERT_EQ(run(), QB_RESULT_OK);
        std::vector<int> read;
        for (const standin::Call &call : host_.calls()) {
            // From build 998 on the positions are read through PointPosition, before that through
            // PointInfo; reading through the other one leaves the list short.
            if (call.op == (build >= 998 ? Op::PointPosition : Op::PointInfo)) {
                read.push_back(call.element);
            }
        }
        EXPECT_EQ(read, (std::vector<int>{0, 1, 2, 3}));
    }
}

TEST_F(MovPntCrvInterpPos, EvenlySpacedLineSpreadsThePointsEvenly) {
    selectPoints({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {7, 0, 0}, {8, 0, 0}, {9, 0, 0}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    ASSERT_EQ(host_.moves().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Both tangents equal the chord (1, 1, 0) here, so the curve is the straight line P1 + t *
        // (1, 1, 0). Three moved points cut the span into four parts, and the first lands at 1.25.
        const double t = (i + 1) / 4.0;
        EXPECT_EQ(host_.moves()[static_cast<std::size_t>(i)].point, 4 + i);
        testing::expectNear(host_.moves()[static_cast<std::size_t>(i)].position, {1 + t, 1 + t, 0});
    }
}

TEST_F(MovPntCrvInterpPos, CoincidentControlPoints) {
    const struct {
        const char *name;
        Position p0, p1, p2, p3;
        Position middle;  // where the fifth point lands
    } rows[] = {
        // T1 = 0, T2 = (1, 0, 0): (P1 + P2) / 2 - T2 / 8.
        {"P0 on P1", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0.375, 0, 0}},
        // T1 = (1, 0, 0), T2 = 0: (P1 + P2) / 2 + T1 / 8.
        {"P3 on P2", {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0.625, 0, 0}},
        // Both tangents zero: every point goes onto P1.
        {"P1 on P2", {0, 0, 0}, {2, 2, 2}, {2, 2, 2}, {5, 0, 0}, {2, 2, 2}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        host_.mesh() = {};
        selectPoints({row.p0, row.p1, row.p2, row.p3, {9, 9, 9}});
        ASSERT_EQ(run(), QB_RESULT_OK);
        ASSERT_EQ(host_.moves().size(), 1u);
        testing::expectNear(host_.moves()[0].position, row.middle, 1e-15);
    }
}

TEST_F(MovPntCrvInterpPos, CallsTheHostInItsOrder) {
    selectPoints({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {9, 9, 9}, {8, 8, 8}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    // Only four positions are read although six points are selected: where the last two land
    // depends on the control points and on their place in the selection, not on where they were.
    const std::vector<Op> expected = {
        Op::EditBegin,     Op::PointCount,    Op::Lookup,        Op::ScanSelectedPoints,
        Op::PointPosition, Op::PointPosition, Op::PointPosition, Op::PointPosition,
        Op::PntMove,       Op::PntMove,       Op::Done,
    };
    EXPECT_EQ(host_.ops(), expected);
    EXPECT_EQ(host_.calls()[2].element, static_cast<int>(standin::Service::ProductInfo));
    EXPECT_EQ(host_.calls()[3].args, (std::array<int, 4>{1, 1, 0, 0}));
}

TEST_F(MovPntCrvInterpPos, RefusesSilentlyWhenTheSpanOverflows) {
    // Chords near the largest double have infinite lengths: the tangents are not numbers.
    selectPoints({{-1.7e308, 0, 0}, {0, 0, 0}, {1.7e308, 0, 0}, {0, 1, 0}, {1, 1, 1}});
    ASSERT_EQ(run(), QB_RESULT_OK);
    EXPECT_TRUE(host_.moves().empty());
    EXPECT_TRUE(host_.messages().empty());
    EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
    EXPECT_EQ(host_.mesh().points()[4].position, (Position{1, 1, 1}));
}

}  // namespace
}  // namespace quorbel
