// The scales of the tiny-distance tables, and the tolerance that a result at one of them is held to.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorbel::test {

// Each table lays a configuration out in small whole numbers and multiplies it by one of
// these. At 1e-150 the squares of the differences are still normal numbers; from 1e-200
// down they vanish; at DBL_MIN the coordinates are the smallest normal numbers, and at
// denorm_min they are whole numbers of the smallest subnormal.
struct TinyScale {
    const char *name;
    double factor;
};

inline constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

inline constexpr TinyScale kTinyScales[] = {
    {"1e-150", 1e-150},         {"1e-200", 1e-200}, {"1e-300", 1e-300}, {"DBL_MIN", std::numeric_limits<double>::min()},
    {"denorm_min", kDenormMin},
};

// For a result expected at `magnitude`: 1e-12 of it, as at any scale, but no closer than
// `grid` times denorm_min. A result below the normal numbers is a whole number of
// denorm_min, and every operation that lands there rounds to that grid, so a row allows
// as many of them as its computation has such roundings (times what it magnifies them by).
inline double tinyTolerance(double magnitude, double grid) {
    return std::max(1e-12 * std::fabs(magnitude), grid * kDenormMin);
}

}  // namespace quorbel::test
