#include "geometry/hermite_span.h"

#include <cmath>
#include <limits>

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

}  // namespace quorbel
