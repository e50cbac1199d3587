// SetDivAngle's placement: points spread over the equal divisions of an angle.
#pragma once

#include "geometry/selected_point.h"
#include "geometry/vector.h"

namespace quorbel {

enum class DivisionResult {
    Placed,
    NoPlane,     // the first three points are collinear or coincident
    OutOfRange,  // a placed position came out non-finite (coordinates near overflow)
};

struct AngleDivision {
    Vector3d axis;  // unit normal of the plane of the first three points
    double step;    // signed step in radians; negative, turning from P1->P0 toward P1->P2
};

// Calls visit(pointIndex) for the points SetDivAngle moves, in move order: the fourth
// and later, k = 3 .. count - 1.
template <class Visit>
void forEachDividedPoint(int count, Visit &&visit) {
    for (int k = 3; k < count; ++k) {
        visit(k);
    }
}

// The angle is P0-P1-P2 (records 0, 1, 2; P1 the vertex). Each record k = 3 .. count-1
// gets, in place, the position on the ray (k - 2) * theta / (count - 2) from P1->P0
// toward P1->P2, at its own distance from P1; its id is kept. Records 0 to 2 are read
// only. Precondition: count >= 3.
// On NoPlane nothing is written; on OutOfRange the records may be partly written and
// must not be handed on. r_division is written whenever the plane exists.
DivisionResult divideAngle(AngleDivision &r_division, SelectedPoint *points, int count);

}  // namespace quorbel
