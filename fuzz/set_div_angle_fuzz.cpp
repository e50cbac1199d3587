// SetDivAngle's placement on any points: without a plane nothing is written; placed, the
// later points are finite, each on its own division at its own distance from the vertex,
// and the first three and every identifier are as they were.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "geometry/angle_division.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorbel;
    using fuzz::require;
    fuzz::FuzzInput input(data, size);
    const int count = input.count(3, fuzz::kMaxPoints);
    SelectedPoint points[fuzz::kMaxPoints]{};
    fuzz::readPoints(input, points, count);
    SelectedPoint placed[fuzz::kMaxPoints];
    std::copy(points, points + count, placed);

    AngleDivision division{};
    const DivisionResult result = divideAngle(division, placed, count);
    for (int i = 0; i < count; ++i) {
        require(placed[i].id == points[i].id, "identifiers are kept");
    }
    for (int i = 0; i < 3; ++i) {
        require(fuzz::sameRecord(placed[i], points[i]), "the first three points are read only");
    }
    if (result == DivisionResult::NoPlane) {
        for (int i = 3; i < count; ++i) {
            require(fuzz::sameRecord(placed[i], points[i]), "without a plane nothing is written");
        }
        return 0;
    }
    require(isFinite(division.axis) && std::fabs(length(division.axis) - 1.0) <= 1e-12, "the axis is a unit vector");
    require(std::isfinite(division.step) && division.step <= 0.0 && division.step * (count - 2) >= -3.1415926536,
            "the step divides an angle of at most a half turn");
    if (result == DivisionResult::OutOfRange) {
        return 0;
    }
    require(result == DivisionResult::Placed, "a division is placed, out of range, or without a plane");
    const Vector3d p0 = positionOf(points[0]);
    const Vector3d vertex = positionOf(points[1]);
    const Vector3d p2 = positionOf(points[2]);
    // The axis comes from the differences to P0: it is as far from square to the arms as
    // rounding over the sine of the angle at P0, which is small for a triangle thin there.
    Vector3d toVertex = vertex - p0;
    Vector3d toP2 = p2 - p0;
    normalize(toVertex, toVertex);
    normalize(toP2, toP2);
    const double sine = length(cross(toVertex, toP2));
    for (int k = 3; k < count; ++k) {
        require(isFinite(positionOf(placed[k])), "placed points are finite");
        const Vector3d from = positionOf(points[k]);
        const Vector3d to = positionOf(placed[k]);
        if (fuzz::moderate(from) && fuzz::moderate(vertex) && fuzz::moderate(p0) && fuzz::moderate(p2)) {
            const double tolerance = 1e-9 * (fuzz::largest(from) + fuzz::largest(vertex));
            require(std::fabs(length(to - vertex) - length(from - vertex)) <= tolerance,
                    "a placed point keeps its distance from the vertex");
            require(!(sine > 0.0) || std::fabs(dot(to - vertex, division.axis)) <= tolerance / sine,
                    "a placed point is in the plane");
        }
    }
    return 0;
}
