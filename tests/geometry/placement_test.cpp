// Tests of an object's placement and the map back.
#include "geometry/placement.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "expect.h"

namespace quorbel {
namespace {

using test::expectVector;

// Checks that place multiplies a point by the rows and then adds the offset, and that
// invertPlacement yields a placement undoing this. Invertible cases send points out and back
// through place. The refused cases instead start from a filled result and look for a false return
// with the offset unchanged.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Turned 30 degrees about z, scaled 2, 0.5 and 3 along the object's axes, then moved.
Placement turnedAndStretched() {
    const double c = std::sqrt(3.0) / 2;
    const double s = 0.5;
    // The scales multiply the columns, so a point is stretched along the object's axes before it
    // is turned.
    return {{{2 * c, -0.5 * s, 0}, {2 * s, 0.5 * c, 0}, {0, 0, 3}}, {10, -4, 0.25}};
}

TEST(Placement, PlacesByRowsThenOffset) {
    // The matrix is not symmetric: rows give 6, 1, 1 before the offset, where columns would give
    // 0, 3, 5.
    const Placement a{{{1, 2, 3}, {0, 1, 0}, {-1, 0, 2}}, {10, 20, 30}};
    expectVector(place(a, {1, 1, 1}), {16, 21, 31});
}

TEST(Placement, TheInverseTakesEveryPlacedPointBack) {
    // The mirror has determinant -1 and the millimetre scale 1e-9, so neither a negative nor a
    // small determinant may be refused.
    const struct {
        const char *name;
        Placement placement;
    } cases[] = {
        {"identity", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}}},
        {"turned and stretched", turnedAndStretched()},
        {"mirrored", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 5, 0}}},
        {"sheared", {{{1, 0.75, 0}, {0, 1, 0}, {0.2, 0, 1}}, {-3, 0, 1}}},
        {"millimetre scale", {{{1e-3, 0, 0}, {0, 1e-3, 0}, {0, 0, 1e-3}}, {1, 1, 1}}},
    };
    const Vector3d points[] = {{0, 0, 0}, {1, -2, 3}, {1e6, 0.5, -7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Placement back{};
        ASSERT_TRUE(invertPlacement(back, c.placement));
        for (const Vector3d &p : points) {
            const Vector3d there = place(back, place(c.placement, p));
            // Rounding grows with the coordinates, so the allowance runs from 1e-12 at the origin
            // to about 1e-6 for the point at 1e6.
            const double tolerance = 1e-12 * (1 + length(p));
            EXPECT_NEAR(there.x, p.x, tolerance);
            EXPECT_NEAR(there.y, p.y, tolerance);
            EXPECT_NEAR(there.z, p.z, tolerance);
        }
    }
}

TEST(Placement, NoInverseWithoutAScaleOnEveryAxisLeavesTheResultUnwritten) {
    // In the last two cases no diagonal entry is zero: 1e-600 underflows to 0, and undoing the
    // offset needs 1e300 / 1e-300, which overflows.
    const struct {
        const char *name;
        Placement placement;
    } cases[] = {
        {"flattened along z", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {0, 0, 0}}},
        {"two rows alike", {{{1, 2, 3}, {1, 2, 3}, {0, 0, 1}}, {0, 0, 0}}},
        {"not a number", {{{kNaN, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}}},
        {"a determinant that underflows", {{{1e-200, 0, 0}, {0, 1e-200, 0}, {0, 0, 1e-200}}, {0, 0, 0}}},
        {"an offset that does not come back", {{{1e-300, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1e300, 0, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Placement back{{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, {7, 7, 7}};
        EXPECT_FALSE(invertPlacement(back, c.placement));
        expectVector(back.offset, {7, 7, 7});
    }
}

}  // namespace
}  // namespace quorbel
