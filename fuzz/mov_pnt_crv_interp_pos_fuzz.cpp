// MovPntCrvInterpPos's placement on any four control points: a bounded span gives only
// finite points, as the command's skipped checking walk assumes, and runs from the second
// control point to the third.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "geometry/hermite_span.h"

namespace {

// Equal as numbers: the ends may come back with the other sign of zero.
bool equal(const quorbel::Vector3d &a, const quorbel::Vector3d &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorbel;
    using fuzz::require;
    fuzz::FuzzInput input(data, size);
    // Up to a thousand moved points: long walks accumulate the parameter the furthest.
    const int factor = input.count(1, 250);
    const int moved = factor * input.count(1, 4);
    const Vector3d p0 = input.vector();
    const Vector3d p1 = input.vector();
    const Vector3d p2 = input.vector();
    const Vector3d p3 = input.vector();

    HermiteSpan span{};
    hermiteSpan(span, p0, p1, p2, p3);
    const bool bounded = spanIsBounded(span);
    if (bounded) {
        require(equal(hermitePoint(span, 0.0), p1) && equal(hermitePoint(span, 1.0), p2),
                "the span runs from the second point to the third");
    }
    int visits = 0;
    walkSpan(span, moved, [&](int i, const Vector3d &position) {
        require(i == visits, "the moved points are visited in order");
        ++visits;
        require(isFinite(position) || !bounded, "a bounded span gives finite points");
    });
    require(visits == moved, "every moved point is visited");
    return 0;
}
