// SetRightAngle's corner squaring and its alignment with the first corner's plane.
#include "geometry/right_angle.h"

namespace quorbel {

namespace {

constexpr int kMovesB = 1;
constexpr int kMovesC = 2;

// C moves parallel to AB onto the plane through B perpendicular to AB.
Vector3d nearCB(const Vector3d &a, const Vector3d &b, const Vector3d &c) {
    const CornerEdges edges = cornerEdges(a, b, c);
    Vector3d u = edges.toFirst;
    normalize(u, u);
    const double t = dot(edges.toThird, u);
    return c - u * t;
}

// C swings about B to the perpendicular, keeping |BC|; on the line AB it lands on B.
Vector3d keepCB(const Vector3d &a, const Vector3d &b, const Vector3d &c) {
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
Vector3d extCA(const Vector3d &a, const Vector3d &b, const Vector3d &c) {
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
Vector3d extBA(const Vector3d &a, const Vector3d &b, const Vector3d &c) {
    Vector3d e = b - a;
    normalize(e, e);
    const double t = dot(c - a, e);
    return a + e * t;
}

// C turned about B to the angle phi from BA. The axis is zero for a collinear triple,
// and the unnormalised quaternion then shortens R to cos^2(phi / 2) u.
Vector3d rotCB(const Vector3d &a, const Vector3d &b, const Vector3d &c, double phi) {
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

}  // namespace

CornerEdges cornerEdges(const Vector3d &a, const Vector3d &b, const Vector3d &c) { return {a - b, c - b}; }

CornerPlane cornerPlane(const Vector3d &a, const Vector3d &b, const Vector3d &c) {
    Vector3d toFirst = a - b;
    Vector3d toThird = c - b;
    normalize(toFirst, toFirst);
    normalize(toThird, toThird);
    Vector3d normal;
    unitCross(normal, toThird, toFirst);
    return {normal, b};
}

TripleMove squareTriple(RightAngleMode mode, const Vector3d &a, const Vector3d &b, const Vector3d &c, double phi) {
    switch (mode) {
    case RightAngleMode::NearCB: return {kMovesC, nearCB(a, b, c)};
    case RightAngleMode::KeepCB: return {kMovesC, keepCB(a, b, c)};
    case RightAngleMode::ExtCA: return {kMovesC, extCA(a, b, c)};
    case RightAngleMode::ExtBA: return {kMovesB, extBA(a, b, c)};
    case RightAngleMode::RotCB: return {kMovesC, rotCB(a, b, c, phi)};
    // Not triple modes: C is handed back where it is.
    case RightAngleMode::CrosNB:
    case RightAngleMode::FlatN: break;
    }
    return {kMovesC, c};
}

Vector3d alignWithCorner(RightAngleMode mode, const CornerPlane &plane, const Vector3d &p) {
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

}  // namespace quorbel
