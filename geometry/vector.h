// Double-precision vectors, quaternions and the six helpers that every placement and
// measurement is composed from. Pure: no state, no allocation, no host calls.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace quorbel {

struct Vector3d {
    double x;
    double y;
    double z;
};

// The vector part first, the scalar part last: a turn by theta about the unit axis a
// is (a * sin(theta / 2), cos(theta / 2)).
struct Quaternion {
    double x;
    double y;
    double z;
    double w;
};

// Three axes stored one after another; combineBasis turns coordinates in this frame
// into model coordinates.
struct Basis {
    Vector3d first;
    Vector3d second;
    Vector3d third;
};

// Status of normalize and unitCross.
inline constexpr int kHasDirection = 0;
inline constexpr int kNoDirection = 1;

inline constexpr double kDegreesPerRadian = 57.29577951308232;

inline Vector3d operator+(const Vector3d &a, const Vector3d &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3d operator-(const Vector3d &a, const Vector3d &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3d operator*(const Vector3d &v, double k) { return {v.x * k, v.y * k, v.z * k}; }
inline Vector3d operator/(const Vector3d &v, double k) { return {v.x / k, v.y / k, v.z / k}; }
inline double dot(const Vector3d &a, const Vector3d &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double length(const Vector3d &v) { return std::sqrt(dot(v, v)); }
// a x b with a as the left factor: cross(x-axis, y-axis) is the z-axis.
inline Vector3d cross(const Vector3d &a, const Vector3d &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline bool isFinite(const Vector3d &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

namespace vector_detail {

// v / |v| for a v whose squared length s is greater than 0. Where s overflowed or lost
// digits to subnormals, a finite v is first scaled by a power of two, which is exact, so
// that its largest component is in [1, 2): the same direction, with a squared length
// from 1 to 12. An infinite component leaves no direction to find: the components come
// out as the plain division gives them, not as numbers.
inline Vector3d unit(const Vector3d &v, double s) {
    if (s >= DBL_MIN && s <= DBL_MAX) {
        return v * (1.0 / std::sqrt(s));
    }
    if (!isFinite(v)) {
        return v * (1.0 / std::sqrt(s));
    }
    const int exponent = std::ilogb(std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}));
    const Vector3d w{std::scalbn(v.x, -exponent), std::scalbn(v.y, -exponent), std::scalbn(v.z, -exponent)};
    return w * (1.0 / std::sqrt(dot(w, w)));
}

}  // namespace vector_detail

// out = v / |v|. When |v|^2 is not greater than 0 (zero or not a number), out is left
// exactly as it was and the status is kNoDirection. A finite v whose |v|^2 overflows
// still gets its direction. out may be v.
inline int normalize(Vector3d &out, const Vector3d &v) {
    const double s = dot(v, v);
    if (!(s > 0.0)) {
        return kNoDirection;
    }
    out = vector_detail::unit(v, s);
    return kHasDirection;
}

// out = unit(a x b), or the zero vector with kNoDirection when a x b has no direction.
// out may be a or b.
inline int unitCross(Vector3d &out, const Vector3d &a, const Vector3d &b) {
    const Vector3d c = cross(a, b);
    const double s = dot(c, c);
    if (!(s > 0.0)) {
        out = {0.0, 0.0, 0.0};
        return kNoDirection;
    }
    out = vector_detail::unit(c, s);
    return kHasDirection;
}

// out = unit((p1 - p0) x (p2 - p0)): seen from where out points, p0, p1, p2 run
// counter-clockwise. Unchecked: for collinear or coincident points the components are
// not numbers, and the caller must not hand them on. Points so far apart that the cross
// product's squared length overflows still give their plane's normal.
inline void planeNormal(Vector3d &out, const Vector3d &p0, const Vector3d &p1, const Vector3d &p2) {
    const Vector3d n = cross(p1 - p0, p2 - p0);
    const double s = dot(n, n);
    out = s > 0.0 ? vector_detail::unit(n, s) : n * (1.0 / std::sqrt(s));
}

// The turn by `angle` radians about `axis`, used as passed (not normalised).
inline void axisAngleQuaternion(Quaternion &q, const Vector3d &axis, double angle) {
    const double h = angle * 0.5;
    const double s = std::sin(h);
    q = {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
}

// out = vector part of q (v, 0) conj(q): v turned by the right-hand rule. q is not
// normalised, so a quaternion of squared length m also scales v by m. out may be v but
// not share storage with q.
inline void rotateByQuaternion(Vector3d &out, const Vector3d &v, const Quaternion &q) {
    const Vector3d qv{q.x, q.y, q.z};
    const Vector3d t = v * q.w + cross(qv, v);
    const double tw = -dot(qv, v);
    out = t * q.w - qv * tw - cross(t, qv);
}

// out = c.x * first + c.y * second + c.z * third. out may be c.
inline void combineBasis(Vector3d &out, const Vector3d &c, const Basis &basis) {
    out = basis.first * c.x + basis.second * c.y + basis.third * c.z;
}

}  // namespace quorbel
