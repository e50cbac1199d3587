// SetVecByEllipseAngle's ellipse frame and the point at a polar angle on it.
#include "geometry/ellipse.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

bool ellipseFrame(EllipseFrame &r_frame, const Vector3d &p0, const Vector3d &p1, const Vector3d &p2) {
    Vector3d normal;
    planeNormal(normal, p0, p1, p2);
    const double ru = length(p0 - p1);
    const double rv = length(p2 - p1);
    // Collinear or coincident points leave the normal without a number; a semi-axis
    // can also vanish or overflow on its own.
    if (!isFinite(normal) || ru == 0.0 || !std::isfinite(ru) || rv == 0.0 || !std::isfinite(rv)) {
        return false;
    }
    Vector3d along = p2 - p1;
    normalize(along, along);
    // The normal comes from the differences to P0: with P1 and P2 close together beside a
    // far P0, rounding can turn it along P1->P2, which leaves no across axis to lay
    // points by. Both are unit vectors, and square to each other but for rounding: a
    // cross product whose squared length vanishes says they are parallel to far within
    // it, whatever direction its subnormal components point.
    const Vector3d turned = cross(normal, along);
    if (!(dot(turned, turned) > 0.0)) {
        return false;
    }
    Vector3d across;
    unitCross(across, normal, along);
    r_frame = {p1, {across, normal, along}, ru, rv};
    return true;
}

EllipseResult layPointsOnEllipse(EllipseFrame &r_frame, SelectedPoint *points, int count, double step) {
    if (!ellipseFrame(r_frame, positionOf(points[0]), positionOf(points[1]), positionOf(points[2]))) {
        return EllipseResult::NoEllipse;
    }
    // The placement reads only the frame, so the records take the new positions in place.
    bool finite = true;
    layOnEllipse(r_frame, count, step, [&](int k, const Vector3d &position) {
        finite = finite && isFinite(position);
        setPosition(points[k], position);
    });
    return finite ? EllipseResult::Placed : EllipseResult::OutOfRange;
}

namespace ellipse_detail {

// Its coordinates are found for the semi-axes scaled so that the longer is near 1, and
// scaled back, since they scale with the semi-axes.
Vector3d smallEllipsePoint(const EllipseFrame &frame, double tau) {
    const int exponent = std::ilogb(std::max(frame.ru, frame.rv));
    const double su = std::scalbn(frame.ru, -exponent);
    const double sv = std::scalbn(frame.rv, -exponent);
    const double d = std::sqrt(su * su * tau * tau + sv * sv);
    const double u = std::scalbn(su * sv / d, exponent);
    const double v = std::scalbn(su * sv * tau / d, exponent);
    Vector3d offset;
    combineBasis(offset, {u, 0.0, v}, frame.basis);
    return frame.centre + offset;
}

}  // namespace ellipse_detail

}  // namespace quorbel
