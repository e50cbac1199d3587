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

// The mode at its index in the panel's items; false, with nothing written, when the
// index names none.
inline bool rightAngleModeAt(RightAngleMode &r_mode, int index) {
    if (index < 0 || index >= kRightAngleModeCount) {
        return false;
    }
    r_mode = static_cast<RightAngleMode>(index);
    return true;
}

// The turn rotCB makes, for the angle the panel's field holds: the field shows the
// negation of the turn, in whatever unit it is given.
constexpr double rotCBTurn(double fieldAngle) { return -fieldAngle; }

// CrosNB and FlatN move the points after the first corner, relative to it; the other
// modes square each triple.
inline bool alignsWithCorner(RightAngleMode mode) {
    return mode == RightAngleMode::CrosNB || mode == RightAngleMode::FlatN;
}

// True when the mode aligns with the first corner and `count` points leave none after it.
inline bool tooFewForCorner(RightAngleMode mode, int count) { return alignsWithCorner(mode) && count <= 3; }

// The two edges at the corner B of the triple A, B, C.
struct CornerEdges {
    Vector3d toFirst;  // d1 = A - B
    Vector3d toThird;  // d2 = C - B
};
inline CornerEdges cornerEdges(const Vector3d &a, const Vector3d &b, const Vector3d &c) { return {a - b, c - b}; }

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

// The triple modes, inline with squareTriple: they run once per triple.
namespace right_angle_detail {

inline constexpr int kMovesB = 1;
inline constexpr int kMovesC = 2;

// C moves parallel to AB onto the plane through B perpendicular to AB.
inline Vector3d nearCB(const Vector3d &a, const Vector3d &b, const Vector3d &c) {
    const CornerEdges edges = cornerEdges(a, b, c);
    Vector3d u = edges.toFirst;
    normalize(u, u);
    const double t = dot(edges.toThird, u);
    return c - u * t;
}

// C swings about B to the perpendicular, keeping |BC|; on the line AB it lands on B.
inline Vector3d keepCB(const Vector3d &a, const Vector3d &b, const Vector3d &c) {
    const CornerEdges edges = cornerEdges(a, b, c);
    Vector3d u = edges.toFirst;
    normalize(u, u);
    const double t = dot(edges.toThird, u);
    const double r = length(edges.toThird);
    Vector3d p = (c - u * t) - b;
    normalize(p, p);
    return b + p * r;
}

// C slides along AC; without a finite answer (AC perpendicular to AB, or A on B or C)
// it stays where it is.
inline Vector3d extCA(const Vector3d &a, const Vector3d &b, const Vector3d &c) {
    Vector3d e = b - a;
    Vector3d f = c - a;
    const double l = length(e);
    normalize(e, e);
    normalize(f, f);
    const double cosine = dot(e, f);
    if (cosine == 0.0) {
        return c;
    }
    const double s = l / cosine;
    return a + f * s;
}

// B slides along AB to the foot of the perpendicular from C.
inline Vector3d extBA(const Vector3d &a, const Vector3d &b, const Vector3d &c) {
    Vector3d e = b - a;
    normalize(e, e);
    const double t = dot(c - a, e);
    return a + e * t;
}

// C turned about B to the angle phi from BA. The axis is zero for a collinear triple,
// and the unnormalised quaternion then shortens R to cos^2(phi / 2) u.
inline Vector3d rotCB(const Vector3d &a, const Vector3d &b, const Vector3d &c, double phi) {
    Vector3d u = a - b;
    normalize(u, u);
    Vector3d w = c - b;
    const double r = length(w);
    normalize(w, w);
    Vector3d axis;
    unitCross(axis, w, u);
    Quaternion q;
    axisAngleQuaternion(q, axis, -phi);
    Vector3d turned;
    rotateByQuaternion(turned, u, q);
    return b + turned * r;
}

}  // namespace right_angle_detail

inline TripleMove squareTriple(RightAngleMode mode, const Vector3d &a, const Vector3d &b, const Vector3d &c,
                               double phi) {
    switch (mode) {
    case RightAngleMode::NearCB: return {right_angle_detail::kMovesC, right_angle_detail::nearCB(a, b, c)};
    case RightAngleMode::KeepCB: return {right_angle_detail::kMovesC, right_angle_detail::keepCB(a, b, c)};
    case RightAngleMode::ExtCA: return {right_angle_detail::kMovesC, right_angle_detail::extCA(a, b, c)};
    case RightAngleMode::ExtBA: return {right_angle_detail::kMovesB, right_angle_detail::extBA(a, b, c)};
    case RightAngleMode::RotCB: return {right_angle_detail::kMovesC, right_angle_detail::rotCB(a, b, c, phi)};
    // Not triple modes: C is handed back where it is.
    case RightAngleMode::CrosNB:
    case RightAngleMode::FlatN: break;
    }
    return {right_angle_detail::kMovesC, c};
}

// A later point's new position in CrosNB or FlatN.
inline Vector3d alignWithCorner(RightAngleMode mode, const CornerPlane &plane, const Vector3d &p) {
    // Without a plane the normal is zero: CrosNB puts p on the base, FlatN leaves it.
    const double d = dot(p - plane.base, plane.normal);
    switch (mode) {
    case RightAngleMode::CrosNB: return plane.base + plane.normal * d;
    case RightAngleMode::FlatN: return p - plane.normal * d;
    case RightAngleMode::NearCB:
    case RightAngleMode::KeepCB:
    case RightAngleMode::ExtCA:
    case RightAngleMode::ExtBA:
    case RightAngleMode::RotCB: break;
    }
    return p;
}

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
    if (alignsWithCorner(mode)) {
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

// Calls visit(pointIndex) for the points that squareCorners(mode, .., count, ..) moves, in
// the same order, computing nothing: for handing on positions computed earlier.
template <class Visit>
void forEachSquaredPoint(RightAngleMode mode, int count, Visit &&visit) {
    if (count < 3) {
        return;
    }
    if (alignsWithCorner(mode)) {
        for (int i = 3; i < count; ++i) {
            visit(i);
        }
        return;
    }
    const int member = mode == RightAngleMode::ExtBA ? right_angle_detail::kMovesB : right_angle_detail::kMovesC;
    for (int k = 0; k + 2 < count; k += 3) {
        visit(k + member);
    }
}

enum class RightAngleResult {
    Placed,
    TooFewForCorner,  // CrosNB or FlatN with no point after the first corner; nothing written
    OutOfRange,       // a placed position came out non-finite (coordinates near overflow)
};

// SetRightAngle's placement, in place: squareCorners' moves written into the records.
// Each triple, and the first corner's plane, is read before any of its points is
// written. On OutOfRange the records may be partly written and must not be handed on.
RightAngleResult squarePoints(RightAngleMode mode, SelectedPoint *points, int count, double phi);

}  // namespace quorbel
