// SetRightAngle's corner squaring and its alignment with the first corner's plane.
#include "geometry/right_angle.h"

namespace quorbel {

CornerPlane cornerPlane(const Vector3d &a, const Vector3d &b, const Vector3d &c) {
    Vector3d toFirst = a - b;
    Vector3d toThird = c - b;
    normalize(toFirst, toFirst);
    normalize(toThird, toThird);
    Vector3d normal;
    unitCross(normal, toThird, toFirst);
    return {normal, b};
}

RightAngleResult squarePoints(RightAngleMode mode, SelectedPoint *points, int count, double phi) {
    if (tooFewForCorner(mode, count)) {
        return RightAngleResult::TooFewForCorner;
    }
    bool finite = true;
    squareCorners(mode, points, count, phi, [&](int point, const Vector3d &position) {
        finite = finite && isFinite(position);
        setPosition(points[point], position);
    });
    return finite ? RightAngleResult::Placed : RightAngleResult::OutOfRange;
}

}  // namespace quorbel
