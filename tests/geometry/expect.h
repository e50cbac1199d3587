// Expectations on vectors and point records, and builders of records, shared by the geometry tests.
#pragma once

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

#include "geometry/selected_point.h"
#include "geometry/vector.h"

namespace quorbel::test {

// Component by component, so that a failure names the axis that is off.
inline void expectVector(const Vector3d &actual, const Vector3d &expected, double tolerance = 1e-12) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Exactly equal: for values that are only copied or formed from exact differences.
inline void expectSame(const Vector3d &actual, const Vector3d &expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

inline void expectPosition(const SelectedPoint &p, const Vector3d &expected, double tolerance = 1e-12) {
    expectVector(positionOf(p), expected, tolerance);
}

// Records at the positions given, in that order, with no element behind them.
inline std::vector<SelectedPoint> records(std::initializer_list<Vector3d> positions) {
    std::vector<SelectedPoint> points;
    for (const Vector3d &p : positions) {
        points.push_back({p.x, p.y, p.z, nullptr});
    }
    return points;
}

// The indices of the records whose position differs, bit for bit, between `before` and
// `after`: the points a placement in place moved, to hold against the command's list of
// the points it hands on.
inline std::vector<int> changedRecords(const std::vector<SelectedPoint> &before,
                                       const std::vector<SelectedPoint> &after) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    std::vector<int> changed;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (bits(before[i].x) != bits(after[i].x) || bits(before[i].y) != bits(after[i].y) ||
            bits(before[i].z) != bits(after[i].z)) {
            changed.push_back(static_cast<int>(i));
        }
    }
    return changed;
}

}  // namespace quorbel::test
