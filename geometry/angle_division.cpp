// SetDivAngle's placement of the later points over the equal divisions of the angle.
#include "geometry/angle_division.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

DivisionResult divideAngle(AngleDivision &r_division, SelectedPoint *points, int count) {
    const Vector3d p0 = positionOf(points[0]);
    const Vector3d p1 = positionOf(points[1]);
    const Vector3d p2 = positionOf(points[2]);

    Vector3d axis;
    planeNormal(axis, p0, p1, p2);
    // Collinear or coincident points leave the normal without a number.
    if (!isFinite(axis)) {
        return DivisionResult::NoPlane;
    }

    Vector3d toStart = p0 - p1;
    Vector3d toEnd = p2 - p1;
    normalize(toStart, toStart);
    normalize(toEnd, toEnd);
    // Rounding can carry the cosine of a nearly flat or nearly closed angle past +-1.
    const double cosine = std::clamp(dot(toStart, toEnd), -1.0, 1.0);
    const double theta = std::acos(cosine);
    // Negative: the axis points along toEnd x toStart, so a negative turn goes toward P2.
    const double step = -theta / (count - 2);
    r_division = {axis, step};

    bool finite = true;
    double angle = step;
    forEachDividedPoint(count, [&](int k) {
        const double radius = length(positionOf(points[k]) - p1);
        Quaternion turn;
        axisAngleQuaternion(turn, axis, angle);
        Vector3d offset;
        rotateByQuaternion(offset, toStart * radius, turn);
        const Vector3d placed = p1 + offset;
        finite = finite && isFinite(placed);
        setPosition(points[k], placed);
        angle += step;
    });
    return finite ? DivisionResult::Placed : DivisionResult::OutOfRange;
}

}  // namespace quorbel
