// Tests of GetLength's measurements, with the curve checked against its stored-sample form.
#include "geometry/length.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

#include "expect.h"
#include "tests/tiny_scales.h"

namespace quorbel {
namespace {

using test::records;

double referenceDistance(const SelectedPoint &p, const SelectedPoint &q) {
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    const double dz = q.z - p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The stored-sample form: one block of d * (b + 2) records holding C, T and every sample
// S, and the path summed through S afterwards. `block` receives it for inspection.
double referenceCurveLength(std::vector<SelectedPoint> &block, const std::vector<SelectedPoint> &points,
                            bool startIsControl, bool endIsControl, std::int32_t b) {
    const int m = static_cast<int>(points.size());
    const int s = startIsControl ? 1 : 0;
    const int e = endIsControl ? 1 : 0;
    const auto d = static_cast<std::size_t>(m + 2 - s - e);
    const auto perSpan = static_cast<std::size_t>(b);
    block.assign(d * (perSpan + 2), SelectedPoint{0, 0, 0, nullptr});
    SelectedPoint *c = block.data();
    SelectedPoint *t = c + d;
    SelectedPoint *samples = t + d;

    for (int i = 0; i < m; ++i) {
        c[1 - s + i] = points[static_cast<std::size_t>(i)];
    }
    if (s == 0) {
        c[0].x = 3 * (c[1].x - c[2].x) + c[3].x;
        c[0].y = 3 * (c[1].y - c[2].y) + c[3].y;
        c[0].z = 3 * (c[1].z - c[2].z) + c[3].z;
    }
    if (e == 0) {
        c[d - 1].x = 3 * (c[d - 2].x - c[d - 3].x) + c[d - 4].x;
        c[d - 1].y = 3 * (c[d - 2].y - c[d - 3].y) + c[d - 4].y;
        c[d - 1].z = 3 * (c[d - 2].z - c[d - 3].z) + c[d - 4].z;
    }
    for (std::size_t i = 1; i + 1 < d; ++i) {
        const double ux = c[i].x - c[i - 1].x;
        const double uy = c[i].y - c[i - 1].y;
        const double uz = c[i].z - c[i - 1].z;
        const double wx = c[i + 1].x - c[i].x;
        const double wy = c[i + 1].y - c[i].y;
        const double wz = c[i + 1].z - c[i].z;
        const double lu = std::sqrt(ux * ux + uy * uy + uz * uz);
        const double lw = std::sqrt(wx * wx + wy * wy + wz * wz);
        if (lu != 0 && lw != 0) {
            t[i].x = (lw * ux + lu * wx) / (lu + lw);
            t[i].y = (lw * uy + lu * wy) / (lu + lw);
            t[i].z = (lw * uz + lu * wz) / (lu + lw);
        }
    }

    const double h = 1.0 / b;
    samples[0] = c[1];
    std::size_t next = 1;
    for (std::size_t k = 1; k + 2 < d; ++k) {
        double p = h;
        for (std::size_t j = 0; j < perSpan; ++j) {
            const double p2 = p * p;
            const double p3 = p2 * p;
            const double h01 = 3 * p2 - 2 * p3;
            const double h00 = 1 - h01;
            const double h10 = p3 - 2 * p2 + p;
            const double h11 = p3 - p2;
            SelectedPoint &out = samples[next++];
            out.x = h00 * c[k].x + h10 * t[k].x + h01 * c[k + 1].x + h11 * t[k + 1].x;
            out.y = h00 * c[k].y + h10 * t[k].y + h01 * c[k + 1].y + h11 * t[k + 1].y;
            out.z = h00 * c[k].z + h10 * t[k].z + h01 * c[k + 1].z + h11 * t[k + 1].z;
            p += h;
        }
    }

    double sum = 0;
    for (std::size_t i = 0; i + 1 < next; ++i) {
        sum += referenceDistance(samples[i], samples[i + 1]);
    }
    return sum;
}

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The caller's work block, filled with a recognisable NaN and followed by guard records,
// so that an unwritten record that is read, or a write past 2 * d, shows.
class CurveLengthTest : public ::testing::Test {
  protected:
    static constexpr std::size_t kGuard = 4;

    SelectedPoint *work(int pointCount, bool startIsControl, bool endIsControl) {
        const int d = curveControlPointCount(pointCount, startIsControl, endIsControl);
        used_ = d > 0 ? 2 * static_cast<std::size_t>(d) : 0;
        block_.assign(used_ + kGuard, SelectedPoint{kPattern, kPattern, kPattern, nullptr});
        return block_.data();
    }

    const SelectedPoint &record(std::size_t i) const { return block_[i]; }

    void expectGuardsUntouched() const { expectUntouchedFrom(used_); }

    void expectBlockUntouched() const { expectUntouchedFrom(0); }

  private:
    static constexpr double kPattern = std::bit_cast<double>(std::uint64_t{0x7FF8DEADBEEF0001});

    void expectUntouchedFrom(std::size_t first) const {
        for (std::size_t i = first; i < block_.size(); ++i) {
            EXPECT_TRUE(sameBits(block_[i].x, kPattern) && sameBits(block_[i].y, kPattern) &&
                        sameBits(block_[i].z, kPattern))
                << "work record " << i << " was written";
        }
    }

    std::vector<SelectedPoint> block_;
    std::size_t used_ = 0;
};

TEST(PolylineLength, SumsTheOpenPath) {
    const struct {
        const char *name;
        std::vector<SelectedPoint> points;
        int segments;
        double expected;
    } rows[] = {
        {"one segment, 3-4-5", records({{0, 0, 0}, {3, 4, 0}}), 1, 5},
        {"corner, no closing segment", records({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), 2, 2},
        {"only the first segments counted", records({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), 1, 1},
        {"repeated point adds nothing", records({{0, 0, 0}, {0, 0, 0}, {3, 4, 0}, {3, 4, 0}}), 3, 5},
        {"all coincident", records({{2, 2, 2}, {2, 2, 2}}), 1, 0},
        {"no segment", records({{1, 2, 3}}), 0, 0},
        {"negative count", records({{1, 2, 3}}), -1, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(polylineLength(row.points.data(), row.segments), row.expected);
    }
}

TEST(PolylineLength, SumsInOrderFromZero) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::vector<SelectedPoint> points(40);
    for (auto &p : points) {
        p = {coordinate(random), coordinate(random), coordinate(random), nullptr};
    }
    double expected = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        expected += referenceDistance(points[i], points[i + 1]);
    }
    EXPECT_EQ(polylineLength(points.data(), static_cast<int>(points.size()) - 1), expected);
}

TEST(PolylineLength, EveryCountAndPlacementSumsInOrderBitForBit) {
    // Even and odd segment counts, and records not 16-byte aligned as well as aligned,
    // over coordinates of very different sizes.
    std::mt19937_64 random(12);
    std::uniform_real_distribution<double> exponent(-30, 30);
    struct alignas(16) Shifted {
        double pad;
        SelectedPoint points[20];  // 8 bytes past a 16-byte boundary
    };
    struct alignas(16) Aligned {
        SelectedPoint points[20];
    };
    Shifted shifted{};
    Aligned aligned{};
    for (SelectedPoint *points : {aligned.points, shifted.points}) {
        const bool offset = points == shifted.points;
        for (int i = 0; i < 20; ++i) {
            points[i] = {std::exp2(exponent(random)), -std::exp2(exponent(random)), std::exp2(exponent(random)),
                         nullptr};
        }
        for (int segments = 0; segments < 20; ++segments) {
            double expected = 0;
            for (int i = 0; i < segments; ++i) {
                expected += referenceDistance(points[i], points[i + 1]);
            }
            EXPECT_EQ(polylineLength(points, segments), expected) << segments << " segments, offset " << offset;
        }
    }
}

std::vector<EdgeEnds> endsOf(const std::vector<SelectedEdge> &edges) {
    std::vector<EdgeEnds> ends;
    ends.reserve(edges.size());
    for (const SelectedEdge &e : edges) {
        ends.push_back({{e.first.x, e.first.y, e.first.z}, {e.second.x, e.second.y, e.second.z}});
    }
    return ends;
}

// Paths whose differences' squares overflow still measure as a number: scaled by a power
// of two, a path measures as its scale times its shape's length, even where a difference
// itself is beyond the doubles. A coordinate that is not a number leaves none.
TEST(FinitePolylineLength, MeasuresPathsBeyondTheRangeOfSquares) {
    const double big = std::ldexp(1.0, 1022);
    const double nan = std::nan("");
    const struct {
        const char *name;
        std::vector<SelectedPoint> points;
        int exponent;     // every position times 2^exponent
        double expected;  // NaN: not a number
    } rows[] = {
        {"shape of 17 at 2^600", records({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}), 600, std::ldexp(17.0, 600)},
        {"difference of 2^1023", records({{-big, 0, 0}, {big, 0, 0}}), 0, 2 * big},
        {"differences beyond the doubles", records({{-big, 0, 0}, {big, 0, 0}, {-big, 0, 0}}), 0,
         std::numeric_limits<double>::infinity()},
        {"a coordinate not a number", records({{0, 0, 0}, {big, nan, 0}}), 0, nan},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<SelectedPoint> points = row.points;
        for (SelectedPoint &point : points) {
            setPosition(point, positionOf(point) * std::ldexp(1.0, row.exponent));
        }
        const double expected = row.expected;
        const int segments = static_cast<int>(points.size()) - 1;
        const double measured = finitePolylineLength(points.data(), segments, polylineLength(points.data(), segments));
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(measured)) << measured;
        } else {
            EXPECT_EQ(measured, expected);
        }

        // Fed one point at a time, the accumulator gives the same bits.
        std::vector<SelectedPoint> block(points.size());
        PathLength path(block.data());
        for (const SelectedPoint &point : points) {
            path.add(positionOf(point));
        }
        EXPECT_TRUE(sameBits(path.result(), measured)) << path.result() << " against " << measured;

        std::vector<SelectedEdge> edges;
        edges.reserve(static_cast<std::size_t>(segments));
        for (int i = 0; i < segments; ++i) {
            edges.push_back({nullptr, nullptr, nullptr, points[static_cast<std::size_t>(i)],
                             points[static_cast<std::size_t>(i) + 1]});
        }
        const double summed = edgeLengthSum(edges.data(), segments);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(summed)) << summed;
        } else {
            EXPECT_EQ(summed, expected);
        }
        // The ends alone, rescaled alike.
        const std::vector<EdgeEnds> ends = endsOf(edges);
        EXPECT_TRUE(sameBits(edgeLengthSum(ends.data(), segments), summed));
    }
    // A finite sum is kept as it is.
    const auto plain = records({{0, 0, 0}, {3, 4, 0}});
    EXPECT_EQ(finitePolylineLength(plain.data(), 1, 42.0), 42.0);
}

