// GetLength's measurements: point paths, sampled Hermite curves and edge sums.
#include "geometry/length.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorbel {

namespace {

double distance(const SelectedPoint &from, const SelectedPoint &to) {
    return length(positionOf(to) - positionOf(from));
}

// A position as the records hold it: a point's, or an edge end's.
Vector3d endOf(const SelectedPoint &point) { return positionOf(point); }
Vector3d endOf(const double (&position)[3]) { return {position[0], position[1], position[2]}; }

// The larger of `largest` and the magnitudes of the position's coordinates; -1 once one
// is not finite.
double largerCoordinate(double largest, const Vector3d &position) {
    if (largest < 0.0) {
        return -1.0;
    }
    for (const double coordinate : {position.x, position.y, position.z}) {
        if (!std::isfinite(coordinate)) {
            return -1.0;
        }
        largest = std::max(largest, std::fabs(coordinate));
    }
    return largest;
}

// The largest magnitude of the points' coordinates; 0 when one is not finite.
double largestFiniteCoordinate(const SelectedPoint *points, int pointCount) {
    double largest = 0.0;
    for (int i = 0; i < pointCount; ++i) {
        largest = largerCoordinate(largest, positionOf(points[i]));
    }
    return std::max(largest, 0.0);
}

// A measured sum that is not a number though every coordinate is, because squares of
// differences overflowed, is measured again: `measure(scale)` sums the lengths with every
// position times `scale`, a power of two that brings the largest coordinate near 1 and
// rounds nothing but digits far below it; the sum scaled back is +infinity only when the
// length is itself beyond the doubles. `largest` is the largest coordinate, 0 when one is
// not finite.
template <class Measure>
double rescaled(double measured, double largest, const Measure &measure) {
    if (std::isfinite(measured) || !(largest > 0.0)) {
        return measured;
    }
    const int exponent = std::ilogb(largest);
    return std::scalbn(measure(std::scalbn(1.0, -exponent)), exponent);
}

}  // namespace

double polylineLength(const SelectedPoint *positions, int segments, double sum) {
    int i = 0;
#if defined(__SSE2__)
    // Two segments at a time: each record's x and y are loaded and subtracted as a pair,
    // and the two squared lengths share one square root. Lane for lane these are the
    // scalar form's operations in its order, so the sum is the same bit for bit. (The
    // compiler pairs nothing here by itself: a loop that ends in a scalar sum has no
    // grouped stores for its SLP vectoriser to start from.)
    for (; i + 1 < segments; i += 2) {
        const __m128d a = _mm_loadu_pd(&positions[i].x);
        const __m128d b = _mm_loadu_pd(&positions[i + 1].x);
        const __m128d c = _mm_loadu_pd(&positions[i + 2].x);
        const __m128d first = _mm_sub_pd(b, a);
        const __m128d second = _mm_sub_pd(c, b);
        const __m128d firstSquares = _mm_mul_pd(first, first);
        const __m128d secondSquares = _mm_mul_pd(second, second);
        const __m128d dz = _mm_set_pd(positions[i + 2].z - positions[i + 1].z, positions[i + 1].z - positions[i].z);
        // ((dx * dx + dy * dy) + dz * dz) for both segments, as dot() adds them.
        const __m128d squares = _mm_add_pd(
            _mm_add_pd(_mm_unpacklo_pd(firstSquares, secondSquares), _mm_unpackhi_pd(firstSquares, secondSquares)),
            _mm_mul_pd(dz, dz));
        // A square below the normal doubles may have lost its digits or vanished: that pair
        // of segments is measured one by one, scaled where it needs to be.
        if (_mm_movemask_pd(_mm_cmplt_pd(squares, _mm_set1_pd(DBL_MIN))) != 0) {
            sum += distance(positions[i], positions[i + 1]);
            sum += distance(positions[i + 1], positions[i + 2]);
            continue;
        }
        const __m128d lengths = _mm_sqrt_pd(squares);
        sum += _mm_cvtsd_f64(lengths);
        sum += _mm_cvtsd_f64(_mm_unpackhi_pd(lengths, lengths));
    }
#endif
    for (; i < segments; ++i) {
        sum += distance(positions[i], positions[i + 1]);
    }
    return sum;
}

double finitePolylineLength(const SelectedPoint *positions, int segments, double measured) {
    if (std::isfinite(measured) || segments <= 0) {
        return measured;
    }
    return rescaled(measured, largestFiniteCoordinate(positions, segments + 1), [&](double scale) {
        double sum = 0.0;
        for (int i = 0; i < segments; ++i) {
            sum += length(positionOf(positions[i + 1]) * scale - positionOf(positions[i]) * scale);
        }
        return sum;
    });
}

void PathLength::sumBlock() {
    sum_ = polylineLength(points_ + summedSegments_, count_ - 1 - summedSegments_, sum_);
    summedSegments_ = count_ - 1;
}

double PathLength::result() const {
    const int segments = count_ - 1;
    const double measured = polylineLength(points_ + summedSegments_, segments - summedSegments_, sum_);
    return finitePolylineLength(points_, segments, measured);
}

bool measurable(PolygonKind kind) {
    switch (kind) {
    case PolygonKind::Face:
    case PolygonKind::Curve:
    case PolygonKind::Skelegon: return true;
    case PolygonKind::Other: break;
    }
    return false;
}

