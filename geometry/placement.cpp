#include "geometry/placement.h"

#include <cmath>

namespace quorbel {

bool invertPlacement(Placement &r_inverse, const Placement &a) {
    const Vector3d &r0 = a.rows[0];
    const Vector3d &r1 = a.rows[1];
    const Vector3d &r2 = a.rows[2];
    // The inverse's columns are the cross products of the rows, over the determinant.
    const Vector3d c0 = cross(r1, r2);
    const Vector3d c1 = cross(r2, r0);
    const Vector3d c2 = cross(r0, r1);
    const double determinant = dot(r0, c0);
    if (determinant == 0.0 || !std::isfinite(determinant)) {
        return false;
    }
    Placement inverse{{{c0.x / determinant, c1.x / determinant, c2.x / determinant},
                       {c0.y / determinant, c1.y / determinant, c2.y / determinant},
                       {c0.z / determinant, c1.z / determinant, c2.z / determinant}},
                      {}};
    for (const Vector3d &row : inverse.rows) {
        if (!isFinite(row)) {
            return false;
        }
    }
    const Vector3d back = {dot(inverse.rows[0], a.offset), dot(inverse.rows[1], a.offset),
                           dot(inverse.rows[2], a.offset)};
    inverse.offset = {-back.x, -back.y, -back.z};
    if (!isFinite(inverse.offset)) {
        return false;
    }
    r_inverse = inverse;
    return true;
}

}  // namespace quorbel
