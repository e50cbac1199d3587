// MovPntCrvInterpPos's span: its chord-weighted end tangents, and the bound that spares checking each point.
#include "geometry/hermite_span.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorbel {

namespace hermite_detail {

// The tangent of the chords scaled so that the longer is near 1, scaled back, since it
// scales with its chords.
Vector3d smallJointTangent(const Vector3d &before, const Vector3d &after, double lengthBefore, double lengthAfter) {
    const int exponent = std::ilogb(std::max(lengthBefore, lengthAfter));
    const Vector3d scaledBefore = vector_detail::scaledDown(before, exponent);
    const Vector3d scaledAfter = vector_detail::scaledDown(after, exponent);
    const double scaledLengthBefore = length(scaledBefore);
    const double scaledLengthAfter = length(scaledAfter);
    return vector_detail::scaledDown((scaledBefore * scaledLengthAfter + scaledAfter * scaledLengthBefore) /
                                         (scaledLengthBefore + scaledLengthAfter),
                                     -exponent);
}

}  // namespace hermite_detail

void hermiteSpan(HermiteSpan &r_span, const Vector3d &p0, const Vector3d &p1, const Vector3d &p2, const Vector3d &p3) {
    const Vector3d d01 = p1 - p0;
    const Vector3d d12 = p2 - p1;
    const Vector3d d23 = p3 - p2;
    r_span = {p1, p2, jointTangent(d01, d12), jointTangent(d12, d23)};
}

bool spanIsBounded(const HermiteSpan &span) {
    constexpr double kBound = std::numeric_limits<double>::max() / 16;
    const Vector3d *vectors[] = {&span.start, &span.end, &span.startTangent, &span.endTangent};
    for (const Vector3d *v : vectors) {
        // Written so that a component that is not a number fails as well.
        if (!(std::fabs(v->x) <= kBound && std::fabs(v->y) <= kBound && std::fabs(v->z) <= kBound)) {
            return false;
        }
    }
    return true;
}

bool spanStaysFinite(const HermiteSpan &span, int movedCount) {
    // A bounded span cannot give a point that is not finite, and needs no checking walk.
    if (spanIsBounded(span)) {
        return true;
    }
    bool finite = true;
    walkSpan(span, movedCount, [&](int, const Vector3d &position) { finite = finite && isFinite(position); });
    return finite;
}

SpanResult placeOnSpan(SelectedPoint *points, int count) {
    HermiteSpan span{};
    hermiteSpan(span, positionOf(points[0]), positionOf(points[1]), positionOf(points[2]), positionOf(points[3]));
    const int moved = count - kSpanControlPoints;
    if (!spanStaysFinite(span, moved)) {
        return SpanResult::OutOfRange;
    }
    walkSpan(span, moved,
             [&](int i, const Vector3d &position) { setPosition(points[kSpanControlPoints + i], position); });
    return SpanResult::Placed;
}

}  // namespace quorbel
