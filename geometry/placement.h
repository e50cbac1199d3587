// An object's placement in the world as an affine map, and the map back, for a host that
// keeps positions in the object's own space and measures in the world's.
#pragma once

#include "geometry/vector.h"

namespace quorbel {

// p -> linear * p + offset: the linear part row by row, then the offset.
struct Placement {
    Vector3d rows[3];
    Vector3d offset;
};

inline Vector3d place(const Placement &a, const Vector3d &p) {
    return {dot(a.rows[0], p) + a.offset.x, dot(a.rows[1], p) + a.offset.y, dot(a.rows[2], p) + a.offset.z};
}

// The placement that undoes `a`: linear^-1 * (p - offset), as a placement. False, with
// r_inverse unwritten, where the linear part has no inverse (a scale of zero on some
// axis) or its inverse is not finite.
bool invertPlacement(Placement &r_inverse, const Placement &a);

}  // namespace quorbel