// The block a PathLength keeps its points in, patterned and followed by guard records, so
// that a record written past the points added shows.
class PathLengthTest : public ::testing::Test {
  protected:
    static constexpr std::size_t kGuard = 4;
    static constexpr double kPattern = std::bit_cast<double>(std::uint64_t{0x7FF8DEADBEEF0002});

    SelectedPoint *block(std::size_t points) {
        block_.assign(points + kGuard, SelectedPoint{kPattern, kPattern, kPattern, nullptr});
        added_ = points;
        return block_.data();
    }

    void expectGuardsUntouched() const {
        for (std::size_t i = added_; i < block_.size(); ++i) {
            EXPECT_TRUE(sameBits(block_[i].x, kPattern) && sameBits(block_[i].y, kPattern) &&
                        sameBits(block_[i].z, kPattern))
                << "record " << i << " was written";
        }
    }

  private:
    std::vector<SelectedPoint> block_;
    std::size_t added_ = 0;
};

// Added one point at a time, across the blocks it sums by, the length is the plain sum in
// order at every count, bit for bit.
TEST_F(PathLengthTest, IsTheSumInOrderAtEveryCount) {
    std::mt19937_64 random(14);
    std::uniform_real_distribution<double> exponent(-30, 30);
    constexpr int kPoints = 700;
    PathLength path(block(kPoints));
    EXPECT_EQ(path.result(), 0.0);
    SelectedPoint previous{};
    double expected = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const SelectedPoint point{std::exp2(exponent(random)), -std::exp2(exponent(random)),
                                  std::exp2(exponent(random)), nullptr};
        path.add(positionOf(point));
        if (i > 0) {
            expected += referenceDistance(previous, point);
        }
        previous = point;
        ASSERT_EQ(path.result(), expected) << i + 1 << " points";
    }
    expectGuardsUntouched();
}

