// Tests of SetQuorbel's pairing rules and placements.
#include "geometry/pair_length.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

#include "expect.h"
#include "tests/tiny_scales.h"

namespace quorbel {
namespace {

using test::expectVector;

// One call of the placePairs callback. The tests keep the calls in the order they arrive, so they
// can check which point moved, where it went and when.
struct Visit {
    int index;
    Vector3d position;
};

// Five gathered points whose differences along every pair used below have whole lengths:
// |P1 - P0| = 5, |P2 - P0| = 13, |P3 - P0| = 12, |P4 - P0| = 7, |P2 - P1| = 12, |P3 - P2| = 5.
class PlacePairsTest : public ::testing::Test {
  protected:
    // P0 is the origin, so a point paired with it ends at its own coordinates scaled by length /
    // distance. At length 10, P1 goes to (3, 4, 0) * 10 / 5 = (6, 8, 0).
    const std::vector<SelectedPoint> points_{
        {0, 0, 0, nullptr}, {3, 4, 0, nullptr}, {3, 4, 12, nullptr}, {0, 0, 12, nullptr}, {2, 3, 6, nullptr},
    };

    // Runs placePairs on the first count fixture points and returns its callbacks in order. Only
    // the data pointer and count are passed on, so count must not exceed the five points held
    // here.
    std::vector<Visit> place(PairingMode mode, int count, double length) const {
        std::vector<Visit> visits;
        // The lambda holds visits by reference, so the positions have to be reported before
        // placePairs returns; a callback kept for later would refer to a dead local.
        placePairs(mode, points_.data(), count, length, [&](int index, const Vector3d &position) {
            visits.push_back({index, position});
        });
        return visits;
    }
};

TEST(PairAt, PairsInMoveOrder) {
    // The rows spell out each mode's indexing for n points. Consecutive gives (2i, 2i+1) and
    // Mirrored (i, n-2-i), both for n/2 pairs rounded down; Circle gives (0, i+1) for n-1 pairs.
    // With seven points Mirrored yields (0, 5), (1, 4), (2, 3), and P[6] has no partner.
    const struct {
        const char *name;
        PairingMode mode;
        int count;
        std::vector<PointPair> pairs;
    } rows[] = {
        {"1 : 2, no pair", PairingMode::Consecutive, 1, {}},
        {"1 : 2, two", PairingMode::Consecutive, 2, {{0, 1}}},
        {"1 : 2, odd leaves the last", PairingMode::Consecutive, 5, {{0, 1}, {2, 3}}},
        {"1 : 2, six", PairingMode::Consecutive, 6, {{0, 1}, {2, 3}, {4, 5}}},
        {"1:n/2, no pair", PairingMode::Mirrored, 0, {}},
        // Counted back from P[n-2], so the only pair of two points is P[0] with itself.
        {"1:n/2, two", PairingMode::Mirrored, 2, {{0, 0}}},
        {"1:n/2, three", PairingMode::Mirrored, 3, {{0, 1}}},
        {"1:n/2, four ends on itself", PairingMode::Mirrored, 4, {{0, 2}, {1, 1}}},
        {"1:n/2, five", PairingMode::Mirrored, 5, {{0, 3}, {1, 2}}},
        {"1:n/2, seven", PairingMode::Mirrored, 7, {{0, 5}, {1, 4}, {2, 3}}},
        {"circle, no pair", PairingMode::Circle, 1, {}},
        {"circle, two", PairingMode::Circle, 2, {{0, 1}}},
        {"circle, four", PairingMode::Circle, 4, {{0, 1}, {0, 2}, {0, 3}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Stops the test when the counts differ, because the loop below runs to pairCount and
        // would otherwise index past the end of row.pairs.
        ASSERT_EQ(pairCount(row.mode, row.count), static_cast<int>(row.pairs.size()));
        for (int i = 0; i < pairCount(row.mode, row.count); ++i) {
            const PointPair pair = pairAt(row.mode, row.count, i);
            EXPECT_EQ(pair.first, row.pairs[static_cast<std::size_t>(i)].first) << "pair " << i;
            EXPECT_EQ(pair.second, row.pairs[static_cast<std::size_t>(i)].second) << "pair " << i;
        }
    }
}

// Every pair of every mode stays within the gathered points, and in mode 1 P[n-1] is
// never used.
TEST(PairAt, StaysWithinTheGatheredPoints) {
    for (const PairingMode mode : {PairingMode::Consecutive, PairingMode::Mirrored, PairingMode::Circle}) {
        // Starting at 0 includes the counts too small to form a pair, where the inner loop has
        // nothing to visit. Running through odd and even counts covers both the leftover point and
        // the Mirrored pair that meets itself.
        for (int count = 0; count < 12; ++count) {
            SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(mode) << " count " << count);
            for (int i = 0; i < pairCount(mode, count); ++i) {
                const PointPair pair = pairAt(mode, count, i);
                EXPECT_GE(pair.first, 0);
                // Equality is allowed because an even Mirrored count ends with a point paired with
                // itself, such as (1, 1) for four points.
                EXPECT_LE(pair.first, pair.second);
                // Mirrored counts back from n-2, so its upper bound is one lower than in the other
                // modes: with five points the highest index is 3.
                EXPECT_LT(pair.second, mode == PairingMode::Mirrored ? count - 1 : count);
            }
        }
    }
}

TEST(PlaceAtLength, MovesAlongTheLineFromTheAnchor) {
    // The expected point is anchor + (moved - anchor) * length / distance. In the first row the
    // difference (3, 4, 0) is 5 long, so length 2 adds (1.2, 1.6, 0) to (1, 1, 1). At length -5
    // the factor is -1, which mirrors the point through the anchor to (-2, -3, 1).
    const struct {
        const char *name;
        Vector3d anchor, moved;
        double length;
        Vector3d expected;
    } rows[] = {
        {"shortened", {1, 1, 1}, {4, 5, 1}, 2, {2.2, 2.6, 1}},
        {"lengthened", {0, 0, 0}, {0, 0.003, 0.004}, 10, {0, 6, 8}},
        {"zero length lands on the anchor", {1, 2, 3}, {4, 6, 3}, 0, {1, 2, 3}},
        {"negative length lands beyond the anchor", {1, 1, 1}, {4, 5, 1}, -5, {-2, -3, 1}},
        {"coincident points stay put", {1, 2, 3}, {1, 2, 3}, 0.01, {1, 2, 3}},
        // Their squared distance overflows; the direction between them does not.
        {"points far apart", {1, 0, 0}, {3e200, 0, 4e200}, 10, {7, 0, 8}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        expectVector(placeAtLength(row.anchor, row.moved, row.length), row.expected);
    }
}

// Independent check: the moved point is |L| from the anchor, on the line through both
// points, on the moved point's side for positive L and on the far side for negative L.
TEST(PlaceAtLength, EndsAtTheDistanceOnTheSameLine) {
    // The fixed seed repeats the same trials on every run with the same standard library, so a
    // reported trial number can be reproduced.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    std::uniform_real_distribution<double> signedLength(-3, 3);
    for (int trial = 0; trial < 500; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const Vector3d a{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d b{coordinate(random), coordinate(random), coordinate(random)};
        const double l = signedLength(random);
        const Vector3d placed = placeAtLength(a, b, l);
        const Vector3d offset = placed - a;
        const Vector3d line = b - a;
        EXPECT_NEAR(length(offset), std::abs(l), 1e-12);
        // The cross product grows with the length of line. Scaling the tolerance by that length
        // makes this a bound of 1e-11 on the distance from the line, however far apart a and b
        // are.
        EXPECT_NEAR(length(cross(offset, line)), 0, 1e-11 * length(line));
        // The two checks above accept either side of the anchor; the sign of the dot product tells
        // the sides apart. At l = 0 both comparisons are false, so that case would agree too.
        EXPECT_EQ(dot(offset, line) > 0, l > 0);
    }
}

TEST_F(PlacePairsTest, MovesTheSecondPointOfEachPair) {
    // No anchor in these rows is itself a moved point, except where a point is paired with itself,
    // so each result follows from the original coordinates. In "five, 1:n/2" the second pair is
    // (1, 2): P2 - P1 = (0, 0, 12) is cut to 10 and added to P1, giving (3, 4, 10).
    const struct {
        const char *name;
        PairingMode mode;
        int count;
        std::vector<Visit> visits;
    } rows[] = {
        {"two, 1 : 2", PairingMode::Consecutive, 2, {{1, {6, 8, 0}}}},
        {"two, 1:n/2 hands P[0] back in place", PairingMode::Mirrored, 2, {{0, {0, 0, 0}}}},
        {"three, 1:n/2 moves P[1] only", PairingMode::Mirrored, 3, {{1, {6, 8, 0}}}},
        {"four, 1:n/2", PairingMode::Mirrored, 4, {{2, {30.0 / 13, 40.0 / 13, 120.0 / 13}}, {1, {3, 4, 0}}}},
        {"five, 1:n/2 leaves P[4]", PairingMode::Mirrored, 5, {{3, {0, 0, 10}}, {2, {3, 4, 10}}}},
        {"four, 1 : 2", PairingMode::Consecutive, 4, {{1, {6, 8, 0}}, {3, {-3, -4, 12}}}},
        {"five, 1 : 2 leaves P[4]", PairingMode::Consecutive, 5, {{1, {6, 8, 0}}, {3, {-3, -4, 12}}}},
        {"five, circle",
         PairingMode::Circle,
         5,
         {{1, {6, 8, 0}},
          {2, {30.0 / 13, 40.0 / 13, 120.0 / 13}},
          {3, {0, 0, 10}},
          {4, {20.0 / 7, 30.0 / 7, 60.0 / 7}}}},
        {"one point, circle", PairingMode::Circle, 1, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto visits = place(row.mode, row.count, 10);
        ASSERT_EQ(visits.size(), row.visits.size());
        for (std::size_t i = 0; i < visits.size(); ++i) {
            EXPECT_EQ(visits[i].index, row.visits[i].index) << "visit " << i;
            expectVector(visits[i].position, row.visits[i].position);
        }
    }
}

// Four mirrored points end with the pair (1, 1), whose difference is zero and has no direction.
// The comparisons are exact, so even a rounding error in P[1] would fail, and the nonzero length
// must not shift it.
TEST_F(PlacePairsTest, PointPairedWithItselfComesBackExactly) {
    const auto visits = place(PairingMode::Mirrored, 4, 0.01);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[1].index, 1);
    EXPECT_EQ(visits[1].position.x, points_[1].x);
    EXPECT_EQ(visits[1].position.y, points_[1].y);
    EXPECT_EQ(visits[1].position.z, points_[1].z);
}

TEST_F(PlacePairsTest, CircleLeavesEveryPointOnItsOwnRayAtTheLength) {
    const auto visits = place(PairingMode::Circle, 5, 0.01);
    ASSERT_EQ(visits.size(), 4u);
    const Vector3d centre = positionOf(points_[0]);
    for (const Visit &visit : visits) {
        SCOPED_TRACE(::testing::Message() << "point " << visit.index);
        const Vector3d ray = positionOf(points_[static_cast<std::size_t>(visit.index)]) - centre;
        const Vector3d offset = visit.position - centre;
        EXPECT_NEAR(length(offset), 0.01, 1e-15);
        // With the offset's length fixed by the check above, the dot product reaches 0.01 *
        // length(ray) only if the offset points along the ray. A point placed on the opposite side
        // would give the negative of it.
        EXPECT_NEAR(dot(offset, ray), 0.01 * length(ray), 1e-12);
    }
}

TEST_F(PlacePairsTest, FirstPairLengthFollowsThePreselectedRule) {
    // Fewer than two points form no pair and measure 0. Three points cannot tell the modes apart,
    // since both start with (0, 1). Five can: Mirrored starts with (0, 3) and measures 12, where
    // Consecutive would measure 5.
    const struct {
        int count;
        double expected;
    } rows[] = {
        {0, 0}, {1, 0}, {2, 5}, {3, 5}, {4, 5}, {5, 12},  // odd counts preselect 1:n/2, so five measure P[3]
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << "count " << row.count);
        EXPECT_NEAR(firstPairLength(points_.data(), row.count), row.expected, 1e-15);
        // Below two points there is no pair 0 to ask pairAt for.
        if (row.count >= 2) {
            // The same pair as the first move of the preselected mode: mode 1 for odd, 0 for even.
            const PairingMode preselected = (row.count & 1) != 0 ? PairingMode::Mirrored : PairingMode::Consecutive;
            const PointPair first = pairAt(preselected, row.count, 0);
            const Vector3d span = positionOf(points_[static_cast<std::size_t>(first.second)]) -
                                  positionOf(points_[static_cast<std::size_t>(first.first)]);
            // Exact equality requires the measured length to match the one computed from the same
            // two points, not merely to lie close to it.
            EXPECT_EQ(firstPairLength(points_.data(), row.count), length(span));
        }
    }
}

// The fixture's points, moved off the origin, times each tiny scale, each paired with
// P[0]: a fixed Length of 1.5 puts every moved point 1.5 from P[0] along its own ray at
// every scale, since the direction does not shrink with the points. The panel's first
// length scales with them.
TEST_F(PlacePairsTest, TinyPointsMoveToTheFullLength) {
    const Vector3d offset{1, 2, 2};
    const Vector3d rays[] = {
        {3.0 / 5, 4.0 / 5, 0}, {3.0 / 13, 4.0 / 13, 12.0 / 13}, {0, 0, 1}, {2.0 / 7, 3.0 / 7, 6.0 / 7}};
    for (const test::TinyScale &scale : test::kTinyScales) {
        SCOPED_TRACE(scale.name);
        const double s = scale.factor;
        std::vector<SelectedPoint> tiny = points_;
        for (SelectedPoint &p : tiny) {
            setPosition(p, (positionOf(p) + offset) * s);
        }
        const Vector3d anchor = positionOf(tiny[0]);
        std::vector<Visit> visits;
        placePairs(PairingMode::Circle, tiny.data(), 5, 1.5, [&](int index, const Vector3d &position) {
            visits.push_back({index, position});
        });
        ASSERT_EQ(visits.size(), 4u);
        for (std::size_t i = 0; i < visits.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "point " << visits[i].index);
            expectVector(visits[i].position, anchor + rays[i] * 1.5, 1e-15);
        }
        // Whole lengths of whole numbers of denorm_min are exact.
        EXPECT_NEAR(firstPairLength(tiny.data(), 2), 5 * s, test::tinyTolerance(5 * s, 0));
        EXPECT_NEAR(firstPairLength(tiny.data(), 5), 12 * s, test::tinyTolerance(12 * s, 0));
    }
}

// Points in general position, so that every pair's second point really moves: the
// moved records must be forEachPairedPoint's, in placePairs' order, or the command hands
// on the wrong ones.
TEST(SetPairLengths, MovesExactlyThePairedPointsAndRefusesANonFiniteLength) {
    const auto points = test::records({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}, {0, 0, 12}, {2, 3, 6}, {7, 1, 2}, {5, 5, 1}});
    for (const PairingMode mode : {PairingMode::Consecutive, PairingMode::Mirrored, PairingMode::Circle}) {
        for (int count = 2; count <= static_cast<int>(points.size()); ++count) {
            SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(mode) << ", " << count << " points");
            const std::vector<SelectedPoint> gathered(points.begin(), points.begin() + count);
            std::vector<int> placed;
            placePairs(mode, gathered.data(), count, 1.5,
                       [&](int point, const Vector3d &) { placed.push_back(point); });
            std::vector<int> paired;
            forEachPairedPoint(mode, count, [&](int point) { paired.push_back(point); });
            EXPECT_EQ(paired, placed);

            std::vector<SelectedPoint> moved = gathered;
            ASSERT_EQ(setPairLengths(mode, moved.data(), count, 1.5), PairResult::Placed);
            // A point paired with itself (the middle of "1:n/2" with even counts) stays.
            std::vector<int> expected;
            for (int i = 0; i < pairCount(mode, count); ++i) {
                const PointPair pair = pairAt(mode, count, i);
                if (pair.first != pair.second) {
                    expected.push_back(pair.second);
                }
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(test::changedRecords(gathered, moved), expected);
        }
    }
    const struct {
        const char *name;
        double length;
    } refused[] = {
        {"not a number", std::nan("")},
        {"infinite", std::numeric_limits<double>::infinity()},
    };
    for (const auto &row : refused) {
        SCOPED_TRACE(row.name);
        std::vector<SelectedPoint> moved = points;
        EXPECT_EQ(setPairLengths(PairingMode::Consecutive, moved.data(), 4, row.length), PairResult::OutOfRange);
    }
}

// The panel opens on the preselected pairing and shows firstPairLength: both must name
// the same first pair.
TEST(PreselectedPairing, ItsFirstPairIsTheOneThePanelShows) {
    const auto points = test::records({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}, {0, 0, 12}, {2, 3, 6}, {7, 1, 2}, {5, 5, 1}});
    for (int count = 2; count <= static_cast<int>(points.size()); ++count) {
        SCOPED_TRACE(::testing::Message() << count << " points");
        const PointPair first = pairAt(preselectedPairing(count), count, 0);
        EXPECT_EQ(first.first, 0);
        EXPECT_EQ(firstPairLength(points.data(), count),
                  length(positionOf(points[static_cast<std::size_t>(first.second)]) - positionOf(points[0])));
    }
}

TEST(PairingModeAt, NamesThePanelsItemsAndNoOthers) {
    const struct {
        int index;
        bool named;
    } rows[] = {{-1, false}, {0, true}, {1, true}, {2, true}, {3, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.index);
        PairingMode mode = PairingMode::Circle;
        EXPECT_EQ(pairingModeAt(mode, row.index), row.named);
        EXPECT_EQ(static_cast<int>(mode), row.named ? row.index : static_cast<int>(PairingMode::Circle));
    }
}

}  // namespace
}  // namespace quorbel
