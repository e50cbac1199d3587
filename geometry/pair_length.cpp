// SetQuorbel's pairing rules and the placement of a pair's second point.
#include "geometry/pair_length.h"

namespace quorbel {

int pairCount(PairingMode mode, int count) {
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

PointPair pairAt(PairingMode mode, int count, int index) {
    switch (mode) {
    case PairingMode::Consecutive: return {2 * index, 2 * index + 1};
    // Counted back from P[n-2]: with even n the last pair is a point with itself.
    case PairingMode::Mirrored: return {index, count - 2 - index};
    case PairingMode::Circle: return {0, index + 1};
    }
    return {0, 0};
}

Vector3d placeAtLength(const Vector3d &anchor, const Vector3d &moved, double length) {
    Vector3d direction = moved - anchor;
    // Coincident points leave the direction zero, and the moved point lands on the anchor.
    normalize(direction, direction);
    return anchor + direction * length;
}

double firstPairLength(const SelectedPoint *points, int count) {
    if (count < 2) {
        return 0.0;
    }
    const int partner = (count & 1) != 0 ? count - 2 : 1;
    return length(positionOf(points[partner]) - positionOf(points[0]));
}

}  // namespace quorbel