// Past its summing blocks, a path whose squares overflow is measured again at the scale
// that the largest coordinate of the whole path decides: exact where its shape's length
// is, and the same bits as the two-call form.
TEST_F(PathLengthTest, RescalesAPathLongerThanItsBlocks) {
    std::vector<Vector3d> zigzag(601, Vector3d{0, 0, 0});
    for (std::size_t i = 1; i < zigzag.size(); i += 2) {
        zigzag[i] = {3, 4, 0};
    }
    std::vector<Vector3d> lateLargest(zigzag.begin(), zigzag.begin() + 299);
    lateLargest.push_back({0, 0, std::ldexp(1.0, 400)});
    const struct {
        const char *name;
        const std::vector<Vector3d> &points;
        double expected;  // with every position times 2^600
    } rows[] = {
        {"600 chords of 5", zigzag, std::ldexp(3000.0, 600)},
        // 1490 * 2^600 is far below half an ulp of 2^1000.
        {"the largest coordinate in the last block", lateLargest, std::ldexp(1.0, 1000)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<SelectedPoint> points;
        points.reserve(row.points.size());
        PathLength path(block(row.points.size()));
        for (const Vector3d &p : row.points) {
            const Vector3d scaled = p * std::ldexp(1.0, 600);
            points.push_back({scaled.x, scaled.y, scaled.z, nullptr});
            path.add(scaled);
        }
        const int segments = static_cast<int>(points.size()) - 1;
        EXPECT_EQ(path.result(), row.expected);
        EXPECT_TRUE(sameBits(path.result(),
                             finitePolylineLength(points.data(), segments, polylineLength(points.data(), segments))));
        expectGuardsUntouched();
    }
}

// Random paths of every size of coordinate, most of them with squares that overflow:
// the same bits as the two-call form, at every count up to past two blocks.
TEST_F(PathLengthTest, MatchesTheTwoCallFormBitForBit) {
    std::mt19937_64 random(15);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    std::uniform_int_distribution<int> size(0, 600);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int trial = 0; trial < 40; ++trial) {
        const auto count = static_cast<std::size_t>(size(random));
        std::vector<SelectedPoint> points(count);
        for (SelectedPoint &p : points) {
            const auto coordinate = [&] {
                return (coin(random) == 0 ? -1.0 : 1.0) * std::ldexp(1.0, exponent(random));
            };
            p = {coordinate(), coordinate(), coordinate(), nullptr};
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << count << " points");
        PathLength path(block(count));
        for (const SelectedPoint &point : points) {
            path.add(positionOf(point));
        }
        const int segments = static_cast<int>(count) - 1;
        const double twoCalls = finitePolylineLength(points.data(), segments, polylineLength(points.data(), segments));
        EXPECT_TRUE(sameBits(path.result(), twoCalls)) << path.result() << " against " << twoCalls;
        expectGuardsUntouched();
    }
}

