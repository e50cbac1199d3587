#include "geometry/hermite_span.h"

namespace quorbel {

namespace {

// The tangent at the joint between the chords `before` and `after`. A length that is
// not a number counts as non-zero, as the comparison gives.
Vector3d jointTangent(const Vector3d &before, const Vector3d &after) {
    const double lengthBefore = length(before);
    const double lengthAfter = length(after);
    if (lengthBefore == 0.0 || lengthAfter == 0.0) {
        return {0.0, 0.0, 0.0};
    }
    return (before * lengthAfter + after * lengthBefore) / (lengthBefore + lengthAfter);
}

}  // namespace

void hermiteSpan(HermiteSpan &r_span, const Vector3d &p0, const Vector3d &p1, const Vector3d &p2, const Vector3d &p3) {
    const Vector3d d01 = p1 - p0;
    const Vector3d d12 = p2 - p1;
    const Vector3d d23 = p3 - p2;
    r_span = {p1, p2, jointTangent(d01, d12), jointTangent(d12, d23)};
}

Vector3d hermitePoint(const HermiteSpan &span, double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h01 = 3.0 * t2 - 2.0 * t3;
    const double h00 = 1.0 - h01;
    const double h10 = t3 - 2.0 * t2 + t;
    const double h11 = t3 - t2;
    return (span.start * h00 + span.end * h01) + (span.startTangent * h10 + span.endTangent * h11);
}

}  // namespace quorbel
