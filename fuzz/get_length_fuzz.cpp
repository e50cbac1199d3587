// GetLength's measurements on any points and samples per span: a path, measured whole or
// piece by piece, gives the same sum bit for bit; a curve is measured or has too few
// control points; no length of finite points is negative or not a number.
#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "geometry/length.h"

namespace {

using namespace quorbel;
using fuzz::require;

// A length of finite points is a number, never negative: +infinity where a chord's square
// overflows (a path, an edge) or where the length is beyond the doubles (a curve).
void checkLength(double measured, const SelectedPoint *points, int count) {
    for (int i = 0; i < count; ++i) {
        if (!isFinite(positionOf(points[i]))) {
            return;
        }
    }
    require(measured >= 0.0, "a length of finite points is a number, not negative");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const int count = input.count(0, fuzz::kMaxPoints);
    const int piece = input.count(0, fuzz::kMaxPoints);
    const std::uint8_t flags = input.byte();
    // Small counts mostly, up to the thousands that a typed argument may ask for.
    const std::int32_t factor = input.count(1, 64);
    const std::int32_t samples = factor * input.count(1, 64);
    SelectedPoint points[fuzz::kMaxPoints]{};
    fuzz::readPoints(input, points, count);

    // The path, whole and split at `piece`, each piece continuing the last one's sum.
    const int segments = count - 1;
    const double whole = polylineLength(points, segments);
    if (segments > 0) {
        const int split = piece < segments ? piece : segments;
        const double first = polylineLength(points, split);
        require(fuzz::sameBits(polylineLength(points + split, segments - split, first), whole),
                "a path measured piece by piece sums the same");
    }
    checkLength(whole, points, count);

    // The curve, with the end flags from the input.
    const bool startIsControl = (flags & 1) != 0;
    const bool endIsControl = (flags & 2) != 0;
    SelectedPoint work[2 * (fuzz::kMaxPoints + 2)];
    double curve = -1.0;
    const CurveResult result = curveLength(curve, points, count, startIsControl, endIsControl, samples, work);
    const bool enough = curveControlPointCount(count, startIsControl, endIsControl) > 3;
    require((result == CurveResult::Measured) == enough, "a curve with more than three control points is measured");
    if (result == CurveResult::Measured) {
        checkLength(curve, points, count);
    }

    // The edges: consecutive points paired.
    SelectedEdge edges[fuzz::kMaxPoints / 2]{};
    for (int i = 0; i + 1 < count; i += 2) {
        edges[i / 2].first = points[i];
        edges[i / 2].second = points[i + 1];
    }
    checkLength(edgeLengthSum(edges, count / 2), points, count);
    return 0;
}