TEST(ExtrapolateControlPoint, ContinuesEvenSpacing) {
    const Vector3d p = extrapolateControlPoint({3, 0, 0}, {2, 0, 0}, {1, 0, 0});
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 0);
}

TEST(ExtrapolateControlPoint, ContinuesAQuadraticExactly) {
    // 3 (f(2) - f(1)) + f(0) = f(3) for any quadratic: its third difference is zero.
    auto f = [](double t) { return Vector3d{t * t, 2 * t + 1, -t * t + 3 * t}; };
    const Vector3d p = extrapolateControlPoint(f(2), f(1), f(0));
    EXPECT_EQ(p.x, f(3).x);
    EXPECT_EQ(p.y, f(3).y);
    EXPECT_EQ(p.z, f(3).z);
}

TEST(CurveControlPointCount, AddsOnePointPerClearFlag) {
    const struct {
        int points;
        bool start, end;
        int expected;
    } rows[] = {
        {3, false, false, 5}, {3, true, false, 4}, {3, false, true, 4}, {3, true, true, 3},
        {2, false, false, 4}, {2, true, false, 3}, {2, false, true, 3}, {12, true, true, 12},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.points << " points, start " << row.start << ", end " << row.end);
        EXPECT_EQ(curveControlPointCount(row.points, row.start, row.end), row.expected);
    }
}

