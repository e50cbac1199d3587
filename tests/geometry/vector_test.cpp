// Tests of the vector and quaternion helpers that every placement and measurement is built from.
#include "geometry/vector.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>

#include "expect.h"
#include "tests/tiny_scales.h"

namespace quorbel {
namespace {

using test::expectSame;
using test::expectVector;

// Checks the vector and quaternion helpers one at a time with small literal operands whose answers
// can be worked out by hand, mostly within kTolerance. The tests for normalize and unitCross also
// check the returned status, since that tells a caller whether the vector it got has a direction.
// Several tests pass one variable as both operand and result, because the helpers must read what
// they need before overwriting it. One randomised test compares the quaternion route with a second
// formula.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The helpers are a few operations each, so their results are held closer than the placements are.
constexpr double kTolerance = 1e-15;

TEST(Normalize, ScalesToUnitLength) {
    Vector3d out{9, 9, 9};
    // The length is 5, so the result is 3/5 and 4/5. Starting out at 9s lets the middle 0 prove
    // that y is written as well.
    EXPECT_EQ(normalize(out, {3, 0, 4}), kHasDirection);
    expectVector(out, {0.6, 0, 0.8}, kTolerance);
}

TEST(Normalize, LeavesOutUntouchedWithoutDirection) {
    const Vector3d sentinel{7, -8, 9};
    // A NaN component makes the length NaN, and negative zeros compare equal to zero, so these two
    // must be turned away just like the plain zero vector.
    for (const Vector3d v : {Vector3d{0, 0, 0}, Vector3d{kNaN, 0, 0}, Vector3d{-0.0, 0, -0.0}}) {
        Vector3d out = sentinel;
        EXPECT_EQ(normalize(out, v), kNoDirection);
        EXPECT_EQ(out.x, sentinel.x);
        EXPECT_EQ(out.y, sentinel.y);
        EXPECT_EQ(out.z, sentinel.z);
    }
    // In place, as every caller uses it: the zero vector stays zero.
    Vector3d zero{0, 0, 0};
    EXPECT_EQ(normalize(zero, zero), kNoDirection);
    expectVector(zero, {0, 0, 0}, 0);
}

// Squares of components beyond about 1e154 overflow and below about 1e-154 lose digits
// to subnormals; the direction is still found, to full precision.
TEST(Normalize, UnitWhereTheSquaredLengthOverflowsOrIsSubnormal) {
    const struct {
        const char *name;
        Vector3d v, expected;
    } rows[] = {
        {"overflowing", {3e200, 0, -4e200}, {0.6, 0, -0.8}},
        {"near the largest double", {1e308, 1e308, 0}, {std::sqrt(0.5), std::sqrt(0.5), 0}},
        {"subnormal", {0, 3e-160, 4e-160}, {0, 0.6, 0.8}},
    };
    // 3e200 squared is 9e400, past the double limit of about 1.8e308, and 3e-160 squared is
    // 9e-320, below the smallest normal double of about 2.2e-308. Both rows still have 3-4-5
    // proportions, hence 0.6 and 0.8.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Vector3d out{9, 9, 9};
        EXPECT_EQ(normalize(out, row.v), kHasDirection);
        expectVector(out, row.expected, kTolerance);
    }
}

TEST(UnitCross, FirstOperandIsTheLeftFactor) {
    struct Row {
        Vector3d a, b, expected;
        int status;
    };
    const Row rows[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kHasDirection},  {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, kHasDirection},
        {{2, 0, 0}, {0, 0, 5}, {0, -1, 0}, kHasDirection}, {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}, kNoDirection},  // parallel
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, kNoDirection},
    };
    // Swapping the first two operands flips the sign of z. In the third row y is 0*0 - 2*5 = -10,
    // which becomes -1. The kNoDirection rows expect zeros where out held 9s, so unitCross writes
    // the zero vector there, whereas normalize leaves out alone.
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.a.x << "," << row.a.y << "," << row.a.z << " x " << row.b.x << ","
                                          << row.b.y << "," << row.b.z);
        Vector3d out{9, 9, 9};
        EXPECT_EQ(unitCross(out, row.a, row.b), row.status);
        expectVector(out, row.expected, kTolerance);
    }
}

TEST(UnitCross, OutMayBeAnOperand) {
    Vector3d a{1, 0, 0};
    // If a.x were overwritten with its result 0 before z is computed, z would come out as 0*1 -
    // 0*0 = 0 instead of 1.
    unitCross(a, a, {0, 1, 0});
    expectVector(a, {0, 0, 1}, kTolerance);
}

