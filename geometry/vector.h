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
// a x b with a as the left factor: cross(x-axis, y-axis) is the z-axis.
inline Vector3d cross(const Vector3d &a, const Vector3d &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline bool isFinite(const Vector3d &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

namespace vector_detail {

// The exponent of the largest component of a finite v that is not zero.
inline int largestExponent(const Vector3d &v) {
    return std::ilogb(std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}));
}

// v times 2^-exponent: exact wherever the result is a normal number.
inline Vector3d scaledDown(const Vector3d &v, int exponent) {
    return {std::scalbn(v.x, -exponent), std::scalbn(v.y, -exponent), std::scalbn(v.z, -exponent)};
}

// v times the power of two that brings its largest component into [1, 2): exact, and the
// same direction. A zero v, or one with a component that is not finite, comes back as it is.
inline Vector3d nearOne(const Vector3d &v) {
    if (!isFinite(v) || (v.x == 0.0 && v.y == 0.0 && v.z == 0.0)) {
        return v;
    }
    return scaledDown(v, largestExponent(v));
}

// Whether v, whose squared length is s, has a direction: a component is not zero and none
// is not a number. s may have overflowed, or lost digits to subnormals down to 0.
inline bool hasDirection(const Vector3d &v, double s) { return s >= 0.0 && (v.x != 0.0 || v.y != 0.0 || v.z != 0.0); }

// v / |v| for a v with a direction. Where its squared length s overflowed or lost digits
// to subnormals (or vanished), a finite v is first scaled near 1: the same direction,
// with a squared length from 1 to 12. An infinite component leaves no direction to
// find: the components come out as the plain division gives them, not as numbers.
inline Vector3d unit(const Vector3d &v, double s) {
    if (s >= DBL_MIN && s <= DBL_MAX) {
        return v * (1.0 / std::sqrt(s));
    }
    if (!isFinite(v)) {
        return v * (1.0 / std::sqrt(s));
    }
    const Vector3d w = nearOne(v);
    return w * (1.0 / std::sqrt(dot(w, w)));
}

// |v| for a v whose squared length is below the normal doubles, as hypot finds it, from v
// scaled. Every component is then below 2^-511, so v times 2^600 has squares that are
// normal numbers, none of which can overflow; both scalings are exact but for the
// length's own rounding where it is subnormal. Out of line, so that it takes no registers
// from the common path.
[[gnu::noinline]] inline double smallLength(const Vector3d &v) {
    const Vector3d w = v * 0x1p600;
    return std::sqrt(dot(w, w)) * 0x1p-600;
}

// a x b from factors scaled near 1, for factors whose own products lost digits to
// subnormals or vanished: positive scales turn the cross product not at all.
inline Vector3d crossNearOne(const Vector3d &a, const Vector3d &b) { return cross(nearOne(a), nearOne(b)); }

}  // namespace vector_detail

// |v|. Components below about 1e-154, whose squares lose digits to subnormals or vanish,
// are measured scaled, so a tiny v keeps its length to full precision (rounded once more
// where the length is itself subnormal). A squared length that overflows gives +infinity:
// the measurements rescale a whole path for that.
inline double length(const Vector3d &v) {
    const double s = dot(v, v);
    if (s < DBL_MIN) [[unlikely]] {
        return vector_detail::smallLength(v);
    }
    return std::sqrt(s);
}

// out = v / |v|. When v has no direction (zero, or a component not a number), out is
// left exactly as it was and the status is kNoDirection. A finite v whose |v|^2
// overflows, or loses digits to subnormals or vanishes, still gets its direction. out
// may be v.
inline int normalize(Vector3d &out, const Vector3d &v) {
    const double s = dot(v, v);
    if (!(s >= DBL_MIN) && !vector_detail::hasDirection(v, s)) {
        return kNoDirection;
    }
    out = vector_detail::unit(v, s);
    return kHasDirection;
}

// out = unit(a x b), or the zero vector with kNoDirection when a x b has no direction.
// Factors so small that the products lose their digits are crossed again scaled. out may
// be a or b.
inline int unitCross(Vector3d &out, const Vector3d &a, const Vector3d &b) {
    Vector3d c = cross(a, b);
    double s = dot(c, c);
    if (s < DBL_MIN) {
        c = vector_detail::crossNearOne(a, b);
        s = dot(c, c);
    }
    if (!(s > 0.0) && !vector_detail::hasDirection(c, s)) {
        out = {0.0, 0.0, 0.0};
        return kNoDirection;
    }
    out = vector_detail::unit(c, s);
    return kHasDirection;
}

// out = unit((p1 - p0) x (p2 - p0)): seen from where out points, p0, p1, p2 run
// counter-clockwise. Unchecked: for collinear or coincident points the components are
// not numbers, and the caller must not hand them on. Points so far apart that the cross
// product's squared length overflows, or so close together that it loses its digits,
// still give their plane's normal.
inline void planeNormal(Vector3d &out, const Vector3d &p0, const Vector3d &p1, const Vector3d &p2) {
    const Vector3d first = p1 - p0;
    const Vector3d second = p2 - p0;
    const Vector3d n = cross(first, second);
    const double s = dot(n, n);
    if (s < DBL_MIN) {
        const Vector3d m = vector_detail::crossNearOne(first, second);
        const double t = dot(m, m);
        out = vector_detail::hasDirection(m, t) ? vector_detail::unit(m, t) : m * (1.0 / std::sqrt(t));
        return;
    }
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