TEST_F(CurveLengthTest, SpansRunBetweenTheRealControlPoints) {
    // Chords 1, 2 and 4. With one sample per span each span adds exactly its chord, so
    // the sum names the spans measured.
    const auto bent = records({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 4}});
    // Evenly spaced on a line, the tangents keep every span straight and evenly walked.
    const auto straight = records({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    const struct {
        const char *name;
        const std::vector<SelectedPoint> &points;
        bool start, end;
        std::int32_t samples;
        double expected;
        double tolerance;
    } rows[] = {
        {"bent, no flag", bent, false, false, 1, 7, 0},
        {"bent, start is control", bent, true, false, 1, 6, 0},
        {"bent, end is control", bent, false, true, 1, 3, 0},
        {"bent, both are control", bent, true, true, 1, 2, 0},
        {"straight, no flag", straight, false, false, 50, 4, 1e-12},
        {"straight, start is control", straight, true, false, 50, 3, 1e-12},
        {"straight, end is control", straight, false, true, 50, 3, 1e-12},
        {"straight, both are control", straight, true, true, 50, 2, 1e-12},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const int count = static_cast<int>(row.points.size());
        double measured = -1;
        ASSERT_EQ(curveLength(measured, row.points.data(), count, row.start, row.end, row.samples,
                              work(count, row.start, row.end)),
                  CurveResult::Measured);
        EXPECT_NEAR(measured, row.expected, row.tolerance);
        expectGuardsUntouched();
    }
}

TEST_F(CurveLengthTest, ThreeEvenlySpacedPointsOnALine) {
    const auto points = records({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}});
    double measured = -1;
    ASSERT_EQ(curveLength(measured, points.data(), 3, false, false, 50, work(3, false, false)), CurveResult::Measured);
    EXPECT_NEAR(measured, 2, 1e-12);
}