Vector3d extrapolateControlPoint(const Vector3d &a, const Vector3d &b, const Vector3d &c) { return (a - b) * 3.0 + c; }

int curveControlPointCount(int pointCount, bool startIsControl, bool endIsControl) {
    return pointCount + 2 - (startIsControl ? 1 : 0) - (endIsControl ? 1 : 0);
}

bool curveIsStraight(int pointCount, bool startIsControl, bool endIsControl) {
    return pointCount == 2 && !startIsControl && !endIsControl;
}

int curveBlockRecords(int pointCount, bool startIsControl, bool endIsControl) {
    const int controlPoints = curveControlPointCount(pointCount, startIsControl, endIsControl);
    if (controlPoints <= 3 || controlPoints > (std::numeric_limits<int>::max() - pointCount) / 2) {
        return 0;
    }
    return pointCount + 2 * controlPoints;
}

void curveControlPoints(SelectedPoint *work, const SelectedPoint *points, int pointCount, bool startIsControl,
                        bool endIsControl, double scale) {
    const int d = curveControlPointCount(pointCount, startIsControl, endIsControl);
    SelectedPoint *const control = work;
    SelectedPoint *const tangent = work + d;
    const int first = startIsControl ? 0 : 1;
    for (int i = 0; i < pointCount; ++i) {
        setPosition(control[first + i], positionOf(points[i]) * scale);
    }
    if (!startIsControl) {
        setPosition(control[0],
                    extrapolateControlPoint(positionOf(control[1]), positionOf(control[2]), positionOf(control[3])));
    }
    if (!endIsControl) {
        setPosition(control[d - 1], extrapolateControlPoint(positionOf(control[d - 2]), positionOf(control[d - 3]),
                                                            positionOf(control[d - 4])));
    }
    // The end tangents are never sampled, but the caller's block is not zeroed.
    setPosition(tangent[0], {0.0, 0.0, 0.0});
    setPosition(tangent[d - 1], {0.0, 0.0, 0.0});
    for (int i = 1; i <= d - 2; ++i) {
        setPosition(tangent[i], jointTangent(positionOf(control[i]) - positionOf(control[i - 1]),
                                             positionOf(control[i + 1]) - positionOf(control[i])));
    }
}

namespace {

// The length of the curve through the points times `scale`, a power of two; see
// curveLength.
double scaledCurveLength(const SelectedPoint *points, int pointCount, bool startIsControl, bool endIsControl,
                         std::int32_t samplesPerSpan, SelectedPoint *work, double scale) {
    if (curveIsStraight(pointCount, startIsControl, endIsControl)) {
        return length((positionOf(points[1]) - positionOf(points[0])) * scale);
    }
    curveControlPoints(work, points, pointCount, startIsControl, endIsControl, scale);
    // Walked rather than stored: the previous sample is all the path sum needs.
    Vector3d previous = positionOf(work[1]);
    double sum = 0.0;
    walkCurveSamples(work, curveControlPointCount(pointCount, startIsControl, endIsControl), samplesPerSpan,
                     [&](const Vector3d &sample) {
                         sum += length(sample - previous);
                         previous = sample;
                     });
    return sum;
}

}  // namespace

CurveResult curveLength(double &r_length, const SelectedPoint *points, int pointCount, bool startIsControl,
                        bool endIsControl, std::int32_t samplesPerSpan, SelectedPoint *work) {
    const int d = curveControlPointCount(pointCount, startIsControl, endIsControl);
    if (d <= 3) {
        return CurveResult::TooFewControlPoints;
    }
    const double measured =
        scaledCurveLength(points, pointCount, startIsControl, endIsControl, samplesPerSpan, work, 1.0);
    // Coordinates whose squares overflow leave chords, and so tangents, without a number.
    r_length = rescaled(
        measured, std::isfinite(measured) ? 0.0 : largestFiniteCoordinate(points, pointCount), [&](double scale) {
            return scaledCurveLength(points, pointCount, startIsControl, endIsControl, samplesPerSpan, work, scale);
        });
    return CurveResult::Measured;
}

namespace {

// edgeLengthSum over any record that gives both ends' positions.
template <class Edge>
double sumOfEdgeLengths(const Edge *edges, int count) {
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += length(endOf(edges[i].second) - endOf(edges[i].first));
    }
    if (std::isfinite(sum)) {
        return sum;
    }
    double largest = 0.0;
    for (int i = 0; i < count; ++i) {
        largest = largerCoordinate(largerCoordinate(largest, endOf(edges[i].first)), endOf(edges[i].second));
    }
    return rescaled(sum, std::max(largest, 0.0), [&](double scale) {
        double scaledSum = 0.0;
        for (int i = 0; i < count; ++i) {
            scaledSum += length(endOf(edges[i].second) * scale - endOf(edges[i].first) * scale);
        }
        return scaledSum;
    });
}

}  // namespace

double edgeLengthSum(const SelectedEdge *edges, int count) { return sumOfEdgeLengths(edges, count); }

double edgeLengthSum(const EdgeEnds *edges, int count) { return sumOfEdgeLengths(edges, count); }

}  // namespace quorbel
