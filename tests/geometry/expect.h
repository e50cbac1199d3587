// Expectations on vectors and point records, and builders of records, shared by the geometry tests.
#pragma once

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

}  // namespace quorbel::test