TEST_F(CurveLengthTest, OneSamplePerSpanGivesTheChords) {
    const auto points = records({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    double measured = -1;
    ASSERT_EQ(curveLength(measured, points.data(), 3, false, false, 1, work(3, false, false)), CurveResult::Measured);
    // At t = 1 the basis is exactly (0, 0, 1, 0), so each sample is the span's end point.
    EXPECT_EQ(measured, 2 * std::sqrt(2.0));
}

TEST_F(CurveLengthTest, TwoPointsWithoutFlagsMeasureTheStraightSpan) {
    const auto points = records({{1, 2, 3}, {4, 6, 15}});
    double measured = -1;
    ASSERT_EQ(curveLength(measured, points.data(), 2, false, false, 50, work(2, false, false)), CurveResult::Measured);
    EXPECT_EQ(measured, 13);
    expectGuardsUntouched();
}

TEST_F(CurveLengthTest, RefusesThreeOrFewerControlPointsAndWritesNothing) {
    const auto points = records({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}});
    const struct {
        const char *name;
        int count;
        bool start, end;
    } rows[] = {
        {"three points, both are control", 3, true, true},
        {"two points, start is control", 2, true, false},
        {"two points, end is control", 2, false, true},
        {"one point", 1, false, false},
        {"no point", 0, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SelectedPoint *block = work(row.count, row.start, row.end);
        double measured = -1;
        EXPECT_EQ(curveLength(measured, points.data(), row.count, row.start, row.end, 50, block),
                  CurveResult::TooFewControlPoints);
        EXPECT_EQ(measured, -1);
        expectBlockUntouched();
    }
}

// The walk must give the stored-sample form's result bit for bit, and leave the same
// control points and tangents in the work block.
TEST_F(CurveLengthTest, MatchesTheStoredSampleFormBitForBit) {
    std::mt19937_64 random(2024);
    std::uniform_int_distribution<int> pointCount(3, 12);
    std::uniform_int_distribution<int> flag(0, 1);
    std::uniform_int_distribution<std::int32_t> samples(1, 60);
    std::uniform_real_distribution<double> coordinate(-50, 50);
    std::uniform_int_distribution<int> repeat(0, 7);
    std::vector<SelectedPoint> reference;
    for (int trial = 0; trial < 400; ++trial) {
        const int count = pointCount(random);
        bool start = flag(random) == 1;
        bool end = flag(random) == 1;
        if (curveControlPointCount(count, start, end) < 4) {
            start = false;
        }
        const std::int32_t b = samples(random);
        std::vector<SelectedPoint> points;
        for (int i = 0; i < count; ++i) {
            // Now and then a repeated point, for the zero chords whose tangent stays zero.
            if (i > 0 && repeat(random) == 0) {
                points.push_back(points.back());
            } else {
                points.push_back({coordinate(random), coordinate(random), coordinate(random), nullptr});
            }
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << count << " points, start " << start << ", end "
                                        << end << ", " << b << " samples per span");

        const double expected = referenceCurveLength(reference, points, start, end, b);
        double measured = -1;
        ASSERT_EQ(curveLength(measured, points.data(), count, start, end, b, work(count, start, end)),
                  CurveResult::Measured);
        EXPECT_EQ(measured, expected);

        const auto d = static_cast<std::size_t>(curveControlPointCount(count, start, end));
        for (std::size_t i = 0; i < 2 * d; ++i) {
            EXPECT_TRUE(sameBits(record(i).x, reference[i].x) && sameBits(record(i).y, reference[i].y) &&
                        sameBits(record(i).z, reference[i].z))
                << "work record " << i;
        }
        expectGuardsUntouched();
    }
}

// The picture draws the samples walkCurveSamples gives from curveControlPoints' work:
// the path through them must be the length measured, bit for bit, or the drawing and
// the number beside it disagree.
TEST_F(CurveLengthTest, WalkedSamplesAreTheOnesMeasured) {
    std::mt19937_64 random(35);
    std::uniform_int_distribution<int> pointCount(2, 9);
    std::uniform_int_distribution<int> flag(0, 1);
    std::uniform_int_distribution<std::int32_t> samples(1, 40);
    std::uniform_real_distribution<double> coordinate(-20, 20);
    for (int trial = 0; trial < 200; ++trial) {
        const int count = pointCount(random);
        const bool start = flag(random) == 1;
        const bool end = flag(random) == 1;
        const int d = curveControlPointCount(count, start, end);
        if (d <= 3 || curveIsStraight(count, start, end)) {
            continue;
        }
        const std::int32_t b = samples(random);
        std::vector<SelectedPoint> points;
        points.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            points.push_back({coordinate(random), coordinate(random), coordinate(random), nullptr});
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << count << " points, start " << start << ", end "
                                        << end << ", " << b << " samples per span");
        double measured = -1;
        ASSERT_EQ(curveLength(measured, points.data(), count, start, end, b, work(count, start, end)),
                  CurveResult::Measured);
        std::vector<SelectedPoint> drawn(2 * static_cast<std::size_t>(d));
        curveControlPoints(drawn.data(), points.data(), count, start, end, 1.0);
        std::vector<SelectedPoint> path{drawn[1]};
        walkCurveSamples(drawn.data(), d, b, [&](const Vector3d &sample) {
            path.push_back({sample.x, sample.y, sample.z, nullptr});
        });
        EXPECT_EQ(path.size(), 1 + static_cast<std::size_t>(d - 3) * static_cast<std::size_t>(b));
        EXPECT_EQ(polylineLength(path.data(), static_cast<int>(path.size()) - 1), measured);
    }
}

TEST(CurveBlockRecords, HoldsThePointsAndTheWorkOrRefuses) {
    const struct {
        const char *name;
        int points;
        bool start, end;
        int expected;
    } rows[] = {
        {"two points, no flag: four control points", 2, false, false, 2 + 8},
        {"three points, both flags: no span", 3, true, true, 0},
        {"two points, one flag: no span", 2, true, false, 0},
        {"twelve points, no flag", 12, false, false, 12 + 28},
        // 2 * d + n would pass the largest int.
        {"too many for an int", 800000000, false, false, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(curveBlockRecords(row.points, row.start, row.end), row.expected);
    }
}

TEST(LoopLength, ClosesBackToTheFirstPointAskingForEachOnce) {
    const struct {
        const char *name;
        std::vector<Vector3d> points;
        double expected;
    } rows[] = {
        // A skelegon of two points is walked there and back.
        {"two points, there and back", {{0, 0, 0}, {1, 0, 0}}, 2},
        {"a 3-4-5 triangle", {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, 12},
        {"a unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 4},
        {"one point", {{5, 5, 5}}, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const int count = static_cast<int>(row.points.size());
        std::vector<SelectedPoint> block(row.points.size() + 1);
        std::vector<int> asked;
        const double measured = loopLength(block.data(), count, [&](int i) {
            asked.push_back(i);
            return row.points[static_cast<std::size_t>(i)];
        });
        EXPECT_EQ(measured, row.expected);
        std::vector<int> once(row.points.size());
        for (int i = 0; i < count; ++i) {
            once[static_cast<std::size_t>(i)] = i;
        }
        EXPECT_EQ(asked, once);
    }
}

// A power of two scales every step of the measurement exactly, so a curve so large that
// its chords' squares overflow measures as its scale times the length of its shape: a
// number, and +infinity only beyond the doubles.
TEST_F(CurveLengthTest, PointsBeyondTheRangeOfSquaresScaleTheLengthExactly) {
    const auto bent = records({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 4}});
    const auto straight = records({{1, 2, 3}, {4, 6, 15}});
    // Three chords of length 1: scaled to coordinates near the largest double, the length
    // is beyond it.
    const auto zigzag = records({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}});
    const struct {
        const char *name;
        const std::vector<SelectedPoint> &points;
        int exponent;
    } rows[] = {
        {"bent", bent, 520},
        {"straight", straight, 600},
        {"beyond the doubles", zigzag, 1023},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const int count = static_cast<int>(row.points.size());
        double shape = -1;
        ASSERT_EQ(curveLength(shape, row.points.data(), count, false, false, 50, work(count, false, false)),
                  CurveResult::Measured);
        std::vector<SelectedPoint> scaled = row.points;
        for (SelectedPoint &point : scaled) {
            setPosition(point, positionOf(point) * std::ldexp(1.0, row.exponent));
        }
        double measured = -1;
        ASSERT_EQ(curveLength(measured, scaled.data(), count, false, false, 50, work(count, false, false)),
                  CurveResult::Measured);
        // ldexp gives +infinity where the length is beyond the doubles.
        EXPECT_EQ(measured, std::ldexp(shape, row.exponent));
        expectGuardsUntouched();
    }
}

TEST_F(CurveLengthTest, ManySamplesNeedNoMoreWorkAndApproachTheArc) {
    const auto points = records({{0, 0, 0}, {2, 3, 1}, {5, -1, 2}, {7, 4, -3}, {9, 0, 0}});
    double coarse = -1;
    ASSERT_EQ(curveLength(coarse, points.data(), 5, false, false, 200'000, work(5, false, false)),
              CurveResult::Measured);
    double fine = -1;
    ASSERT_EQ(curveLength(fine, points.data(), 5, false, false, 2'000'000, work(5, false, false)),
              CurveResult::Measured);
    expectGuardsUntouched();
    ASSERT_TRUE(std::isfinite(fine));
    // An inscribed path only lengthens as it is refined, up to the rounding of its sum.
    EXPECT_GE(fine, coarse - 1e-9);
    EXPECT_NEAR(fine, coarse, 1e-6);
    EXPECT_GT(fine, polylineLength(points.data(), 4));
}

// Whole-length segments between whole-number points off the origin, times each tiny
// scale: a path, a loop and a sum of edges measure as at scale 1, scaled. Below about
// 1e-154 every segment's squared length vanishes, and with it the length, were it not
// measured scaled. Whole lengths of whole numbers of denorm_min are exact, and so are
// their sums.
TEST(TinyLengths, PathsLoopsAndEdgesScaleDownToTheSubnormals) {
    const Vector3d offset{1, 2, 2};
    // Five segments, so that the path is summed two segments at a time and one alone.
    const Vector3d path[] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}, {3, 0, 9}, {6, 4, 9}, {6, 4, 21}};
    constexpr double kPathLength = 5 + 12 + 5 + 5 + 12;
    const Vector3d loop[] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}, {0, 0, 12}};
    constexpr double kLoopLength = 5 + 12 + 5 + 12;
    for (const test::TinyScale &scale : test::kTinyScales) {
        SCOPED_TRACE(scale.name);
        const double s = scale.factor;
        std::vector<SelectedPoint> points;
        std::vector<SelectedEdge> edges;
        for (const Vector3d &p : path) {
            const Vector3d scaled = (p + offset) * s;
            points.push_back({scaled.x, scaled.y, scaled.z, nullptr});
        }
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            edges.push_back({nullptr, nullptr, nullptr, points[i], points[i + 1]});
        }
        const double tolerance = test::tinyTolerance(kPathLength * s, 0);
        EXPECT_NEAR(polylineLength(points.data(), 5), kPathLength * s, tolerance);
        std::vector<SelectedPoint> block(points.size());
        PathLength added(block.data());
        for (const SelectedPoint &p : points) {
            added.add(positionOf(p));
        }
        EXPECT_NEAR(added.result(), kPathLength * s, tolerance);
        EXPECT_NEAR(edgeLengthSum(edges.data(), 5), kPathLength * s, tolerance);
        const std::vector<EdgeEnds> ends = endsOf(edges);
        EXPECT_NEAR(edgeLengthSum(ends.data(), 5), kPathLength * s, tolerance);

        // A face's perimeter, as GetLength adds it: its points, then the first again.
        std::vector<SelectedPoint> loopBlock(std::size(loop) + 1);
        PathLength perimeter(loopBlock.data());
        for (const Vector3d &p : loop) {
            perimeter.add((p + offset) * s);
        }
        perimeter.add((loop[0] + offset) * s);
        EXPECT_NEAR(perimeter.result(), kLoopLength * s, test::tinyTolerance(kLoopLength * s, 0));
    }
}

