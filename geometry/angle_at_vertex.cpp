// GetAngle's measurements: the angle at a vertex, and between two edges at their shared point.
#include "geometry/angle_at_vertex.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

// The arm from the vertex to p. Finite points near the largest double on either side of
// the vertex differ by more than it; half of each differs by half as much, in the same
// direction, which is all the angle needs.
Vector3d arm(const Vector3d &p, const Vector3d &vertex) {
    const Vector3d d = p - vertex;
    return isFinite(d) ? d : p * 0.5 - vertex * 0.5;
}

}  // namespace

double angleAtVertex(const Vector3d &a, const Vector3d &v, const Vector3d &c) {
    Vector3d u = arm(a, v);
    Vector3d w = arm(c, v);
    // A zero arm is left as it is, so its dot product is 0 and the angle 90.
    normalize(u, u);
    normalize(w, w);
    // Rounding can carry the cosine of parallel arms just past +-1, where acos has no value.
    const double cosine = std::clamp(dot(u, w), -1.0, 1.0);
    return std::acos(cosine) * kDegreesPerRadian;
}

bool sharedCorner(EdgeCorner &r_corner, const SelectedEdge &e0, const SelectedEdge &e1) {
    const Vector3d e0First = positionOf(e0.first);
    const Vector3d e0Second = positionOf(e0.second);
    const Vector3d e1First = positionOf(e1.first);
    const Vector3d e1Second = positionOf(e1.second);
    if (e0.firstId == e1.firstId) {
        r_corner = {e0Second, e0First, e1Second};
    } else if (e0.firstId == e1.secondId) {
        r_corner = {e0Second, e0First, e1First};
    } else if (e1.firstId == e0.secondId) {
        r_corner = {e0First, e0Second, e1Second};
    } else if (e1.secondId == e0.secondId) {
        r_corner = {e0First, e0Second, e1First};
    } else {
        return false;
    }
    return true;
}

bool edgesAngle(double &r_degrees, const SelectedEdge &e0, const SelectedEdge &e1) {
    EdgeCorner corner{};
    if (!sharedCorner(corner, e0, e1)) {
        return false;
    }
    r_degrees = angleAtVertex(corner.first, corner.vertex, corner.second);
    return true;
}

}  // namespace quorbel
