// SetQuorbel's placement on any points, pairing rule and length: the pairs move points of
// the selection, each once, and no pair reads a point that an earlier one moved, so the
// command's records can take the new places in place; a moved point lands, at a finite
// place, at the length from its anchor.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "geometry/pair_length.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorbel;
    using fuzz::require;
    fuzz::FuzzInput input(data, size);
    const auto mode = static_cast<PairingMode>(input.count(0, 2));
    const int count = input.count(0, fuzz::kMaxPoints);
    const double length = input.number();
    SelectedPoint points[fuzz::kMaxPoints]{};
    fuzz::readPoints(input, points, count);

    // Out of place: every position from the untouched records.
    SelectedPoint expected[fuzz::kMaxPoints];
    bool moved[fuzz::kMaxPoints] = {};
    int visits = 0;
    std::copy(points, points + count, expected);
    placePairs(mode, points, count, length, [&](int point, const Vector3d &position) {
        require(point >= 0 && point < count, "a moved point is one of the selection");
        require(!moved[point], "each point moves once");
        moved[point] = true;
        ++visits;
        setPosition(expected[point], position);
    });
    require(visits == pairCount(mode, count), "every pair moves its second point");
    for (int i = 0; i < pairCount(mode, count); ++i) {
        const PointPair pair = pairAt(mode, count, i);
        const Vector3d anchor = positionOf(points[pair.first]);
        const Vector3d from = positionOf(points[pair.second]);
        const Vector3d to = positionOf(expected[pair.second]);
        // The moved point may be anywhere its difference from the anchor is finite.
        const Vector3d difference = from - anchor;
        if (!fuzz::moderate(anchor) || !fuzz::moderate(length) || !isFinite(difference)) {
            continue;
        }
        require(isFinite(to), "a moderate anchor and length give a finite place");
        // A zero difference (coincident points, zero and negative zero among them) has no
        // direction and is used as it is; one so small that its squares vanish has one.
        if (difference.x == 0.0 && difference.y == 0.0 && difference.z == 0.0) {
            require(fuzz::sameBits(to, anchor + difference * length), "without a direction the difference is used");
            continue;
        }
        // The rounding of one sum and one difference per component.
        const double tolerance = 1e-12 * (fuzz::largest(anchor) + std::fabs(length));
        require(std::fabs(quorbel::length(to - anchor) - std::fabs(length)) <= tolerance,
                "a moved point lands at the length from its anchor");
    }

    // In place, as the command computes them.
    SelectedPoint placed[fuzz::kMaxPoints];
    std::copy(points, points + count, placed);
    placePairs(mode, placed, count, length,
               [&](int point, const Vector3d &position) { setPosition(placed[point], position); });
    for (int i = 0; i < count; ++i) {
        require(fuzz::sameRecord(placed[i], expected[i]), "placing in place gives the same positions");
    }

    // The panel's first value: a length, when it is a number at all.
    const double first = firstPairLength(points, count);
    require(!(first < 0.0), "the first pair's length is not negative");
    return 0;
}
