// Tests of SetRightAngle's corner squaring and alignment with the first corner.
#include "geometry/right_angle.h"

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

using test::expectSame;
using test::expectVector;
using test::records;

// squareTriple takes its angle in radians; multiplying by this lets the tables state degrees.
constexpr double kDegree = std::numbers::pi / 180;

// Returns a unit copy of v. normalize gets u as both arguments, so it works in place on the copy
// and leaves the caller's vector as it was.
Vector3d unitOf(const Vector3d &v) {
    Vector3d u = v;
    normalize(u, u);
    return u;
}

// One callback from squareCorners. The unnamed namespace keeps this type local to its test source,
// so a Visit in another test source linked into the same program does not clash with it.
struct Visit {
    int index;
    Vector3d position;
};

// Collects the callbacks of squareCorners in order. The number of points comes from the vector's
// size, so tests vary it by passing a shortened copy. The calls here leave phi at 0, as they check
// which points move and from which triple; the turning itself is tested through squareTriple.
std::vector<Visit> square(RightAngleMode mode, const std::vector<SelectedPoint> &points, double phi = 0) {
    std::vector<Visit> visits;
    squareCorners(mode, points.data(), static_cast<int>(points.size()), phi, [&](int index, const Vector3d &position) {
        visits.push_back({index, position});
    });
    return visits;
}

TEST(CornerEdges, RunFromTheCorner) {
    // Both edges start at the second argument, the corner: (1, 2, 3) - (4, 6, 8) = (-3, -4, -5).
    // Small whole numbers subtract without rounding, so exact comparison is fitting.
    const CornerEdges edges = cornerEdges({1, 2, 3}, {4, 6, 8}, {0, -1, 5});
    expectSame(edges.toFirst, {-3, -4, -5});
    expectSame(edges.toThird, {-4, -7, -3});
}

