// Tests of SetDivAngle's placement of points over the equal divisions of an angle.
#include "geometry/angle_division.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

#include "expect.h"
#include "tests/tiny_scales.h"

namespace quorbel {
namespace {

using test::expectPosition;
using test::records;

// Checks divideAngle, which reads the first three points as first arm, vertex and second arm, then
// rewrites the later ones in place on rays that split the angle into count - 2 equal parts. Each
// test builds an array, makes one call and reads the moved points from that same array, with the
// step and axis in the AngleDivision. Early tests use results worked out by hand, the middle ones
// cover refusals and extreme values, and the last checks random input against separately computed
// angles.
TEST(DivideAngle, FourthPointGoesOntoTheBisector) {
    // Wherever it is, only its distance 2 from the vertex carries over.
    auto points = records({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, -2}});
    AngleDivision division{};
    ASSERT_EQ(divideAngle(division, points.data(), 4), DivisionResult::Placed);
    expectPosition(points[3], {std::sqrt(2.0), std::sqrt(2.0), 0});
    // Four points give two parts, so 90 / 2 = 45 degrees. The sign is negative because the axis
    // points along -z: turning -45 about -z is +45 about +z, from x towards y.
    EXPECT_NEAR(division.step * kDegreesPerRadian, -45, 1e-12);
    EXPECT_NEAR(division.axis.z, -1, 1e-15);
}

TEST(DivideAngle, SpreadsInSelectionOrderFromTheFirstArm) {
    auto points = records({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {10, 0, 0}, {0, 0, 3}});
    AngleDivision division{};
    ASSERT_EQ(divideAngle(division, points.data(), 5), DivisionResult::Placed);
    // Five points make three parts of 30 degrees, so points[3] lands at 30 and points[4] at 60, at
    // their old distances 10 and 3.
    const double deg = std::numbers::pi / 180;
    expectPosition(points[3], {10 * std::cos(30 * deg), 10 * std::sin(30 * deg), 0});
    expectPosition(points[4], {3 * std::cos(60 * deg), 3 * std::sin(60 * deg), 0});
    EXPECT_NEAR(division.step * kDegreesPerRadian, -30, 1e-12);
}

// With distance 0 from the vertex the point has no direction of its own, yet the call must still
// succeed and leave it in place.
TEST(DivideAngle, PointOnTheVertexStaysThere) {
    auto points = records({{1, 2, 3}, {4, 5, 6}, {4, 9, 6}, {4, 5, 6}});
    AngleDivision division{};
    ASSERT_EQ(divideAngle(division, points.data(), 4), DivisionResult::Placed);
    expectPosition(points[3], {4, 5, 6});
}

TEST(DivideAngle, FirstThreePointsAreReadOnly) {
    auto points = records({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {5, 5, 5}});
    // The call writes into the array it reads, so the comparison needs a copy taken beforehand.
    const auto before = points;
    AngleDivision division{};
    divideAngle(division, points.data(), 4);
    for (int i = 0; i < 3; ++i) {
        expectPosition(points[static_cast<std::size_t>(i)], positionOf(before[static_cast<std::size_t>(i)]), 0);
    }
}

// In every row the arms' cross product is zero, either because they lie on one line or because an
// arm has no length, so no single plane is defined.
TEST(DivideAngle, RefusesWithoutAPlaneAndWritesNothing) {
    const struct {
        const char *name;
        Vector3d p0, p1, p2;
    } rows[] = {
        {"collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
        {"straight angle", {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}},
        {"first point on the vertex", {1, 1, 1}, {1, 1, 1}, {0, 1, 0}},
        {"third point on the vertex", {0, 1, 0}, {1, 1, 1}, {1, 1, 1}},
        {"all coincident", {2, 2, 2}, {2, 2, 2}, {2, 2, 2}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto points = records({row.p0, row.p1, row.p2, {7, 8, 9}});
        AngleDivision division{};
        EXPECT_EQ(divideAngle(division, points.data(), 4), DivisionResult::NoPlane);
        // Zero tolerance shows that the refusal comes before the fourth point is touched.
        expectPosition(points[3], {7, 8, 9}, 0);
    }
}

TEST(DivideAngle, ClampsACosineThatRoundsPastOne) {
    // A plane exists, but the two unit arms' dot product rounds to 1.0000000000000002.
    auto points = records({{2, 3, 1}, {0, 0, 0}, {2, 3, 1.0000000000001}, {0, 0, 1}});
    AngleDivision division{};
    ASSERT_EQ(divideAngle(division, points.data(), 4), DivisionResult::Placed);
    // Positive and negative zero compare equal, so this accepts either sign. Without the clamp,
    // acos of a value above 1 would give NaN, which would spread into the step and the moved
    // point.
    EXPECT_EQ(division.step, -0.0);
    EXPECT_TRUE(isFinite(positionOf(points[3])));
    EXPECT_NEAR(length(positionOf(points[3])), 1, 1e-15);
}

TEST(DivideAngle, FarApartPointsKeepTheirPlane) {
    // The normal's squared length overflows; the plane and the bisector are still found.
    auto points = records({{1e100, 0, 0}, {0, 0, 0}, {0, 1e100, 0}, {0, 0, -2e99}});
    AngleDivision division{};
    ASSERT_EQ(divideAngle(division, points.data(), 4), DivisionResult::Placed);
    EXPECT_NEAR(division.axis.z, -1, 1e-15);
    // The distance 2e99 at 45 degrees gives sqrt(2) * 1e99 on both axes. The tolerance of 1e87 is
    // about 1e-12 of that, since an absolute one of ordinary size would be far below the spacing
    // of doubles here.
    expectPosition(points[3], {std::sqrt(2.0) * 1e99, std::sqrt(2.0) * 1e99, 0}, 1e87);
}

TEST(DivideAngle, ReportsOverflowInsteadOfHandingItOn) {
    // Differences of coordinates near the largest double overflow to infinity.
    auto points = records({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1.5e308, -1.5e308, 0}});
    AngleDivision division{};
    // Both coordinates are finite, but the distance from the vertex, sqrt(2) * 1.5e308 or about
    // 2.1e308, exceeds the largest double, about 1.8e308.
    EXPECT_EQ(divideAngle(division, points.data(), 4), DivisionResult::OutOfRange);
}

// A right angle of whole-number arms from a vertex off the origin, times each tiny scale:
// the axis and the step are the same at every scale, and each later point goes to 30 or
// 60 degrees at its own distance, scaled. Below about 1e-154 the plane's normal and the
// arms' directions vanish with their squared lengths, were they not found scaled.
TEST(DivideAngle, TinyPointsAreSpreadOverTheirAngle) {
    const double deg = std::numbers::pi / 180;
    const Vector3d vertex{1, 2, 2};
    for (const test::TinyScale &scale : test::kTinyScales) {
        SCOPED_TRACE(scale.name);
        const double s = scale.factor;
        auto points = records({(vertex + Vector3d{3, 0, 0}) * s, vertex * s, (vertex + Vector3d{0, 2, 0}) * s,
                               (vertex + Vector3d{0, 6, 8}) * s, (vertex + Vector3d{0, 0, -3}) * s});
        AngleDivision division{};
        ASSERT_EQ(divideAngle(division, points.data(), 5), DivisionResult::Placed);
        EXPECT_NEAR(division.step * kDegreesPerRadian, -30, 1e-12);
        test::expectVector(division.axis, {0, 0, -1}, 1e-15);
        const Vector3d at30 = (vertex + Vector3d{10 * std::cos(30 * deg), 10 * std::sin(30 * deg), 0}) * s;
        const Vector3d at60 = (vertex + Vector3d{3 * std::cos(60 * deg), 3 * std::sin(60 * deg), 0}) * s;
        // At the subnormal scale the quaternion turn rounds each component to denorm_min's
        // grid at each of its steps, and the expected point rounds there once.
        expectPosition(points[3], at30, test::tinyTolerance(length(at30), 2));
        expectPosition(points[4], at60, test::tinyTolerance(length(at60), 2));
    }
}

// Independent check of the placement's invariants: each moved point keeps its distance
// from the vertex, lies in the plane, and sits (k - 2) / (n - 2) of the way round.
TEST(DivideAngle, KeepsDistanceAndPlaneAndSplitsTheAngleEvenly) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    for (int trial = 0; trial < 200; ++trial) {
        // Counts cycle from 4 to 10, so between one and seven points are moved.
        const int count = 4 + trial % 7;
        std::vector<SelectedPoint> points;
        points.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            points.push_back({coordinate(random), coordinate(random), coordinate(random), nullptr});
        }
        const auto before = points;
        AngleDivision division{};
        ASSERT_EQ(divideAngle(division, points.data(), count), DivisionResult::Placed);
        const Vector3d vertex = positionOf(before[1]);
        Vector3d a = positionOf(before[0]) - vertex;
        Vector3d b = positionOf(before[2]) - vertex;
        normalize(a, a);
        normalize(b, b);
        const double theta = std::acos(dot(a, b));
        for (int k = 3; k < count; ++k) {
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " point " << k);
            const Vector3d moved = positionOf(points[static_cast<std::size_t>(k)]) - vertex;
            const double radius = length(positionOf(before[static_cast<std::size_t>(k)]) - vertex);
            EXPECT_NEAR(length(moved), radius, 1e-9 * (1 + radius));
            // Very close to the vertex, rounding in the subtraction can dominate the direction, so
            // only the distance is checked there.
            if (radius > 1e-6) {
                Vector3d direction = moved;
                normalize(direction, direction);
                EXPECT_NEAR(dot(direction, division.axis), 0, 1e-9);
                EXPECT_NEAR(std::acos(std::clamp(dot(direction, a), -1.0, 1.0)), theta * (k - 2) / (count - 2), 1e-7);
                // The angle to the first arm alone would also fit a point turned the wrong way.
                // Requiring the rest of theta to the second arm puts it between them: with count 5
                // and k 3, one third from the first and two thirds from the second. The tolerance
                // is loose because acos magnifies rounding near 0 and 180 degrees.
                EXPECT_NEAR(std::acos(std::clamp(dot(direction, b), -1.0, 1.0)), theta * (count - k) / (count - 2),
                            1e-7);
            }
        }
    }
}

// The records divideAngle moves are forEachDividedPoint's: the fourth and later.
TEST(DivideAngle, MovesExactlyTheListedPoints) {
    const auto points = records({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {2, 2, 2}, {3, -1, 0}, {0, 0, 5}});
    std::vector<SelectedPoint> moved = points;
    AngleDivision division{};
    ASSERT_EQ(divideAngle(division, moved.data(), static_cast<int>(moved.size())), DivisionResult::Placed);
    std::vector<int> listed;
    forEachDividedPoint(static_cast<int>(points.size()), [&](int k) { listed.push_back(k); });
    EXPECT_EQ(listed, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(test::changedRecords(points, moved), listed);
}

}  // namespace
}  // namespace quorbel
