// Tests of MovPntCrvInterpPos's Hermite span: its tangents, its points and the walk along it.
#include "geometry/hermite_span.h"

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

// Collects the points in the order walkSpan hands them over. Each index must equal the number
// already stored, so it has to run 0, 1, 2 and so on without gaps; the count itself is left to the
// caller to check.
std::vector<Vector3d> walk(const HermiteSpan &span, int movedCount) {
    std::vector<Vector3d> points;
    walkSpan(span, movedCount, [&](int i, const Vector3d &p) {
        EXPECT_EQ(i, static_cast<int>(points.size()));
        points.push_back(p);
    });
    return points;
}

TEST(HermiteSpan, TangentsWeightEachChordByTheOtherOnesLength) {
    HermiteSpan span{};
    // The chords are (1, 0, 0), (0, 2, 0) and (0, 0, 4), with lengths 1, 2 and 4. Each lies on its
    // own axis, so a swapped weight shows in one component: T1 = ((2, 0, 0) + (0, 2, 0)) / 3.
    hermiteSpan(span, {0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 4});
    // T1 = (d01 * 2 + d12 * 1) / 3, T2 = (d12 * 4 + d23 * 2) / 6.
    expectVector(span.startTangent, {2.0 / 3, 2.0 / 3, 0});
    expectVector(span.endTangent, {0, 8.0 / 6, 8.0 / 6});
    expectVector(span.start, {1, 0, 0}, 0);
    expectVector(span.end, {1, 2, 0}, 0);
}

// Chords of length 5 between whole-number points off the origin, times each tiny scale:
// the tangents, T1 = (4, 2, 0) and T2 = (5, 5, 0) / 2 at scale 1, and the span's points
// scale with the points. Below about 1e-154 the chords' lengths vanish with their squares,
// and a chord times a length vanishes below about 1e-162, either of which zeroed the
// tangents, were they not found scaled.
TEST(HermiteSpan, TinyChordsKeepTheirTangents) {
    const Vector3d offset{1, 2, 2};
    const Vector3d p0 = offset;
    const Vector3d p1 = Vector3d{3, 4, 0} + offset;
    const Vector3d p2 = Vector3d{8, 4, 0} + offset;
    const Vector3d p3 = Vector3d{8, 9, 0} + offset;
    const Vector3d t1{4, 2, 0};
    const Vector3d t2{2.5, 2.5, 0};
    for (const test::TinyScale &scale : test::kTinyScales) {
        SCOPED_TRACE(scale.name);
        const double s = scale.factor;
        HermiteSpan span{};
        hermiteSpan(span, p0 * s, p1 * s, p2 * s, p3 * s);
        // At the subnormal scale each tangent component is scaled back once and rounds there.
        expectVector(span.startTangent, t1 * s, test::tinyTolerance(length(t1 * s), 1));
        expectVector(span.endTangent, t2 * s, test::tinyTolerance(length(t2 * s), 1));
        const std::vector<Vector3d> points = walk(span, 3);
        ASSERT_EQ(points.size(), 3u);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double t = 0.25 * static_cast<double>(i + 1);
            SCOPED_TRACE(::testing::Message() << "t = " << t);
            // The cubic Hermite basis in its textbook form.
            const double h00 = 2 * t * t * t - 3 * t * t + 1;
            const double h10 = t * t * t - 2 * t * t + t;
            const double h01 = -2 * t * t * t + 3 * t * t;
            const double h11 = t * t * t - t * t;
            const Vector3d expected = (p1 * h00 + t1 * h10 + p2 * h01 + t2 * h11) * s;
            // At the subnormal scale the four products and three sums each round to
            // denorm_min's grid, and so does the expected point.
            expectVector(points[i], expected, test::tinyTolerance(length(expected), 2));
        }
    }
}

