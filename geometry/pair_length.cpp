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

}  // namespace quorbel
