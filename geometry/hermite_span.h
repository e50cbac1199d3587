// MovPntCrvInterpPos's placement: one cubic Hermite span from P1 to P2 whose end
// tangents come from the chords to the neighbouring points P0 and P3.
#pragma once

#include <cfloat>

#include "geometry/selected_point.h"
#include "geometry/vector.h"

namespace quorbel {

// P0 .. P3: the span runs from P1 to P2; every later point is moved onto it.
inline constexpr int kSpanControlPoints = 4;

// The cubic Hermite basis at parameter t: the weights of a span's start, end, start
// tangent and end tangent. Every span the commands walk or sample is weighted by these.
struct HermiteBasis {
    double start;         // h00
    double end;           // h01
    double startTangent;  // h10
    double endTangent;    // h11
};

inline HermiteBasis hermiteBasis(double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h01 = 3.0 * t2 - 2.0 * t3;
    return {1.0 - h01, h01, t3 - 2.0 * t2 + t, t3 - t2};
}

namespace hermite_detail {

// jointTangent for chords so short that a chord times a length loses its digits to
// subnormals. Out of line, so that it takes no registers from the common path.
Vector3d smallJointTangent(const Vector3d &before, const Vector3d &after, double lengthBefore, double lengthAfter);

}  // namespace hermite_detail

// The tangent at the joint between the chords `before` and `after`: each chord weighted
// by the other one's length, zero when either has zero length. A length that is not a
// number counts as non-zero, as the comparison gives. Inline, as a curve's measurement
// finds one for every control point.
inline Vector3d jointTangent(const Vector3d &before, const Vector3d &after) {
    const double lengthBefore = length(before);
    const double lengthAfter = length(after);
    if (lengthBefore == 0.0 || lengthAfter == 0.0) {
        return {0.0, 0.0, 0.0};
    }
    if (lengthBefore * lengthAfter < DBL_MIN) [[unlikely]] {
        return hermite_detail::smallJointTangent(before, after, lengthBefore, lengthAfter);
    }
    return (before * lengthAfter + after * lengthBefore) / (lengthBefore + lengthAfter);
}

struct HermiteSpan {
    Vector3d start;         // P1
    Vector3d end;           // P2
    Vector3d startTangent;  // T1, zero when a chord at P1 has zero length
    Vector3d endTangent;    // T2, zero when a chord at P2 has zero length
};

// Each chord at an end is weighted by the length of the other one; the tangents are
// not scaled by the span's length.
void hermiteSpan(HermiteSpan &r_span, const Vector3d &p0, const Vector3d &p1, const Vector3d &p2, const Vector3d &p3);

// The span's point at parameter t: t = 0 gives P1, t = 1 gives P2. Inline, as it runs
// once per moved point. The ends are summed, then the tangents: the order is part of
// the moved positions, bit for bit.
inline Vector3d hermitePoint(const HermiteSpan &span, double t) {
    const HermiteBasis h = hermiteBasis(t);
    return (span.start * h.start + span.end * h.end) +
           (span.startTangent * h.startTangent + span.endTangent * h.endTangent);
}

// True when every point of the span for 0 <= t <= 1 is finite, as known from its four
// vectors alone: all components finite and none beyond a sixteenth of the largest double.
// (The basis functions stay within 3 in magnitude there, so no product or sum can
// overflow.) False says nothing: the points must then be checked one by one.
bool spanIsBounded(const HermiteSpan &span);

// Calls visit(index, position) for the movedCount points spread strictly inside the
// span at equal parameter steps s = 1 / (movedCount + 1): index i at t = s + ... + s
// (i + 1 terms, accumulated by addition). Deterministic, so two walks agree bit for bit.
template <class Visit>
void walkSpan(const HermiteSpan &span, int movedCount, Visit &&visit) {
    const double step = 1.0 / (movedCount + 1);
    double t = step;
    for (int i = 0; i < movedCount; ++i) {
        visit(i, hermitePoint(span, t));
        t += step;
    }
}

// Calls visit(pointIndex) for the points MovPntCrvInterpPos moves, in move order: the
// fifth and later, k = kSpanControlPoints .. count - 1.
template <class Visit>
void forEachSpanPoint(int count, Visit &&visit) {
    for (int k = kSpanControlPoints; k < count; ++k) {
        visit(k);
    }
}

// True when every point walkSpan(span, movedCount, ..) gives is finite: at once for a
// bounded span, otherwise by a walk that checks each.
bool spanStaysFinite(const HermiteSpan &span, int movedCount);

enum class SpanResult {
    Placed,
    OutOfRange,  // a point on the span would not be finite; nothing written
};

// MovPntCrvInterpPos's placement, in place: the span of records 0 to 3, and each record
// from kSpanControlPoints on moved onto it by walkSpan, in order. Precondition: count >=
// kSpanControlPoints.
SpanResult placeOnSpan(SelectedPoint *points, int count);

}  // namespace quorbel
