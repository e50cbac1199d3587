// SetQuorbel's pairing rules and the placement of a pair's second point.
#include "geometry/pair_length.h"

namespace quorbel {

double firstPairLength(const SelectedPoint *points, int count) {
    if (count < 2) {
        return 0.0;
    }
    const int partner = (count & 1) != 0 ? count - 2 : 1;
    return length(positionOf(points[partner]) - positionOf(points[0]));
}

PairResult setPairLengths(PairingMode mode, SelectedPoint *points, int count, double length) {
    bool finite = true;
    placePairs(mode, points, count, length, [&](int point, const Vector3d &position) {
        finite = finite && isFinite(position);
        setPosition(points[point], position);
    });
    return finite ? PairResult::Placed : PairResult::OutOfRange;
}

}  // namespace quorbel