TEST(CornerPlane, NormalIsThirdEdgeCrossFirstEdge) {
    // The last three rows have a zero edge or parallel edges, so the cross product vanishes and
    // the normal must be the zero vector, not NaN. The later alignment modes rely on that to stay
    // finite.
    const struct {
        const char *name;
        Vector3d a, b, c, normal;
    } rows[] = {
        // unit(C - B) x unit(A - B) = y x x: seen from -z, A, B, C run clockwise.
        {"x then y", {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"y then x", {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {"edge lengths do not matter", {1, 1, 1e6}, {1, 1, 1}, {1, 1.001, 1}, {1, 0, 0}},
        {"A on B", {2, 3, 4}, {2, 3, 4}, {0, 1, 0}, {0, 0, 0}},
        {"C on B", {1, 0, 0}, {2, 3, 4}, {2, 3, 4}, {0, 0, 0}},
        {"collinear", {-1, -1, -1}, {0, 0, 0}, {3, 3, 3}, {0, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const CornerPlane plane = cornerPlane(row.a, row.b, row.c);
        expectVector(plane.normal, row.normal, 1e-15);
        // The base is B even when there is no normal, so a degenerate corner still has a point to
        // align to.
        expectSame(plane.base, row.b);
    }
}

// Cross-check: the corner's normal is the plane normal of A, B, C taken counter-clockwise.
TEST(CornerPlane, AgreesWithThePlaneNormalOfTheTriple) {
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const Vector3d a{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d b{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d c{coordinate(random), coordinate(random), coordinate(random)};
        Vector3d expected;
        // Writing the edges from A shows that (C - B) x (A - B) equals (B - A) x (C - A), so the
        // two routes must agree in sign as well as direction. They round differently for thin
        // triangles, hence a wider tolerance than in the table above.
        planeNormal(expected, a, b, c);
        expectVector(cornerPlane(a, b, c).normal, expected, 1e-9);
    }
}

TEST(SquareTriple, WorkedExamples) {
    const Vector3d a{2, 0, 0};
    const Vector3d b{0, 0, 0};
    const Vector3d c{1, 1, 0};
    const double root2 = std::sqrt(2.0);
    // BA runs along x and C stands at 45 degrees, sqrt 2 from B. NearCB drops C's x part, giving
    // (0, 1, 0); KeepCB stretches that back to sqrt 2. ExtCA follows the line CA until x = 0, at
    // (0, 2, 0). ExtBA moves B to the foot of C on AB. RotCB measures phi from BA, not from C's
    // present direction, so 30 degrees brings C closer to A's ray.
    const struct {
        const char *name;
        RightAngleMode mode;
        int member;
        double phi;
        Vector3d position;
    } rows[] = {
        {"nearCB", RightAngleMode::NearCB, 2, 0, {0, 1, 0}},
        {"keepCB", RightAngleMode::KeepCB, 2, 0, {0, root2, 0}},
        {"extCA", RightAngleMode::ExtCA, 2, 0, {0, 2, 0}},
        {"extBA", RightAngleMode::ExtBA, 1, 0, {1, 0, 0}},
        {"rotCB toward C", RightAngleMode::RotCB, 2, 30 * kDegree, {root2 * std::cos(30 * kDegree), root2 / 2, 0}},
        // The entered 30 degrees arrives negated and puts C on the far side of AB.
        {"rotCB entered 30", RightAngleMode::RotCB, 2, -30 * kDegree, {root2 * std::cos(30 * kDegree), -root2 / 2, 0}},
        {"rotCB past a right angle",
         RightAngleMode::RotCB,
         2,
         120 * kDegree,
         {-root2 / 2, root2 * std::sin(120 * kDegree), 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const TripleMove move = squareTriple(row.mode, a, b, c, row.phi);
        // member is the place within the triple, 0 to 2 for A, B and C. ExtBA is the mode that
        // moves B; a caller that assumed C would write the result to the wrong point.
        EXPECT_EQ(move.member, row.member);
        expectVector(move.position, row.position);
    }
}

// A corner of whole numbers off the origin, times each tiny scale: every mode moves its
// point where it does at scale 1, scaled, since each mode's construction scales with its
// points. Below about 1e-154 every squared length in it vanishes, and with them the
// directions and lengths, were they not found scaled. `grid`: how many denorm_min the
// subnormal scale may be off by, for the roundings that land on its grid (see each row).
TEST(SquareTriple, TinyCornersAreSquaredAtEveryScale) {
    const Vector3d offset{1, 2, 2};
    const Vector3d a = Vector3d{4, 0, 0} + offset;
    const Vector3d b = offset;
    const Vector3d c = Vector3d{3, 4, 0} + offset;
    const struct {
        const char *name;
        RightAngleMode mode;
        int member;
        double phi;
        Vector3d position;  // at scale 1
        double grid;
    } rows[] = {
        // t = 3 and u are exact: nothing rounds.
        {"nearCB", RightAngleMode::NearCB, 2, 0, Vector3d{0, 4, 0} + offset, 0},
        {"keepCB", RightAngleMode::KeepCB, 2, 0, Vector3d{0, 5, 0} + offset, 0},
        // |AB| / cos(BAC) = 4 sqrt(17) rounds to denorm_min's grid, and so does each
        // component of unit(AC) times it.
        {"extCA", RightAngleMode::ExtCA, 2, 0, Vector3d{0, 16, 0} + offset, 1},
        {"extBA", RightAngleMode::ExtBA, 1, 0, Vector3d{3, 0, 0} + offset, 0},
        // The turned unit arm times |BC| = 5 rounds to the grid, as does the expected point.
        {"rotCB", RightAngleMode::RotCB, 2, 60 * kDegree,
         Vector3d{5 * std::cos(60 * kDegree), 5 * std::sin(60 * kDegree), 0} + offset, 1},
    };
    for (const test::TinyScale &scale : test::kTinyScales) {
        const double s = scale.factor;
        for (const auto &row : rows) {
            SCOPED_TRACE(::testing::Message() << scale.name << ", " << row.name);
            const TripleMove move = squareTriple(row.mode, a * s, b * s, c * s, row.phi);
            EXPECT_EQ(move.member, row.member);
            const Vector3d expected = row.position * s;
            expectVector(move.position, expected, test::tinyTolerance(length(expected), row.grid));
        }
        // The later point (1, 2, 3) from B onto the corner's normal line, or into its plane.
        const std::vector<SelectedPoint> points = records({a * s, b * s, c * s, (Vector3d{1, 2, 3} + offset) * s});
        const Vector3d onNormal = (Vector3d{0, 0, 3} + offset) * s;
        const Vector3d inPlane = (Vector3d{1, 2, 0} + offset) * s;
        for (const auto &[mode, expected] :
             {std::pair{RightAngleMode::CrosNB, onNormal}, std::pair{RightAngleMode::FlatN, inPlane}}) {
            SCOPED_TRACE(::testing::Message() << scale.name << ", mode " << static_cast<int>(mode));
            const std::vector<Visit> visits = square(mode, points);
            ASSERT_EQ(visits.size(), 1u);
            // The normal is exact, and so is its dot product with the whole-number offset.
            expectVector(visits[0].position, expected, test::tinyTolerance(length(expected), 0));
        }
    }
}

TEST(SquareTriple, DegenerateTriples) {
    // A zero edge or a straight corner must still give a finite position. With A on B, NearCB has
    // no direction to remove, so C stays, while RotCB has no direction to lay C along and falls
    // back to B. KeepCB on a straight line has no perpendicular part to stretch, so C lands on B.
    // In the last row C is 2 from B, and 2 * 3/4 gives 1.5.
    const struct {
        const char *name;
        RightAngleMode mode;
        Vector3d a, b, c;
        double phi;
        Vector3d expected;
    } rows[] = {
        {"nearCB, A on B: C stays", RightAngleMode::NearCB, {1, 1, 1}, {1, 1, 1}, {3, 4, 5}, 0, {3, 4, 5}},
        {"keepCB, C on the line AB beyond A: C onto B",
         RightAngleMode::KeepCB,
         {3, 1, 1},
         {1, 1, 1},
         {4, 1, 1},
         0,
         {1, 1, 1}},
        {"keepCB, C beyond B on AB: C onto B", RightAngleMode::KeepCB, {2, 0, 0}, {0, 0, 0}, {-3, 0, 0}, 0, {0, 0, 0}},
        {"extBA, A on B: B stays", RightAngleMode::ExtBA, {1, 2, 3}, {1, 2, 3}, {0, 5, 0}, 0, {1, 2, 3}},
        {"rotCB, A on B: C onto B", RightAngleMode::RotCB, {1, 2, 3}, {1, 2, 3}, {4, 6, 3}, 1, {1, 2, 3}},
        // Collinear: the axis is zero and the quaternion (0, 0, 0, cos 30) shortens u to 3/4.
        {"rotCB, collinear", RightAngleMode::RotCB, {1, 0, 0}, {0, 0, 0}, {-2, 0, 0}, 60 * kDegree, {1.5, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        expectVector(squareTriple(row.mode, row.a, row.b, row.c, row.phi).position, row.expected);
    }
}

// C is sqrt 2 from B, so with no turn it lands that far along BA, at x = 1 + sqrt 2. The
// comparison is exact, so the turn by zero may not add even a rounding error.
TEST(SquareTriple, RotCBAtZeroLiesOnTheRayThroughA) {
    // An entered 0 arrives as negative zero; either zero leaves u unturned, exactly.
    for (const double phi : {0.0, -0.0}) {
        SCOPED_TRACE(::testing::Message() << "phi " << phi);
        const TripleMove move = squareTriple(RightAngleMode::RotCB, {5, 0, 0}, {1, 0, 0}, {2, 1, 0}, phi);
        expectSame(move.position, {1 + std::sqrt(2.0), 0, 0});
    }
}

TEST(SquareTriple, ExtCAWithoutFiniteAnswerLeavesC) {
    // In each row the edges from A have a zero dot product, either because they are perpendicular
    // or because one of them has no length. The line CA then never meets the plane through B
    // perpendicular to AB at a single point, and dividing by that product would give infinity or
    // NaN.
    const struct {
        const char *name;
        Vector3d a, b, c;
    } rows[] = {
        {"AC perpendicular to AB", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"A on B", {1, 2, 3}, {1, 2, 3}, {0, 1, 0}},
        {"A on C", {1, 2, 3}, {0, 1, 0}, {1, 2, 3}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const TripleMove move = squareTriple(RightAngleMode::ExtCA, row.a, row.b, row.c, 0);
        // The move is still reported as C's, with C's own position, so the caller handles this
        // case like any other move.
        EXPECT_EQ(move.member, 2);
        expectSame(move.position, row.c);
    }
}

// The line CA crosses x = 1, the perpendicular through B, only on the side of A away from C. Going
// from A by -1 times (-1, 1, 0) gives (1, -1, 0).
TEST(SquareTriple, ExtCAObtuseAtAGoesBeyondA) {
    // The angle BAC is 135 degrees: e.f is negative and C' lands on the other side of A.
    const TripleMove move = squareTriple(RightAngleMode::ExtCA, {0, 0, 0}, {1, 0, 0}, {-1, 1, 0}, 0);
    expectVector(move.position, {1, -1, 0});
}

// 1e-310 is tiny but not zero, so the division takes place. The factor is about 1e310, beyond the
// largest double of about 1.8e308, and the position becomes infinite.
TEST(SquareTriple, ExtCANearlyPerpendicularIsNotSkipped) {
    // Only an exact zero is caught; an overflowing answer is left for the caller to refuse.
    const TripleMove move = squareTriple(RightAngleMode::ExtCA, {0, 0, 0}, {1, 0, 0}, {1e-310, 1, 0}, 0);
    EXPECT_FALSE(isFinite(move.position));
}

// Independent checks of each triple mode's promise on random triples: the corner at B
// becomes right, with what the mode keeps kept.
TEST(SquareTriple, SquaresTheCornerAndKeepsWhatTheModeKeeps) {
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const Vector3d a{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d b{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d c{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d ba = unitOf(a - b);
        // Built directly from the edges instead of through cornerPlane, so that an error there
        // cannot hide one in squareTriple.
        const Vector3d normal = unitOf(cross(c - b, a - b));

        const Vector3d near = squareTriple(RightAngleMode::NearCB, a, b, c, 0).position;
        EXPECT_NEAR(dot(unitOf(near - b), ba), 0, 1e-10);
        // The shift from C must run parallel to BA. Together with the right angle this fixes the
        // point: C projected onto the plane through B perpendicular to BA.
        EXPECT_NEAR(length(cross(near - c, ba)), 0, 1e-12);

        const Vector3d keep = squareTriple(RightAngleMode::KeepCB, a, b, c, 0).position;
        EXPECT_NEAR(dot(unitOf(keep - b), ba), 0, 1e-9);
        // Right angle, kept length and corner plane together still leave two opposite points. The
        // last check of this group picks the one on C's side of BA.
        EXPECT_NEAR(length(keep - b), length(c - b), 1e-12);
        EXPECT_NEAR(dot(keep - b, normal), 0, 1e-9);
        EXPECT_GE(dot(keep - b, c - b), 0);

        const Vector3d ext = squareTriple(RightAngleMode::ExtCA, a, b, c, 0).position;
        EXPECT_NEAR(dot(unitOf(ext - b), ba), 0, 1e-9);
        // The cross product of the unit vectors vanishes for opposite directions too, so triples
        // with an obtuse angle at A, where C passes to the other side of A, also meet this check.
        EXPECT_NEAR(length(cross(unitOf(ext - a), unitOf(c - a))), 0, 1e-9);

        const Vector3d foot = squareTriple(RightAngleMode::ExtBA, a, b, c, 0).position;
        // Here B moves, so the right angle is checked at the foot. ba from the old B still serves,
        // because the next check keeps the foot on the line AB and the direction of that line does
        // not change.
        EXPECT_NEAR(dot(c - foot, ba), 0, 1e-11);
        EXPECT_NEAR(length(cross(foot - a, ba)), 0, 1e-11);
    }
}

// Cross-check of rotCB against the closed form B + r (u cos phi + p sin phi), p the
// unit vector in the plane perpendicular to BA on C's side.
TEST(SquareTriple, RotCBAgreesWithTheClosedForm) {
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    std::uniform_real_distribution<double> angle(-std::numbers::pi, std::numbers::pi);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const Vector3d a{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d b{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d c{coordinate(random), coordinate(random), coordinate(random)};
        const double phi = angle(random);
        const Vector3d u = unitOf(a - b);
        // Removing the part of C - B along u leaves the perpendicular part, which points to C's
        // side. A positive phi therefore turns from A's ray toward C.
        const Vector3d p = unitOf((c - b) - u * dot(c - b, u));
        const double r = length(c - b);
        const Vector3d expected = b + (u * std::cos(phi) + p * std::sin(phi)) * r;
        const TripleMove move = squareTriple(RightAngleMode::RotCB, a, b, c, phi);
        EXPECT_EQ(move.member, 2);
        expectVector(move.position, expected, 1e-11);
        // acos returns 0 to pi, so it can confirm only the size of phi; the position check above
        // settles the sign. The clamp prevents a dot product rounded just past 1 from giving NaN.
        // acos is steep near 1 and -1, where an error of 1e-16 grows to about 1e-8, hence the
        // looser tolerance.
        EXPECT_NEAR(std::acos(std::clamp(dot(unitOf(move.position - b), u), -1.0, 1.0)), std::abs(phi), 1e-7);
    }
}

TEST(AlignWithCorner, OntoTheNormalLineOrThePlane) {
    // The corner's normal is -z, through B = (1, 1, 1).
    const CornerPlane plane = cornerPlane({2, 1, 1}, {1, 1, 1}, {1, 2, 1});
    // With the normal along z, CrosNB takes x and y from B and keeps the point's z, while FlatN
    // keeps x and y and takes z from B. Rows on both sides of the plane show that the normal's
    // sign does not matter: the height changes sign with it, and their product stays the same.
    const struct {
        const char *name;
        RightAngleMode mode;
        Vector3d p, expected;
    } rows[] = {
        {"crosNB above", RightAngleMode::CrosNB, {3, 4, 5}, {1, 1, 5}},
        {"crosNB below", RightAngleMode::CrosNB, {-3, 0, -2}, {1, 1, -2}},
        {"flatN- above", RightAngleMode::FlatN, {3, 4, 5}, {3, 4, 1}},
        {"flatN- below", RightAngleMode::FlatN, {-3, 0, -2}, {-3, 0, 1}},
        {"crosNB in the plane", RightAngleMode::CrosNB, {7, -2, 1}, {1, 1, 1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        expectVector(alignWithCorner(row.mode, plane, row.p), row.expected);
    }
}

// Independent check in 3D: crosNB lands on the normal line at P's height over the
// plane; flatN- lands in the plane, moved along the normal only.
TEST(AlignWithCorner, KeepsHeightOrRemovesIt) {
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const Vector3d a{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d b{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d c{coordinate(random), coordinate(random), coordinate(random)};
        const Vector3d p{coordinate(random), coordinate(random), coordinate(random)};
        const CornerPlane plane = cornerPlane(a, b, c);
        Vector3d normal;
        planeNormal(normal, a, b, c);
        // The height is signed. Comparing it again after CrosNB catches a point that reached the
        // normal line at the right distance but on the wrong side of the plane.
        const double height = dot(p - b, normal);

        const Vector3d onLine = alignWithCorner(RightAngleMode::CrosNB, plane, p);
        EXPECT_NEAR(length(cross(onLine - b, normal)), 0, 1e-9);
        EXPECT_NEAR(dot(onLine - b, normal), height, 1e-9);

        const Vector3d flat = alignWithCorner(RightAngleMode::FlatN, plane, p);
        EXPECT_NEAR(dot(flat - b, normal), 0, 1e-9);
        // The displacement must be parallel to the normal. Lying in the plane is not enough, as a
        // point slid sideways within it would pass the check before this one.
        EXPECT_NEAR(length(cross(p - flat, normal)), 0, 1e-9);
    }
}

TEST(SquareCorners, VisitsOnlyWholeTriples) {
    const auto points = records({{2, 0, 0}, {0, 0, 0}, {1, 1, 0}, {9, 9, 9}, {8, 8, 8}, {10, 5, 5}, {5, 5, 5}});
    // Triple t covers points 3t to 3t+2, so the moved index is 3t+2, or 3t+1 in ExtBA. Seven
    // points make two triples, and ExtBA reports 1 and 4 while point 6 stays out. Only indices are
    // compared here.
    const struct {
        const char *name;
        RightAngleMode mode;
        std::size_t count;
        std::vector<int> indices;
    } rows[] = {
        {"too few", RightAngleMode::NearCB, 2, {}},
        {"one triple", RightAngleMode::NearCB, 3, {2}},
        {"four: the leftover stays", RightAngleMode::KeepCB, 4, {2}},
        {"five: the leftovers stay", RightAngleMode::RotCB, 5, {2}},
        {"two triples", RightAngleMode::ExtCA, 6, {2, 5}},
        {"extBA moves B", RightAngleMode::ExtBA, 7, {1, 4}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Copies the first row.count points, because square takes the number of points from the
        // vector's size.
        const std::vector<SelectedPoint> gathered(points.begin(),
                                                  points.begin() + static_cast<std::ptrdiff_t>(row.count));
        const auto visits = square(row.mode, gathered);
        ASSERT_EQ(visits.size(), row.indices.size());
        for (std::size_t i = 0; i < visits.size(); ++i) {
            EXPECT_EQ(visits[i].index, row.indices[i]);
        }
    }
}

TEST(SquareCorners, SquaredPointsAreTheVisitedOnesInOrder) {
    const auto points = records({{2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {3, 4, 5}, {0, 0, 0}, {1, 0, 2}, {4, 4, 4}});
    // The cast from 0 upward reaches each mode only while the enumerators are numbered without
    // gaps and kRightAngleModeCount matches them. Under those conditions a newly added mode is
    // tested here without a change.
    for (int m = 0; m < kRightAngleModeCount; ++m) {
        const auto mode = static_cast<RightAngleMode>(m);
        for (std::size_t count = 0; count <= points.size(); ++count) {
            SCOPED_TRACE(::testing::Message() << "mode " << m << ", " << count << " points");
            const std::vector<SelectedPoint> gathered(points.begin(),
                                                      points.begin() + static_cast<std::ptrdiff_t>(count));
            std::vector<int> visited;
            for (const Visit &visit : square(mode, gathered)) {
                visited.push_back(visit.index);
            }
            std::vector<int> squared;
            // forEachSquaredPoint gets the mode and the count but no coordinates, so its list must
            // not depend on where the points lie. It has to match the visits of squareCorners in
            // content and order for every count from 0 to 7, including those that leave points
            // over.
            forEachSquaredPoint(mode, static_cast<int>(count), [&](int point) { squared.push_back(point); });
            EXPECT_EQ(squared, visited);
        }
    }
}

TEST(SquareCorners, EachTripleSquaredFromItsOwnPoints) {
    // The second triple is the first moved by (10, 0, 0) and turned a quarter about z.
    const auto points = records({{2, 0, 0}, {0, 0, 0}, {1, 1, 0}, {10, 2, 0}, {10, 0, 0}, {9, 1, 0}});
    // The second triple's BA runs along y, so C = (9, 1, 0) loses its y part and lands on (9, 0,
    // 0). Reusing the first triple's direction would remove the x part instead and give (10, 1,
    // 0).
    const auto visits = square(RightAngleMode::NearCB, points);
    ASSERT_EQ(visits.size(), 2u);
    expectVector(visits[0].position, {0, 1, 0});
    expectVector(visits[1].position, {9, 0, 0});
}

TEST(SquareCorners, LaterPointsFollowTheFirstCorner) {
    const auto points = records({{2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {3, 4, 5}, {0, 0, 0}});
    // In these two modes the first three points only define the plane and are not reported. From
    // index 3 on, points are handled one at a time, so the two after the corner both move although
    // they do not fill a triple.
    const struct {
        const char *name;
        RightAngleMode mode;
        std::size_t count;
        std::vector<Visit> visits;
    } rows[] = {
        {"crosNB, no later point", RightAngleMode::CrosNB, 3, {}},
        {"crosNB", RightAngleMode::CrosNB, 5, {{3, {1, 1, 5}}, {4, {1, 1, 0}}}},
        {"flatN-", RightAngleMode::FlatN, 5, {{3, {3, 4, 1}}, {4, {0, 0, 1}}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<SelectedPoint> gathered(points.begin(),
                                                  points.begin() + static_cast<std::ptrdiff_t>(row.count));
        const auto visits = square(row.mode, gathered);
        ASSERT_EQ(visits.size(), row.visits.size());
        for (std::size_t i = 0; i < visits.size(); ++i) {
            EXPECT_EQ(visits[i].index, row.visits[i].index);
            expectVector(visits[i].position, row.visits[i].position);
        }
    }
}

TEST(SquareCorners, FirstCornerWithoutPlane) {
    // A on B: the normal is zero, so crosNB collapses every later point onto B and
    // flatN- hands each back at its own position.
    const auto points = records({{1, 1, 1}, {1, 1, 1}, {0, 3, 0}, {3, 4, 5}, {-2, 0, 7}});
    // The height over a zero normal is 0. CrosNB adds 0 to B and so reports B itself; FlatN
    // subtracts 0 from the point. Both results are exact, and both later points are still
    // reported, so the number of visits does not depend on whether the corner has a plane.
    const auto onCorner = square(RightAngleMode::CrosNB, points);
    ASSERT_EQ(onCorner.size(), 2u);
    expectSame(onCorner[0].position, {1, 1, 1});
    expectSame(onCorner[1].position, {1, 1, 1});
    const auto inPlace = square(RightAngleMode::FlatN, points);
    ASSERT_EQ(inPlace.size(), 2u);
    expectSame(inPlace[0].position, {3, 4, 5});
    expectSame(inPlace[1].position, {-2, 0, 7});
}

// The records squarePoints writes must be the ones forEachSquaredPoint hands on, and a
// corner mode with no point after the corner writes none.
TEST(SquarePoints, WritesTheSquaredPointsOrRefuses) {
    const auto points = records({{2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {3, 4, 5}, {0, 0, 0}, {1, 0, 2}, {4, 4, 4}});
    for (int m = 0; m < kRightAngleModeCount; ++m) {
        const auto mode = static_cast<RightAngleMode>(m);
        for (const int count : {3, 4, 6, 7}) {
            SCOPED_TRACE(::testing::Message() << "mode " << m << ", " << count << " points");
            const std::vector<SelectedPoint> gathered(points.begin(), points.begin() + count);
            std::vector<SelectedPoint> moved = gathered;
            const RightAngleResult result = squarePoints(mode, moved.data(), count, 0.5);
            if (alignsWithCorner(mode) && count == 3) {
                EXPECT_EQ(result, RightAngleResult::TooFewForCorner);
                EXPECT_TRUE(test::changedRecords(gathered, moved).empty());
                continue;
            }
            ASSERT_EQ(result, RightAngleResult::Placed);
            std::vector<int> squared;
            forEachSquaredPoint(mode, count, [&](int point) { squared.push_back(point); });
            for (const int point : test::changedRecords(gathered, moved)) {
                EXPECT_NE(std::find(squared.begin(), squared.end(), point), squared.end()) << "point " << point;
            }
        }
    }
    // Points near the largest double square to positions beyond it.
    constexpr double kHuge = 1e308;
    auto far = records({{kHuge, 0, 0}, {0, 0, 0}, {-kHuge, kHuge, 0}});
    EXPECT_EQ(squarePoints(RightAngleMode::ExtCA, far.data(), 3, 0.0), RightAngleResult::OutOfRange);
}

}  // namespace
}  // namespace quorbel
