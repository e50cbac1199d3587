// MovPntCrvInterpPos's placement: one cubic Hermite span from P1 to P2 whose end
// tangents come from the chords to the neighbouring points P0 and P3.
#pragma once

#include "geometry/vector.h"

namespace quorbel {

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
// once per moved point.
inline Vector3d hermitePoint(const HermiteSpan &span, double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h01 = 3.0 * t2 - 2.0 * t3;
    const double h00 = 1.0 - h01;
    const double h10 = t3 - 2.0 * t2 + t;
    const double h11 = t3 - t2;
    return (span.start * h00 + span.end * h01) + (span.startTangent * h10 + span.endTangent * h11);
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

}  // namespace quorbel
