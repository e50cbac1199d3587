// SetVecByEllipseAngle's placement: points laid on a quarter ellipse by angle steps.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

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

namespace ellipse_detail {

// ellipsePoint for semi-axes so short that their squares or product lose digits to
// subnormals, from tau = tan(phi). Out of line, so that it takes no registers from the
// common path.
Vector3d smallEllipsePoint(const EllipseFrame &frame, double tau);

}  // namespace ellipse_detail

// Where the ray from the centre at polar angle phi (from U toward V) meets the ellipse,
// from tan(phi) alone: phi and phi + 180 degrees give the same point, on U's side.
// Inline, as it runs once per placed point; its test of the semi-axes reads the frame
// alone, so a loop over the points need not repeat it.
inline Vector3d ellipsePoint(const EllipseFrame &frame, double phi) {
    const double ru = frame.ru;
    const double rv = frame.rv;
    const double tau = std::tan(phi);
    // rv times the shorter semi-axis is the smaller of rv^2, which bounds the sum of
    // squares from below, and ru rv: below the normal doubles, one of them lost digits.
    if (rv * std::min(ru, rv) < DBL_MIN && std::max(ru, rv) > 0.0) [[unlikely]] {
        return ellipse_detail::smallEllipsePoint(frame, tau);
    }
    const double d = std::sqrt(ru * ru * tau * tau + rv * rv);
    const double u = ru * rv / d;
    const double v = ru * rv * tau / d;
    Vector3d offset;
    combineBasis(offset, {u, 0.0, v}, frame.basis);
    return frame.centre + offset;
}

// The step that lays the points moved on a quarter turn of the ellipse evenly, the
// last one at V, for `count` selected points (at least 3), in the unit `quarterTurn` is
// given in.
constexpr double evenEllipseStep(int count, double quarterTurn) { return quarterTurn / (count - 2); }

// Calls visit(pointIndex) for the points SetVecByEllipseAngle moves, in move order: k =
// count - 1 down to 3, the last point one step from U.
template <class Visit>
void forEachLaidPoint(int count, Visit &&visit) {
    for (int k = count - 1; k >= 3; --k) {
        visit(k);
    }
}

// Calls visit(pointIndex, newPosition) for forEachLaidPoint's points: point k at
// (count - k) * step, the angle accumulated by adding step once per point.
template <class Visit>
void layOnEllipse(const EllipseFrame &frame, int count, double step, Visit &&visit) {
    double phi = step;
    forEachLaidPoint(count, [&](int k) {
        visit(k, ellipsePoint(frame, phi));
        phi += step;
    });
}

enum class EllipseResult {
    Placed,
    NoEllipse,   // ellipseFrame found none for the first three points; nothing written
    OutOfRange,  // a placed position came out non-finite (coordinates near overflow)
};

// SetVecByEllipseAngle's placement, in place: the frame of records 0 to 2, then each
// later point laid on it by `step` (radians). r_frame is written whenever the ellipse
// exists. On OutOfRange the records may be partly written and must not be handed on.
EllipseResult layPointsOnEllipse(EllipseFrame &r_frame, SelectedPoint *points, int count, double step);

}  // namespace quorbel
