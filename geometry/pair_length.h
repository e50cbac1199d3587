// SetQuorbel's placement: the second point of each pair goes to an exact distance from
// the first, along the line between them.
#pragma once

#include "geometry/selected_point.h"
#include "geometry/vector.h"

namespace quorbel {

// How the gathered points P[0 .. n) are paired, in the panel's item order.
enum class PairingMode : int {
    Consecutive = 0,  // "1 : 2": (P[2i], P[2i+1]) for i < n >> 1; with odd n the last stays
    Mirrored = 1,     // "1:n/2": (P[i], P[n-2-i]) for i < n >> 1; P[n-1] is never used
    Circle = 2,       // "circle": (P[0], P[i]) for 0 < i < n
};

// The pairing mode at its index in the panel's items; false, with nothing written, when
// the index names none.
inline bool pairingModeAt(PairingMode &r_mode, int index) {
    if (index < static_cast<int>(PairingMode::Consecutive) || index > static_cast<int>(PairingMode::Circle)) {
        return false;
    }
    r_mode = static_cast<PairingMode>(index);
    return true;
}

// The pairing the panel opens with for `count` gathered points: odd counts in "1:n/2",
// even ones in "1 : 2".
inline PairingMode preselectedPairing(int count) {
    return (count & 1) != 0 ? PairingMode::Mirrored : PairingMode::Consecutive;
}

struct PointPair {
    int first;   // the anchor A, never moved
    int second;  // B, the point moved
};

// The number of pairs of the mode for `count` gathered points (0 for count < 2).
inline int pairCount(PairingMode mode, int count) {
    if (count < 2) {
        return 0;
    }
    switch (mode) {
    case PairingMode::Consecutive:
    case PairingMode::Mirrored: return count >> 1;
    case PairingMode::Circle: return count - 1;
    }
    return 0;
}

// The index-th pair, 0 <= index < pairCount(mode, count), in move order. Inline, as are
// placeAtLength and pairCount: they run once per pair.
inline PointPair pairAt(PairingMode mode, int count, int index) {
    switch (mode) {
    case PairingMode::Consecutive: return {2 * index, 2 * index + 1};
    // Counted back from P[n-2]: with even n the last pair is a point with itself.
    case PairingMode::Mirrored: return {index, count - 2 - index};
    case PairingMode::Circle: return {0, index + 1};
    }
    return {0, 0};
}

// A + length * unit(B - A); when B - A has no direction it is used as it is (zero), so
// B lands on A, its own position. A negative length puts B beyond A.
inline Vector3d placeAtLength(const Vector3d &anchor, const Vector3d &moved, double length) {
    Vector3d direction = moved - anchor;
    // Coincident points leave the direction zero, and the moved point lands on the anchor.
    normalize(direction, direction);
    return anchor + direction * length;
}

// |P[k] - P[0]| for the first pair of the rule the panel preselects: k = count - 2 for
// odd count, k = 1 for even. 0 when fewer than two points were gathered.
double firstPairLength(const SelectedPoint *points, int count);

// Calls visit(pointIndex, newPosition) for each pair's second point, in pair order;
// every position from the gathered ones, none fed back.
template <class Visit>
void placePairs(PairingMode mode, const SelectedPoint *points, int count, double length, Visit &&visit) {
    const int pairs = pairCount(mode, count);
    for (int i = 0; i < pairs; ++i) {
        const PointPair pair = pairAt(mode, count, i);
        visit(pair.second, placeAtLength(positionOf(points[pair.first]), positionOf(points[pair.second]), length));
    }
}

// Calls visit(pointIndex) for the points that placePairs(mode, .., count, ..) moves, in
// the same order, computing nothing: for handing on positions computed earlier.
template <class Visit>
void forEachPairedPoint(PairingMode mode, int count, Visit &&visit) {
    const int pairs = pairCount(mode, count);
    for (int i = 0; i < pairs; ++i) {
        visit(pairAt(mode, count, i).second);
    }
}

enum class PairResult {
    Placed,
    OutOfRange,  // a placed position came out non-finite (a length not a number, or overflow)
};

// SetQuorbel's placement, in place: each pair's second point at `length` from its first.
// No pair reads a point that an earlier pair moved, so the records take the new
// positions as they come. On OutOfRange the records may be partly written and must not
// be handed on.
PairResult setPairLengths(PairingMode mode, SelectedPoint *points, int count, double length);

}  // namespace quorbel