TEST(PlaneNormal, CounterClockwiseSeenFromTheNormal) {
    Vector3d out;
    planeNormal(out, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    expectVector(out, {0, 0, 1}, kTolerance);
    planeNormal(out, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});
    expectVector(out, {0, 0, -1}, kTolerance);
    // The edges from the first point are (0, 2, 0) and (0, 0, 3), whose cross product is (6, 0,
    // 0). A first point away from the origin shows that it is subtracted from the other two.
    planeNormal(out, {1, 1, 1}, {1, 3, 1}, {1, 1, 4});
    expectVector(out, {1, 0, 0}, kTolerance);
}

TEST(PlaneNormal, CollinearPointsGiveNoNumber) {
    // Unchecked by design: the callers must test for this before handing anything on.
    Vector3d out;
    // The edges (1, 1, 1) and (2, 2, 2) are parallel, so their cross product is zero and has no
    // direction to scale.
    planeNormal(out, {0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_FALSE(isFinite(out));
}

// unitCross(a, b) and planeNormal(0, a, b) both give unit(a x b), for far apart and close
// together points too.
TEST(PlaneNormal, FoundWhereTheCrossProductsSquareOverflowsOrIsSubnormal) {
    const struct {
        const char *name;
        Vector3d a, b, expected;
    } rows[] = {
        {"overflowing", {1e100, 0, 0}, {0, 1e100, 0}, {0, 0, 1}},
        {"overflowing, tilted", {0, 3e120, 0}, {0, 0, 2e120}, {1, 0, 0}},
        {"subnormal", {1e-80, 0, 0}, {0, 0, 1e-80}, {0, -1, 0}},
    };
    // 1e100 times 1e100 is 1e200, which fits, but its square 1e400 does not; 1e-80 twice gives
    // 1e-160, whose square is subnormal. With the origin as first point, the edges in planeNormal
    // are a and b themselves, so both helpers share one expected vector.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Vector3d out{9, 9, 9};
        EXPECT_EQ(unitCross(out, row.a, row.b), kHasDirection);
        expectVector(out, row.expected, kTolerance);
        planeNormal(out, {0, 0, 0}, row.a, row.b);
        expectVector(out, row.expected, kTolerance);
    }
}

// Whole-number vectors times each tiny scale: below about 1e-154 their squared lengths
// lose their digits or vanish, and the length and direction are found scaled. Lengths
// scale with the vectors; directions and normals stay the same.
TEST(TinyVectors, LengthsAndDirectionsAtEveryScale) {
    for (const test::TinyScale &scale : test::kTinyScales) {
        SCOPED_TRACE(scale.name);
        const double s = scale.factor;
        // 3, 4 and 5 times denorm_min are exact, and so is hypot's scaled sum of squares.
        EXPECT_NEAR(length(Vector3d{3, 0, 4} * s), 5 * s, test::tinyTolerance(5 * s, 0));
        EXPECT_NEAR(length(Vector3d{-2, 3, 6} * s), 7 * s, test::tinyTolerance(7 * s, 0));
        EXPECT_EQ(length(Vector3d{0, -1, 0} * s), s);

        Vector3d out{9, 9, 9};
        EXPECT_EQ(normalize(out, Vector3d{0, 3, 4} * s), kHasDirection);
        expectVector(out, {0, 0.6, 0.8}, kTolerance);
        EXPECT_EQ(unitCross(out, Vector3d{2, 0, 0} * s, Vector3d{0, 0, 5} * s), kHasDirection);
        expectVector(out, {0, -1, 0}, kTolerance);
        planeNormal(out, Vector3d{1, 1, 1} * s, Vector3d{1, 3, 1} * s, Vector3d{1, 1, 4} * s);
        expectVector(out, {1, 0, 0}, kTolerance);
    }
}

// The least vectors there are still have their direction and length; only the zero
// vector, and collinear points, have none.
TEST(TinyVectors, OneDenormMinHasADirectionAndZeroHasNone) {
    const double d = test::kDenormMin;
    Vector3d out{9, 9, 9};
    EXPECT_EQ(normalize(out, {0, 0, -d}), kHasDirection);
    expectSame(out, {0, 0, -1});
    EXPECT_EQ(normalize(out, {d, d, 0}), kHasDirection);
    expectVector(out, {std::sqrt(0.5), std::sqrt(0.5), 0}, kTolerance);
    EXPECT_EQ(length(Vector3d{d, 0, 0}), d);
    // sqrt(2) denorm_min rounds to one of them.
    EXPECT_EQ(length(Vector3d{d, d, 0}), d);

    out = {9, 9, 9};
    EXPECT_EQ(normalize(out, {0, -0.0, 0}), kNoDirection);
    expectSame(out, {9, 9, 9});
    EXPECT_EQ(length(Vector3d{-0.0, 0, 0}), 0.0);
    EXPECT_FALSE(std::signbit(length(Vector3d{-0.0, 0, 0})));
    EXPECT_EQ(unitCross(out, {d, 2 * d, 0}, {2 * d, 4 * d, 0}), kNoDirection);
    expectSame(out, {0, 0, 0});
    planeNormal(out, {0, 0, 0}, {d, d, d}, {2 * d, 2 * d, 2 * d});
    EXPECT_FALSE(isFinite(out));
}

TEST(AxisAngleQuaternion, ZeroAngleIsTheIdentityForAnyAxis) {
    // sin(0) is exactly 0 and cos(0) exactly 1, so exact comparison holds and the axis need not
    // have unit length. A component of -4 may give -0.0, which still equals 0.0.
    for (const Vector3d axis : {Vector3d{0, 0, 1}, Vector3d{0.6, 0.8, 0}, Vector3d{0, 0, 0}, Vector3d{3, -4, 5}}) {
        Quaternion q;
        axisAngleQuaternion(q, axis, 0.0);
        EXPECT_EQ(q.x, 0.0);
        EXPECT_EQ(q.y, 0.0);
        EXPECT_EQ(q.z, 0.0);
        EXPECT_EQ(q.w, 1.0);
    }
}

TEST(AxisAngleQuaternion, HalfAngleWithTheScalarLast) {
    Quaternion q;
    axisAngleQuaternion(q, {0, 0, 1}, std::numbers::pi);
    // Half of pi goes into the sine and cosine. The cosine of the rounded pi/2 is about 6e-17
    // rather than 0, so these are near checks.
    EXPECT_NEAR(q.z, 1.0, 1e-15);
    EXPECT_NEAR(q.w, 0.0, 1e-15);
}

TEST(RotateByQuaternion, RightHandRuleAndUnnormalisedScaling) {
    struct Row {
        const char *name;
        Vector3d axis;
        double angle;
        Vector3d expected;
    };
    const Row rows[] = {
        {"quarter turn about z", {0, 0, 1}, std::numbers::pi / 2, {0, 1, 0}},
        {"negative quarter turn", {0, 0, 1}, -std::numbers::pi / 2, {0, -1, 0}},
        {"half turn about y", {0, 1, 0}, std::numbers::pi, {-1, 0, 0}},
        // The zero axis leaves q = (0, 0, 0, cos 45deg): v scaled by cos^2 = 0.5.
        {"zero axis scales by cos squared", {0, 0, 0}, std::numbers::pi / 2, {0.5, 0, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Quaternion q;
        axisAngleQuaternion(q, row.axis, row.angle);
        Vector3d out;
        rotateByQuaternion(out, {1, 0, 0}, q);
        expectVector(out, row.expected, kTolerance);
    }
}

// Cross-check against Rodrigues' formula, an independent way to turn a vector.
TEST(RotateByQuaternion, AgreesWithRodrigues) {
    // The fixed seed repeats the same cases on every run with a given standard library. Angles up
    // to 7 pass a full turn, about 6.28, in both directions.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    std::uniform_real_distribution<double> angle(-7, 7);
    for (int i = 0; i < 1000; ++i) {
        Vector3d axis{coordinate(random), coordinate(random), coordinate(random)};
        // Both formulas turn by theta only about a unit axis, so it is normalised before either
        // uses it.
        normalize(axis, axis);
        const Vector3d v{coordinate(random), coordinate(random), coordinate(random)};
        const double theta = angle(random);
        Quaternion q;
        axisAngleQuaternion(q, axis, theta);
        Vector3d out;
        rotateByQuaternion(out, v, q);
        const Vector3d expected =
            v * std::cos(theta) + cross(axis, v) * std::sin(theta) + axis * (dot(axis, v) * (1 - std::cos(theta)));
        // The vectors can be about 17 long, where neighbouring doubles already lie further apart
        // than kTolerance, so the limit is wider here.
        expectVector(out, expected, 1e-12);
    }
}

TEST(RotateByQuaternion, OutMayBeTheTurnedVector) {
    Quaternion q;
    axisAngleQuaternion(q, {0, 0, 1}, std::numbers::pi / 2);
    Vector3d v{1, 0, 0};
    rotateByQuaternion(v, v, q);
    expectVector(v, {0, 1, 0}, kTolerance);
}

TEST(CombineBasis, WeightsTheAxesByTheCoefficients) {
    Vector3d out;
    combineBasis(out, {2, 3, 4}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    expectVector(out, {2, 3, 4}, kTolerance);
    // 1*(0, 1, 0) - 2*(0, 0, 1) + 0.5*(2, 0, 0) gives (1, 1, -2); the axes are used as given,
    // without scaling them to unit length.
    combineBasis(out, {1, -2, 0.5}, {{0, 1, 0}, {0, 0, 1}, {2, 0, 0}});
    expectVector(out, {1, 1, -2}, kTolerance);
    Vector3d inPlace{2, 3, 4};
    // Were x stored as 3 before y is computed, y would use 3 as its coefficient and come out as 3
    // instead of 2.
    combineBasis(inPlace, inPlace, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}});
    expectVector(inPlace, {3, 2, -4}, kTolerance);
}

}  // namespace
}  // namespace quorbel
