// Tests of SetVecByEllipseAngle's ellipse frame and the points laid on it.
#include "geometry/ellipse.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

#include "expect.h"
#include "tests/tiny_scales.h"

namespace quorbel {
namespace {

using test::expectSame;
using test::expectVector;

constexpr double kDegree = std::numbers::pi / 180;

struct Visit {
    int index;
    Vector3d position;
};

std::vector<Visit> lay(const EllipseFrame &frame, int count, double step) {
    std::vector<Visit> visits;
    layOnEllipse(frame, count, step, [&](int index, const Vector3d &position) { visits.push_back({index, position}); });
    return visits;
}

// The ellipse with centre at the origin, Ru = 2 along y and Rv = 1 along x.
class EllipseTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(ellipseFrame(frame_, {0, 2, 0}, {0, 0, 0}, {1, 0, 0})); }

    EllipseFrame frame_{};
};

TEST_F(EllipseTest, FrameOfTheFirstThreePoints) {
    expectSame(frame_.centre, {0, 0, 0});
    expectVector(frame_.basis.first, {0, 1, 0}, 1e-15);
    expectVector(frame_.basis.second, {0, 0, 1}, 1e-15);
    expectVector(frame_.basis.third, {1, 0, 0}, 1e-15);
    EXPECT_EQ(frame_.ru, 2);
    EXPECT_EQ(frame_.rv, 1);
}

TEST(EllipseFrame, AcrossAxisIsSquareToTheAlongAxisWhereverP0Is) {
    // P0 off the perpendicular: only its side and its distance sqrt(5) count.
    EllipseFrame frame{};
    ASSERT_TRUE(ellipseFrame(frame, {1, 2, 0}, {0, 0, 0}, {1, 0, 0}));
    expectVector(frame.basis.first, {0, 1, 0}, 1e-15);
    EXPECT_NEAR(frame.ru * frame.ru, 5, 1e-14);
    // P0 on the other side flips the across axis and the normal with it.
    ASSERT_TRUE(ellipseFrame(frame, {1, -2, 0}, {0, 0, 0}, {1, 0, 0}));
    expectVector(frame.basis.first, {0, -1, 0}, 1e-15);
    expectVector(frame.basis.second, {0, 0, -1}, 1e-15);
}

// Scaling the three points scales the semi-axes and leaves the axes as they were, even
// where the squares of the normal's components overflow.
TEST_F(EllipseTest, FarApartPointsGiveTheSameAxes) {
    EllipseFrame far{};
    ASSERT_TRUE(ellipseFrame(far, {0, 2e100, 0}, {0, 0, 0}, {1e100, 0, 0}));
    expectVector(far.basis.first, frame_.basis.first, 1e-15);
    expectVector(far.basis.second, frame_.basis.second, 1e-15);
    expectVector(far.basis.third, frame_.basis.third, 1e-15);
    EXPECT_NEAR(far.ru, 2e100, 1e85);
    EXPECT_NEAR(far.rv, 1e100, 1e85);
}

