// SetRightAngle's placements: corners of point triples squared, or points aligned with
// the plane or the normal of the first triple's corner.
#pragma once

#include "geometry/selected_point.h"
#include "geometry/vector.h"

namespace quorbel {

// The modes in the panel's item order.
enum class RightAngleMode : int {
    NearCB = 0,  // "nearCB": C moves parallel to AB until ABC is right
    KeepCB = 1,  // "keepCB": C swings about B, keeping |BC|, until ABC is right
    ExtCA = 2,   // "extCA": C slides along the line AC until ABC is right
    ExtBA = 3,   // "extBA": B slides along AB to the foot of the perpendicular from C
    CrosNB = 4,  // "crosNB": later points onto the first corner's normal line through B
    FlatN = 5,   // "flatN-": later points projected onto the first corner's plane
    RotCB = 6,   // "rotCB": C swung about B to the signed angle phi from the ray BA
};
inline constexpr int kRightAngleModeCount = 7;

// The two edges at the corner B of the triple A, B, C.
struct CornerEdges {
    Vector3d toFirst;  // d1 = A - B
    Vector3d toThird;  // d2 = C - B
};
CornerEdges cornerEdges(const Vector3d &a, const Vector3d &b, const Vector3d &c);

// The corner's plane: normal = unit(unit(C - B) x unit(A - B)), the zero vector when
// the triple has no plane (A or C on B, or the three collinear); base = B.
struct CornerPlane {
    Vector3d normal;
    Vector3d base;
};
CornerPlane cornerPlane(const Vector3d &a, const Vector3d &b, const Vector3d &c);

// One move of a triple mode (every mode but CrosNB and FlatN): the index within the
// triple that moves (1 for B, 2 for C) and its new position.
struct TripleMove {
    int member;
    Vector3d position;
};
TripleMove squareTriple(RightAngleMode mode, const Vector3d &a, const Vector3d &b, const Vector3d &c, double phi);

// A later point's new position in CrosNB or FlatN.
Vector3d alignWithCorner(RightAngleMode mode, const CornerPlane &plane, const Vector3d &p);

// Calls visit(pointIndex, newPosition) for every move of the mode, in move order, over
// the `count` gathered points taken as triples (3k, 3k + 1, 3k + 2); modes CrosNB and
// FlatN move points 3 .. count - 1 relative to the first triple. `phi` (radians) is
// used by RotCB only. Every position comes from the gathered ones. ExtCA hands back a
// triple's C at its own position when the line AC is perpendicular to AB (no finite
// answer). Nothing is visited when count < 3.
template <class Visit>
void squareCorners(RightAngleMode mode, const SelectedPoint *points, int count, double phi, Visit &&visit) {
    if (count < 3) {
        return;
    }
    if (mode == RightAngleMode::CrosNB || mode == RightAngleMode::FlatN) {
        const CornerPlane plane = cornerPlane(positionOf(points[0]), positionOf(points[1]), positionOf(points[2]));
        for (int i = 3; i < count; ++i) {
            visit(i, alignWithCorner(mode, plane, positionOf(points[i])));
        }
        return;
    }
    for (int k = 0; k + 2 < count; k += 3) {
        const TripleMove move =
            squareTriple(mode, positionOf(points[k]), positionOf(points[k + 1]), positionOf(points[k + 2]), phi);
        visit(k + move.member, move.position);
    }
}

}  // namespace quorbel