// Curves of whole-number points times each tiny scale measure as at scale 1, scaled: the
// chords' lengths and the tangents they weight are found scaled where their squares and
// products vanish. The points stand 2^20 apart so that at denorm_min there are whole
// numbers of it between the samples.
TEST_F(CurveLengthTest, TinyCurvesMeasureAsTheirShapeScaled) {
    const double apart = std::ldexp(1.0, 20);
    const std::vector<Vector3d> bent = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 4}, {3, 2, 5}};
    const std::vector<Vector3d> straight = {{1, 2, 3}, {4, 6, 15}};
    constexpr std::int32_t kSamples = 8;
    const struct {
        const char *name;
        const std::vector<Vector3d> &points;
        bool start, end;
    } rows[] = {
        {"bent", bent, false, false},
        {"bent, both ends control points", bent, true, true},
        {"two points measure the straight span", straight, false, false},
    };
    for (const test::TinyScale &scale : test::kTinyScales) {
        for (const auto &row : rows) {
            SCOPED_TRACE(::testing::Message() << scale.name << ", " << row.name);
            const int count = static_cast<int>(row.points.size());
            std::vector<SelectedPoint> shape;
            std::vector<SelectedPoint> tiny;
            for (const Vector3d &p : row.points) {
                const Vector3d whole = p * apart;
                shape.push_back({whole.x, whole.y, whole.z, nullptr});
                const Vector3d scaled = whole * scale.factor;
                tiny.push_back({scaled.x, scaled.y, scaled.z, nullptr});
            }
            double expected = -1;
            ASSERT_EQ(curveLength(expected, shape.data(), count, row.start, row.end, kSamples,
                                  work(count, row.start, row.end)),
                      CurveResult::Measured);
            expected *= scale.factor;
            double measured = -1;
            ASSERT_EQ(curveLength(measured, tiny.data(), count, row.start, row.end, kSamples,
                                  work(count, row.start, row.end)),
                      CurveResult::Measured);
            expectGuardsUntouched();
            // At the subnormal scale every sample's coordinates round to denorm_min's grid at
            // the seven operations that make them, so each sample's segment may be off by a
            // few of them.
            const int spans = std::max(curveControlPointCount(count, row.start, row.end) - 3, 1);
            EXPECT_NEAR(measured, expected, test::tinyTolerance(expected, 4.0 * kSamples * spans));
        }
    }
}