TEST(EllipseFrame, RefusesWithoutAnEllipseAndWritesNothing) {
    const struct {
        const char *name;
        Vector3d p0, p1, p2;
    } rows[] = {
        {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
        {"P0 on P1", {1, 2, 3}, {1, 2, 3}, {4, 2, 3}},
        {"P2 on P1", {4, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {"all coincident", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        // A semi-axis beyond the doubles' squares: |P - P1| overflows.
        {"across semi-axis overflows", {1e200, 0, 0}, {0, 0, 0}, {0, 1, 0}},
        {"along semi-axis overflows", {1, 0, 0}, {0, 0, 0}, {0, 1e200, 0}},
        // P0 so far beside P1 and P2 that the differences to it round the normal onto
        // P1->P2.
        {"rounding leaves no across axis", {1e140, 1e140, 0}, {-1, 5, 1e-200}, {4, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EllipseFrame frame{{7, 7, 7}, {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, 7, 7};
        EXPECT_FALSE(ellipseFrame(frame, row.p0, row.p1, row.p2));
        expectSame(frame.centre, {7, 7, 7});
        expectSame(frame.basis.first, {7, 7, 7});
        expectSame(frame.basis.second, {7, 7, 7});
        expectSame(frame.basis.third, {7, 7, 7});
        EXPECT_EQ(frame.ru, 7);
        EXPECT_EQ(frame.rv, 7);
    }
}

TEST_F(EllipseTest, PointsAtPolarAngles) {
    const double r5 = std::sqrt(5.0);
    const double r7 = std::sqrt(7.0);
    const double r13 = std::sqrt(13.0);
    const struct {
        const char *name;
        double phi;
        Vector3d expected;
    } rows[] = {
        {"0 is the end of the across axis", 0, {0, 2, 0}},
        {"30", 30 * kDegree, {2 / r7, 2 * std::sqrt(3.0) / r7, 0}},
        {"45", 45 * kDegree, {2 / r5, 2 / r5, 0}},
        {"60", 60 * kDegree, {2 * std::sqrt(3.0) / r13, 2 / r13, 0}},
        {"90 reaches P2", 90 * kDegree, {1, 0, 0}},
        // Only tan(phi) is used, so 135 degrees gives the reflection through P1 of the ray's point.
        {"135 reflects", 135 * kDegree, {-2 / r5, 2 / r5, 0}},
        {"-45", -45 * kDegree, {-2 / r5, 2 / r5, 0}},
        {"225 is 45", 225 * kDegree, {2 / r5, 2 / r5, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        expectVector(ellipsePoint(frame_, row.phi), row.expected);
    }
}

TEST_F(EllipseTest, VarStepDividesTheQuarterEvenly) {
    // Five points: the var angle (pi / 2) / 3 puts the last at 30 and the fourth at 60.
    const auto visits = lay(frame_, 5, (std::numbers::pi / 2) / 3);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].index, 4);
    expectVector(visits[0].position, {0.756, 1.309, 0}, 1e-3);
    EXPECT_EQ(visits[1].index, 3);
    expectVector(visits[1].position, {0.961, 0.555, 0}, 1e-3);
}

TEST_F(EllipseTest, ZeroStepPutsEveryPointOnTheAcrossAxis) {
    const auto visits = lay(frame_, 6, 0);
    ASSERT_EQ(visits.size(), 3u);
    for (std::size_t i = 0; i < visits.size(); ++i) {
        EXPECT_EQ(visits[i].index, 5 - static_cast<int>(i));
        expectSame(visits[i].position, {0, 2, 0});
    }
}

TEST_F(EllipseTest, NothingLaidWithoutFurtherPoints) {
    EXPECT_TRUE(lay(frame_, 3, 45 * kDegree).empty());
    EXPECT_TRUE(lay(frame_, 0, 45 * kDegree).empty());
}

TEST_F(EllipseTest, AngleIsAccumulatedNotMultiplied) {
    // Six sums of 15 degrees fall an ulp short of 90 degrees, and tan tells them apart there.
    const double step = 15 * kDegree;
    double accumulated = 0;
    for (int i = 0; i < 6; ++i) {
        accumulated += step;
    }
    ASSERT_NE(accumulated, 6 * step);
    const auto visits = lay(frame_, 9, step);
    ASSERT_EQ(visits.size(), 6u);
    EXPECT_EQ(visits.back().index, 3);
    const Vector3d expected = ellipsePoint(frame_, accumulated);
    expectSame(visits.back().position, expected);
    EXPECT_NE(visits.back().position.y, ellipsePoint(frame_, 6 * step).y);
}

// Independent check against the polar form of the ellipse, r = Ru Rv / sqrt((Rv cos)^2 +
// (Ru sin)^2), in random frames: the point lies in the plane, on the ellipse, at the
// asked polar angle, or at its reflection through the centre for angles past 90 degrees.
TEST(EllipsePoint, AgreesWithThePolarForm) {
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    std::uniform_real_distribution<double> angle(-85 * kDegree, 265 * kDegree);
    int checked = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const Vector3d p0{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d p1{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d p2{coordinate(random), coordinate(random), coordinate(random)};
        const double phi = angle(random);
        EllipseFrame frame{};
        if (!ellipseFrame(frame, p0, p1, p2)) {
            continue;
        }
        ++checked;
        const Vector3d &across = frame.basis.first;
        const Vector3d &normal = frame.basis.second;
        const Vector3d &along = frame.basis.third;
        EXPECT_NEAR(dot(across, along), 0, 1e-12);
        EXPECT_NEAR(dot(normal, p0 - p1), 0, 1e-12);
        EXPECT_GT(dot(across, p0 - p1), 0);
        EXPECT_NEAR(frame.ru, length(p0 - p1), 1e-12);
        expectVector(along * frame.rv, p2 - p1, 1e-12);

        const double ru = frame.ru;
        const double rv = frame.rv;
        const double radius = ru * rv / std::hypot(rv * std::cos(phi), ru * std::sin(phi));
        const double side = std::cos(phi) < 0 ? -1.0 : 1.0;
        const Vector3d expected = p1 + (across * std::cos(phi) + along * std::sin(phi)) * (radius * side);
        const Vector3d placed = ellipsePoint(frame, phi);
        expectVector(placed, expected, 1e-10);
        const double u = dot(placed - p1, across);
        const double v = dot(placed - p1, along);
        EXPECT_NEAR(u * u / (ru * ru) + v * v / (rv * rv), 1, 1e-12);
        EXPECT_GE(u, 0);
    }
    EXPECT_GT(checked, 250);
}

// The ellipse of whole-number points off the origin, Ru = 3 and Rv = 4, times each tiny
// scale: its axes are the same at every scale, its semi-axes and points scale with it,
// the points as the polar form gives them at scale 1. Below about 1e-154 the semi-axes'
// squares and product vanish, and with them every point, were they not found scaled.
TEST(EllipseFrame, TinyPointsHaveTheirEllipse) {
    const Vector3d centre{1, 2, 2};
    for (const test::TinyScale &scale : test::kTinyScales) {
        SCOPED_TRACE(scale.name);
        const double s = scale.factor;
        EllipseFrame frame{};
        ASSERT_TRUE(
            ellipseFrame(frame, (centre + Vector3d{3, 0, 0}) * s, centre * s, (centre + Vector3d{0, 4, 0}) * s));
        expectVector(frame.basis.first, {1, 0, 0}, 1e-15);
        expectVector(frame.basis.second, {0, 0, -1}, 1e-15);
        expectVector(frame.basis.third, {0, 1, 0}, 1e-15);
        // Whole lengths of whole numbers of denorm_min are exact.
        EXPECT_NEAR(frame.ru, 3 * s, test::tinyTolerance(3 * s, 0));
        EXPECT_NEAR(frame.rv, 4 * s, test::tinyTolerance(4 * s, 0));
        for (const double degrees : {0.0, 30.0, 45.0, 60.0, 80.0}) {
            SCOPED_TRACE(::testing::Message() << degrees << " degrees");
            const double phi = degrees * kDegree;
            const double radius = 12 / std::hypot(4 * std::cos(phi), 3 * std::sin(phi));
            const Vector3d expected = (centre + Vector3d{std::cos(phi), std::sin(phi), 0} * radius) * s;
            // At the subnormal scale each coordinate is scaled back once and rounds there.
            expectVector(ellipsePoint(frame, phi), expected, test::tinyTolerance(length(expected), 1));
        }
    }
}

// The laid points are forEachLaidPoint's, in layOnEllipse's order; without an ellipse
// nothing is written.
TEST(LayPointsOnEllipse, WritesTheLaidPointsOrRefuses) {
    const auto points = test::records({{0, 2, 0}, {0, 0, 0}, {1, 0, 0}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}});
    const int count = static_cast<int>(points.size());
    std::vector<SelectedPoint> moved = points;
    EllipseFrame frame{};
    ASSERT_EQ(layPointsOnEllipse(frame, moved.data(), count, 10 * kDegree), EllipseResult::Placed);
    std::vector<int> laid;
    for (const Visit &visit : lay(frame, count, 10 * kDegree)) {
        laid.push_back(visit.index);
        expectSame(positionOf(moved[static_cast<std::size_t>(visit.index)]), visit.position);
    }
    std::vector<int> listed;
    forEachLaidPoint(count, [&](int k) { listed.push_back(k); });
    EXPECT_EQ(listed, laid);
    EXPECT_EQ(test::changedRecords(points, moved), (std::vector<int>{3, 4, 5}));

    auto collinear = test::records({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 5, 5}});
    const auto before = collinear;
    EXPECT_EQ(layPointsOnEllipse(frame, collinear.data(), 4, kDegree), EllipseResult::NoEllipse);
    EXPECT_TRUE(test::changedRecords(before, collinear).empty());
}

}  // namespace
}  // namespace quorbel