TEST(HermiteSpan, ZeroChordGivesZeroTangent) {
    const struct {
        const char *name;
        Vector3d p0, p1, p2, p3;
        bool startZero, endZero;
    } rows[] = {
        {"P0 on P1", {1, 1, 0}, {1, 1, 0}, {3, 1, 0}, {4, 2, 0}, true, false},
        {"P3 on P2", {0, 0, 0}, {1, 1, 0}, {3, 1, 0}, {3, 1, 0}, false, true},
        {"P1 on P2", {0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {4, 2, 0}, true, true},
    };
    // A zero chord adds nothing itself, and its zero length cancels the neighbouring chord. P1 on
    // P2 clears both tangents because both use the middle chord.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        HermiteSpan span{};
        hermiteSpan(span, row.p0, row.p1, row.p2, row.p3);
        EXPECT_EQ(length(span.startTangent) == 0, row.startZero);
        EXPECT_EQ(length(span.endTangent) == 0, row.endZero);
    }
}

TEST(HermiteSpan, EndsAndMidpoint) {
    HermiteSpan span{};
    hermiteSpan(span, {0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 4});
    // Tolerance 0 demands the exact end points: at t = 0 and t = 1 the basis weights are exactly 0
    // or 1.
    expectVector(hermitePoint(span, 0), span.start, 0);
    expectVector(hermitePoint(span, 1), span.end, 0);
    // At t = 1/2: (P1 + P2) / 2 + (T1 - T2) / 8.
    expectVector(hermitePoint(span, 0.5),
                 (span.start + span.end) * 0.5 + (span.startTangent - span.endTangent) * 0.125);
}

TEST(HermiteSpan, EvenlySpacedLineGivesEvenlySpacedPoints) {
    HermiteSpan span{};
    hermiteSpan(span, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3});
    expectVector(span.startTangent, {1, 1, 1});
    expectVector(span.endTangent, {1, 1, 1});
    const auto points = walk(span, 4);
    ASSERT_EQ(points.size(), 4u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Four moved points cut the span into five parts, so t runs 0.2, 0.4, 0.6, 0.8 and index 0
        // is already one step past P1.
        const double t = static_cast<double>(i + 1) / 5;
        expectVector(points[i], {1 + t, 1 + t, 1 + t});
    }
}

TEST(HermiteSpan, WalkStaysStrictlyInsideAndAccumulatesTheStep) {
    HermiteSpan span{};
    hermiteSpan(span, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0});
    // With both tangents zero the x coordinate is h01(t), strictly increasing in t.
    const int moved = 6;
    const auto points = walk(span, moved);
    double t = 0;
    const double step = 1.0 / (moved + 1);
    for (int i = 0; i < moved; ++i) {
        // Repeated addition, since i * step can round differently.
        t += step;
        EXPECT_NEAR(points[static_cast<std::size_t>(i)].x, 3 * t * t - 2 * t * t * t, 1e-15) << i;
        EXPECT_GT(points[static_cast<std::size_t>(i)].x, 0);
        EXPECT_LT(points[static_cast<std::size_t>(i)].x, 1);
    }
}

// Independent check: the curve's value and slope at its ends match P1, P2, T1 and T2,
// measured by finite differences on random spans.
TEST(HermiteSpan, BoundedSpanGivesOnlyFinitePoints) {
    // The point weights sum to 1 and the tangent weights to at most 1/4 in magnitude, so a
    // coordinate stays within 1.25 * max / 16.
    const double big = std::numeric_limits<double>::max() / 16;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> component(-big, big);
    for (int trial = 0; trial < 200; ++trial) {
        const auto v = [&] { return Vector3d{component(random), component(random), component(random)}; };
        const HermiteSpan span{v(), v(), v(), v()};
        ASSERT_TRUE(spanIsBounded(span));
        for (const Vector3d &p : walk(span, 9)) {
            EXPECT_TRUE(isFinite(p));
        }
    }
    // Every component sits exactly on the limit, which must still count as bounded.
    const HermiteSpan extreme{{big, -big, big}, {-big, big, -big}, {big, big, -big}, {-big, -big, big}};
    EXPECT_TRUE(spanIsBounded(extreme));
    for (const Vector3d &p : walk(extreme, 99)) {
        EXPECT_TRUE(isFinite(p));
    }
}

