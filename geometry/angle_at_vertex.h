// GetAngle's computations: the angle at a vertex, and between two edges that share a
// point.
#pragma once

#include "geometry/selected_edge.h"
#include "geometry/vector.h"

namespace quorbel {

// The angle in degrees, 0 to 180, at v between the directions toward a and toward c.
// An arm of zero length stays the zero vector (the angle is then 90); the cosine is
// clamped into [-1, 1], so arms that point the same or opposite ways give exactly 0
// and 180.
double angleAtVertex(const Vector3d &a, const Vector3d &v, const Vector3d &c);

// The corner two edges make at the point they share: the far end of the first edge, the
// shared point, and the far end of the second.
struct EdgeCorner {
    Vector3d first;
    Vector3d vertex;
    Vector3d second;
};

// The shared point is found by comparing point identifiers in this order: e0.first =
// e1.first, e0.first = e1.second, e1.first = e0.second, e1.second = e0.second. False,
// with nothing written, when they share none.
bool sharedCorner(EdgeCorner &r_corner, const SelectedEdge &e0, const SelectedEdge &e1);

// The angle in degrees between two edges at the point they share: angleAtVertex over
// their sharedCorner. False, with nothing written, when they share none.
bool edgesAngle(double &r_degrees, const SelectedEdge &e0, const SelectedEdge &e1);

}  // namespace quorbel