TEST(EdgeLengthSum, AddsEachEdgeWhole) {
    const auto tag = [](std::uintptr_t n) { return reinterpret_cast<ElementId>(n); };
    const SelectedEdge apart[] = {
        {nullptr, tag(1), tag(2), {0, 0, 0, nullptr}, {1, 0, 0, nullptr}},
        {nullptr, tag(3), tag(4), {5, 5, 5, nullptr}, {5, 7, 5, nullptr}},
    };
    const SelectedEdge sharing[] = {
        {nullptr, tag(1), tag(2), {0, 0, 0, nullptr}, {0, 0, 1, nullptr}},
        {nullptr, tag(2), tag(3), {0, 0, 1, nullptr}, {0, 0, 3, nullptr}},
    };
    const struct {
        const char *name;
        const SelectedEdge *edges;
        int count;
        double expected;
    } rows[] = {
        {"no shared point", apart, 2, 3},
        {"a shared point", sharing, 2, 3},
        {"first edge only", apart, 1, 1},
        {"no edge", apart, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(edgeLengthSum(row.edges, row.count), row.expected);
        const std::vector<EdgeEnds> ends = endsOf({row.edges, row.edges + row.count});
        EXPECT_EQ(edgeLengthSum(ends.data(), row.count), row.expected);
    }
}

}  // namespace
}  // namespace quorbel
