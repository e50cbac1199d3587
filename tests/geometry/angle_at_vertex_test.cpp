// Tests of GetAngle's measurements: the angle at a vertex and between two edges.
#include "geometry/angle_at_vertex.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>

#include "expect.h"
#include "interface/host_api.h"
#include "tests/tiny_scales.h"

namespace quorbel {
namespace {

using test::expectSame;

QbPointId pointId(std::uintptr_t n) { return reinterpret_cast<QbPointId>(n); }

SelectedPoint record(const Vector3d &p) { return {p.x, p.y, p.z, nullptr}; }

SelectedEdge edge(QbPointId firstId, const Vector3d &first, QbPointId secondId, const Vector3d &second) {
    return {nullptr, firstId, secondId, record(first), record(second)};
}

TEST(AngleAtVertex, KnownAngles) {
    // acos of exactly 0, 1 or -1, times the constant, rounds to 90, 0 or 180 exactly.
    const struct {
        const char *name;
        Vector3d a, v, c;
        double expected;
        double tolerance;
    } rows[] = {
        {"right angle", {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 90, 0},
        {"opposite arms", {1, 0, 0}, {0, 0, 0}, {-1, 0, 0}, 180, 0},
        {"same direction, different lengths", {1, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0, 0},
        // The zero arm stays zero, so the cosine is 0.
        {"first point on the vertex", {3, 4, 5}, {3, 4, 5}, {0, 1, 0}, 90, 0},
        {"third point on the vertex", {1, 0, 0}, {3, 4, 5}, {3, 4, 5}, 90, 0},
        {"all on the vertex", {3, 4, 5}, {3, 4, 5}, {3, 4, 5}, 90, 0},
        {"away from the origin", {2, 1, 1}, {1, 1, 1}, {2, 2, 1}, 45, 1e-12},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(angleAtVertex(row.a, row.v, row.c), row.expected, row.tolerance);
    }
}

// Finite points whose arms are longer than the largest double still have an angle.
TEST(AngleAtVertex, ArmsBeyondTheLargestDoubleHaveAnAngle) {
    const double most = std::numeric_limits<double>::max();
    const struct {
        const char *name;
        Vector3d a, v, c;
        double expected;
    } rows[] = {
        {"right angle", {most, 0, 0}, {-most, 0, 0}, {-most, most, 0}, 90},
        {"both arms beyond", {most, 0, 0}, {-most, 0, 0}, {most, most, 0}, std::atan(0.5) * kDegreesPerRadian},
        {"arms whose squares overflow", {most, -105, 44}, {0, 0, 0}, {-most, 105, -44}, 180},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(angleAtVertex(row.a, row.v, row.c), row.expected, 1e-12);
        EXPECT_NEAR(angleAtVertex(row.c, row.v, row.a), row.expected, 1e-12);
    }
}

TEST(AngleAtVertex, ParallelArmsAreClampedNotNaN) {
    const struct {
        const char *name;
        Vector3d u, w;
        double expected;
        bool beyondPlusOne;
    } rows[] = {
        {"same direction", {2, 3, 1}, {4, 6, 2.0000000000002}, 0, true},
        {"opposite directions", {1, 15, 1}, {-3, -45, -3}, 180, false},
    };
    const Vector3d v{0, 0, 0};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Vector3d nu = row.u;
        Vector3d nw = row.w;
        normalize(nu, nu);
        normalize(nw, nw);
        // These arms are chosen so that the rounded cosine lies outside [-1, 1].
        if (row.beyondPlusOne) {
            ASSERT_GT(dot(nu, nw), 1.0);
        } else {
            ASSERT_LT(dot(nu, nw), -1.0);
        }
        EXPECT_EQ(angleAtVertex(row.u, v, row.w), row.expected);
    }
}

// Independent: atan2 of the sine and cosine parts, which needs neither normalizing nor acos.
TEST(AngleAtVertex, AgreesWithAtan2OnRandomArms) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    auto point = [&] { return Vector3d{coordinate(random), coordinate(random), coordinate(random)}; };
    for (int trial = 0; trial < 1000; ++trial) {
        const Vector3d a = point();
        const Vector3d v = point();
        const Vector3d c = point();
        const Vector3d u = a - v;
        const Vector3d w = c - v;
        const double expected = std::atan2(length(cross(u, w)), dot(u, w)) * kDegreesPerRadian;
        const double angle = angleAtVertex(a, v, c);
        EXPECT_NEAR(angle, expected, 1e-9) << "trial " << trial;
        EXPECT_EQ(angle, angleAtVertex(c, v, a)) << "trial " << trial;
    }
}

// P is shared; A and B end the arms. The angles at P, A and B differ (about 63.4, 33.7
// and 82.9 degrees), so a wrong vertex or a wrong arm shows.
class EdgesAngleTest : public ::testing::Test {
  protected:
    const QbPointId p = pointId(1);
    const QbPointId a = pointId(2);
    const QbPointId b = pointId(3);
    const Vector3d atP{0, 0, 0};
    const Vector3d atA{4, 0, 0};
    const Vector3d atB{1, 2, 0};
    const double angleAtP = std::atan2(2.0, 1.0) * kDegreesPerRadian;
};

TEST_F(EdgesAngleTest, FindsTheSharedPointWhicheverEndsMatch) {
    const struct {
        const char *name;
        SelectedEdge e0, e1;
    } rows[] = {
        {"first ends shared", edge(p, atP, a, atA), edge(p, atP, b, atB)},
        {"e0 first, e1 second shared", edge(p, atP, a, atA), edge(b, atB, p, atP)},
        {"e1 first, e0 second shared", edge(a, atA, p, atP), edge(p, atP, b, atB)},
        {"second ends shared", edge(a, atA, p, atP), edge(b, atB, p, atP)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        double degrees = -1;
        ASSERT_TRUE(edgesAngle(degrees, row.e0, row.e1));
        EXPECT_NEAR(degrees, angleAtP, 1e-12);
    }
}

TEST_F(EdgesAngleTest, EarlierTestWinsWhenBothEndsAreShared) {
    // The ids make e1 the same edge reversed, and its stored positions deliberately
    // disagree with e0's so that the winning test shows: e0.first = e1.second decides,
    // vertex e0.first with arms to e0.second and e1.first; the next test would use the
    // vertex e0.second and give 180.
    const SelectedEdge e0 = edge(p, atP, a, atA);
    const SelectedEdge e1 = edge(a, {4, 4, 0}, p, {8, 0, 0});
    double degrees = -1;
    ASSERT_TRUE(edgesAngle(degrees, e0, e1));
    EXPECT_NEAR(degrees, 45, 1e-12);
}

TEST_F(EdgesAngleTest, SharingIsByIdNotPosition) {
    double degrees = -1;
    // Same positions, different points: nothing is shared.
    EXPECT_FALSE(edgesAngle(degrees, edge(p, atP, a, atA), edge(b, atP, pointId(4), atB)));
    EXPECT_EQ(degrees, -1);
}

TEST(EdgesAngle, RightAngleWhicheverEndIsListedFirst) {
    const QbPointId origin = pointId(10);
    const QbPointId onX = pointId(11);
    const QbPointId onZ = pointId(12);
    const SelectedEdge alongX[] = {edge(origin, {0, 0, 0}, onX, {1, 0, 0}), edge(onX, {1, 0, 0}, origin, {0, 0, 0})};
    const SelectedEdge alongZ[] = {edge(origin, {0, 0, 0}, onZ, {0, 0, 2}), edge(onZ, {0, 0, 2}, origin, {0, 0, 0})};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            SCOPED_TRACE(testing::Message() << "x edge reversed " << i << ", z edge reversed " << j);
            double degrees = -1;
            ASSERT_TRUE(edgesAngle(degrees, alongX[i], alongZ[j]));
            EXPECT_EQ(degrees, 90);
        }
    }
}

TEST(EdgesAngle, NoSharedPointWritesNothing) {
    const SelectedEdge e0 = edge(pointId(1), {0, 0, 0}, pointId(2), {1, 0, 0});
    const SelectedEdge e1 = edge(pointId(3), {0, 1, 0}, pointId(4), {0, 2, 0});
    double degrees = -7;
    EXPECT_FALSE(edgesAngle(degrees, e0, e1));
    EXPECT_EQ(degrees, -7);
}

// Whole-number arms from a vertex off the origin, times each tiny scale: the angle stays
// what it is at scale 1, where atan2 of the arms' cross and dot products gives it
// without normalizing. Below about 1e-154 the arms' squared lengths vanish, and with them
// the directions, were they not found scaled.
TEST(AngleAtVertex, TinyArmsKeepTheirAngle) {
    const struct {
        const char *name;
        Vector3d first, third;  // the arms at scale 1
    } rows[] = {
        {"135 degrees", {1, 0, 0}, {-1, 1, 0}},
        {"45 degrees", {0, 0, 2}, {0, 3, 3}},
        {"skew arms", {3, 4, 0}, {-2, 3, 6}},
        {"opposite", {1, 2, 2}, {-2, -4, -4}},
    };
    const Vector3d vertex{2, 3, 1};
    for (const test::TinyScale &scale : test::kTinyScales) {
        for (const auto &row : rows) {
            SCOPED_TRACE(::testing::Message() << scale.name << ", " << row.name);
            const double expected =
                std::atan2(length(cross(row.first, row.third)), dot(row.first, row.third)) * kDegreesPerRadian;
            const Vector3d v = vertex * scale.factor;
            const Vector3d a = (vertex + row.first) * scale.factor;
            const Vector3d c = (vertex + row.third) * scale.factor;
            EXPECT_NEAR(angleAtVertex(a, v, c), expected, 1e-12);
            double degrees = -1;
            ASSERT_TRUE(edgesAngle(degrees, edge(pointId(1), a, pointId(2), v), edge(pointId(2), v, pointId(3), c)));
            EXPECT_NEAR(degrees, expected, 1e-12);
            ASSERT_TRUE(edgesAngle(degrees, edge(pointId(2), v, pointId(1), a), edge(pointId(3), c, pointId(2), v)));
            EXPECT_NEAR(degrees, expected, 1e-12);
        }
    }
}

// The picture draws the angle at sharedCorner's vertex: it must be the corner edgesAngle
// measures, whichever ends match.
TEST_F(EdgesAngleTest, SharedCornerIsWhereTheAngleIsMeasured) {
    const struct {
        const char *name;
        SelectedEdge e0, e1;
        Vector3d first, second;
    } rows[] = {
        {"first ends shared", edge(p, atP, a, atA), edge(p, atP, b, atB), atA, atB},
        {"e0 first, e1 second shared", edge(p, atP, a, atA), edge(b, atB, p, atP), atA, atB},
        {"e1 first, e0 second shared", edge(a, atA, p, atP), edge(p, atP, b, atB), atA, atB},
        {"second ends shared", edge(a, atA, p, atP), edge(b, atB, p, atP), atA, atB},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EdgeCorner corner{};
        ASSERT_TRUE(sharedCorner(corner, row.e0, row.e1));
        expectSame(corner.vertex, atP);
        expectSame(corner.first, row.first);
        expectSame(corner.second, row.second);
        double degrees = -1;
        ASSERT_TRUE(edgesAngle(degrees, row.e0, row.e1));
        EXPECT_EQ(degrees, angleAtVertex(corner.first, corner.vertex, corner.second));
    }
    EdgeCorner untouched{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    EXPECT_FALSE(sharedCorner(untouched, edge(p, atP, a, atA), edge(b, atB, pointId(4), atB)));
    expectSame(untouched.vertex, {7, 7, 7});
}

}  // namespace
}  // namespace quorbel