TEST(HermiteSpan, UnboundedOrNotANumberSpanIsNotBounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Finite, yet twice the largest magnitude accepted above, so a mere finiteness test would not
    // pass here.
    const double huge = std::numeric_limits<double>::max() / 8;
    const HermiteSpan ordinary{{0, 0, 0}, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_TRUE(spanIsBounded(ordinary));
    for (int member = 0; member < 4; ++member) {
        // NaN compares false with everything, so it needs its own case beside the large values.
        for (double bad : {nan, huge, -huge, std::numeric_limits<double>::infinity()}) {
            HermiteSpan span = ordinary;
            Vector3d *vectors[] = {&span.start, &span.end, &span.startTangent, &span.endTangent};
            vectors[member]->y = bad;
            EXPECT_FALSE(spanIsBounded(span)) << "member " << member << " holds " << bad;
        }
    }
}

TEST(HermiteSpan, InterpolatesEndsAndTangents) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> coordinate(-5, 5);
    auto point = [&] { return Vector3d{coordinate(random), coordinate(random), coordinate(random)}; };
    for (int trial = 0; trial < 100; ++trial) {
        HermiteSpan span{};
        // The order in which the four arguments are drawn is unspecified, which is harmless
        // because any four points will do.
        hermiteSpan(span, point(), point(), point(), point());
        const double h = 1e-6;
        // A one-sided difference is off by about h / 2 times the second derivative. With
        // coordinates within 5, chords and tangents stay within 10 per component, so that
        // derivative is at most 60 + 40 + 20 = 120 and the error about 6e-5, inside the 1e-4
        // allowed.
        expectVector((hermitePoint(span, h) - hermitePoint(span, 0)) * (1 / h), span.startTangent, 1e-4);
        expectVector((hermitePoint(span, 1) - hermitePoint(span, 1 - h)) * (1 / h), span.endTangent, 1e-4);
    }
}

// placeOnSpan writes walkSpan's points into the records forEachSpanPoint hands on and no
// others; a span whose points overflow writes nothing.
TEST(PlaceOnSpan, WritesTheWalkIntoTheLaterRecordsOrNothing) {
    const auto points = test::records({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 4}, {9, 9, 9}, {8, 8, 8}, {7, 7, 7}});
    const int count = static_cast<int>(points.size());
    std::vector<SelectedPoint> moved = points;
    ASSERT_EQ(placeOnSpan(moved.data(), count), SpanResult::Placed);
    HermiteSpan span{};
    hermiteSpan(span, positionOf(points[0]), positionOf(points[1]), positionOf(points[2]), positionOf(points[3]));
    const std::vector<Vector3d> walked = walk(span, count - kSpanControlPoints);
    std::vector<int> listed;
    forEachSpanPoint(count, [&](int k) { listed.push_back(k); });
    ASSERT_EQ(listed, (std::vector<int>{4, 5, 6}));
    for (std::size_t i = 0; i < walked.size(); ++i) {
        test::expectSame(positionOf(moved[static_cast<std::size_t>(listed[i])]), walked[i]);
    }
    EXPECT_EQ(test::changedRecords(points, moved), listed);

    // Finite control points whose tangents overflow give points that are not finite.
    constexpr double kHuge = 1.5e308;
    auto far = test::records({{-kHuge, 0, 0}, {kHuge, 0, 0}, {-kHuge, 0, 0}, {kHuge, 0, 0}, {0, 0, 0}});
    const auto before = far;
    EXPECT_EQ(placeOnSpan(far.data(), 5), SpanResult::OutOfRange);
    EXPECT_TRUE(test::changedRecords(before, far).empty());
}

}  // namespace
}  // namespace quorbel
