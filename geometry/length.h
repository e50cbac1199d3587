// GetLength's computations: a point path, a closed loop, a sampled Hermite curve, and
// a sum of edges.
#pragma once

#include <cstdint>

#include "geometry/hermite_span.h"
#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"
#include "geometry/vector.h"

namespace quorbel {

// The sum, from 0 and in order, of |P[i + 1] - P[i]| for i = 0 .. segments - 1: the path
// through segments + 1 positions. 0 when segments is 0 or less. Given `sum`, the lengths
// are added to it in the same order, so a path measured piece by piece, each piece
// continuing the last one's sum, gives the same result bit for bit.
double polylineLength(const SelectedPoint *positions, int segments, double sum = 0.0);

// polylineLength's `measured` sum over the same path, kept when it is finite; otherwise,
// when every coordinate is finite, the squares of the differences overflowed, and the
// path is measured again at a power-of-two scale: +infinity only for a length beyond the
// doubles.
double finitePolylineLength(const SelectedPoint *positions, int segments, double measured);

// The open path through the points added, in order, measured as they arrive: the same
// result, bit for bit, as finitePolylineLength over polylineLength of those points. The
// points are kept in the caller's `block`, which must have room for every point added:
// a path whose differences' squares overflow is measured again from them, at a
// power-of-two scale that only the largest coordinate of the whole path decides.
class PathLength {
  public:
    explicit PathLength(SelectedPoint *block) : points_(block) {}

    // Inline, so that a scan's visitor stores the point with no call of its own: at one
    // point a delivery, a call here costs about as much as the store.
    void add(const Vector3d &point) {
        points_[count_] = {point.x, point.y, point.z, nullptr};
        ++count_;
        if (count_ % kBlock == 0) {
            sumBlock();
        }
    }

    // The length through the points added so far, 0 for fewer than two. Finite points
    // give a number: +infinity only for a length beyond the doubles.
    double result() const;

  private:
    // Summed a block of points at a time, while they are still in the cache.
    static constexpr int kBlock = 256;

    // Adds the segments up to the last point added to the sum.
    void sumBlock();

    SelectedPoint *points_;
    int count_ = 0;
    int summedSegments_ = 0;
    double sum_ = 0.0;
};

// The kinds of polygon, as geometry tells them apart: a host's own type codes are
// translated to these where they are read.
enum class PolygonKind {
    Face,
    Curve,
    Skelegon,
    Other,  // a patch, or a type that is none of these
};

// Whether GetLength measures a polygon of the kind: a face's or a skelegon's perimeter,
// or a curve's length.
bool measurable(PolygonKind kind);

// The fewest points of a polygon that has a perimeter or a span to measure.
inline constexpr int kLeastMeasuredPolygonPoints = 2;

// The perimeter of a face or a skelegon: the path through positionAt(0) ..
// positionAt(count - 1), each asked for once and in that order, closed back to the
// first, so that a skelegon of two points is measured there and back. `block` holds
// count + 1 records. Precondition: count >= 1.
template <class PositionAt>
double loopLength(SelectedPoint *block, int count, PositionAt &&positionAt) {
    PathLength path(block);
    const Vector3d first = positionAt(0);
    path.add(first);
    for (int i = 1; i < count; ++i) {
        path.add(positionAt(i));
    }
    path.add(first);
    return path.result();
}

// 3 (a - b) + c: the control point beyond a, continuing the spacing of c, b, a.
Vector3d extrapolateControlPoint(const Vector3d &a, const Vector3d &b, const Vector3d &c);

// The number of control points of a curve of `pointCount` points: one computed point
// added at each end whose flag is clear.
int curveControlPointCount(int pointCount, bool startIsControl, bool endIsControl);

// True for a curve of two points without flags: its four control points' end rules would
// read each other, and the curve is the straight span between its points.
bool curveIsStraight(int pointCount, bool startIsControl, bool endIsControl);

// The records a curve's measurement takes in one block: its pointCount points, then
// curveLength's work. 0 when the curve has no span to sample (3 or fewer control points)
// or the block would not fit an int.
int curveBlockRecords(int pointCount, bool startIsControl, bool endIsControl);

// The curve's control points and their tangents, into `work` (2 * curveControlPointCount
// records, positions only): C[0] .. C[d - 1], the points times `scale` with a computed one
// at each end whose flag is clear, then the tangent at each, the ends' zero. Precondition:
// more than 3 control points, and not curveIsStraight.
void curveControlPoints(SelectedPoint *work, const SelectedPoint *points, int pointCount, bool startIsControl,
                        bool endIsControl, double scale);

// Calls visit(sample) along the curve whose control points and tangents curveControlPoints
// wrote into `work` (controlPoints of them): the path starts at C[1], then each span from
// C[1] to C[d - 2] is sampled at t = h, 2h, .. (accumulated, h = 1 / samplesPerSpan). The
// start, then the start tangent, the end and the end tangent are summed in that order: the
// order is part of the measured length, bit for bit. Precondition: samplesPerSpan >= 1.
template <class Visit>
void walkCurveSamples(const SelectedPoint *work, int controlPoints, std::int32_t samplesPerSpan, Visit &&visit) {
    const SelectedPoint *const control = work;
    const SelectedPoint *const tangent = work + controlPoints;
    const double h = 1.0 / samplesPerSpan;
    for (int k = 1; k <= controlPoints - 3; ++k) {
        const Vector3d start = positionOf(control[k]);
        const Vector3d end = positionOf(control[k + 1]);
        const Vector3d startTangent = positionOf(tangent[k]);
        const Vector3d endTangent = positionOf(tangent[k + 1]);
        double t = h;
        for (std::int32_t j = 0; j < samplesPerSpan; ++j) {
            const HermiteBasis b = hermiteBasis(t);
            visit(start * b.start + startTangent * b.startTangent + end * b.end + endTangent * b.endTangent);
            t += h;
        }
    }
}

enum class CurveResult {
    Measured,
    TooFewControlPoints,  // 3 or fewer: no span to sample
};

// The length of the curve through `points` (pointCount of them, in curve order), as the
// path through its samples: C[0] .. C[d - 1] the control points (the points, with a
// computed one at each end whose flag is clear), spans from C[1] to C[d - 2], each
// sampled at t = h, 2h, .. (accumulated, h = 1 / samplesPerSpan) on the cubic Hermite
// span between C[k] and C[k + 1] with tangents from the neighbouring chords.
//
// `work` holds 2 * curveControlPointCount(..) records, written here: the control
// points, then the tangents (positions only; ids are not read). The samples are walked one by one, so memory does not
// grow with samplesPerSpan; the result is bit for bit the path length through an array of the samples. A curve of two
// points without flags (four control points, whose end rules would read each other) measures as the straight span
// between its points. Finite points give a number: +infinity only for a length beyond the doubles. Precondition:
// samplesPerSpan >= 1.
CurveResult curveLength(double &r_length, const SelectedPoint *points, int pointCount, bool startIsControl,
                        bool endIsControl, std::int32_t samplesPerSpan, SelectedPoint *work);

// The sum, from 0 and in order, of each edge's length. Finite edges give a number:
// +infinity only for a length beyond the doubles.
double edgeLengthSum(const SelectedEdge *edges, int count);
// The same sum over the ends alone, bit for bit.
double edgeLengthSum(const EdgeEnds *edges, int count);

}  // namespace quorbel
