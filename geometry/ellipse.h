// SetVecByEllipseAngle's placement: points laid on a quarter ellipse by angle steps.
#pragma once

#include "geometry/selected_point.h"
#include "geometry/vector.h"

namespace quorbel {

// The ellipse of the first three points: centre P1, semi-axis ru along `across` (in the
// plane, perpendicular to P1->P2, on P0's side) and rv along P1->P2.
struct EllipseFrame {
    Vector3d centre;  // P1
    Basis basis;      // across (U), normal (N), along (V), in this order
    double ru;        // |P0 - P1|
    double rv;        // |P2 - P1|
};

// False, with nothing written, when there is no ellipse: the three points collinear or
// coincident, a semi-axis of zero length (or not finite), or a normal that rounding
// turned along P1->P2, so that no across axis is left.
bool ellipseFrame(EllipseFrame &r_frame, const Vector3d &p0, const Vector3d &p1, const Vector3d &p2);

// Where the ray from the centre at polar angle phi (from U toward V) meets the ellipse,
// from tan(phi) alone: phi and phi + 180 degrees give the same point, on U's side.
Vector3d ellipsePoint(const EllipseFrame &frame, double phi);

// Calls visit(pointIndex, newPosition) for k = count - 1 down to 3: point k at
// (count - k) * step, the angle accumulated by adding step once per point.
template <class Visit>
void layOnEllipse(const EllipseFrame &frame, int count, double step, Visit &&visit) {
    double phi = step;
    for (int k = count - 1; k >= 3; --k) {
        visit(k, ellipsePoint(frame, phi));
        phi += step;
    }
}

}  // namespace quorbel
