// SetVecByEllipseAngle's placement on any points and step: an ellipse frame is finite, with
// positive semi-axes and unit axes, U square to V and N; its points lie on the ellipse;
// the later points are each visited once, from the last down to the fourth.
#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "geometry/ellipse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorbel;
    using fuzz::require;
    fuzz::FuzzInput input(data, size);
    const int count = input.count(3, fuzz::kMaxPoints);
    const double step = input.number();
    const Vector3d p0 = input.vector();
    const Vector3d p1 = input.vector();
    const Vector3d p2 = input.vector();

    EllipseFrame frame{};
    if (!ellipseFrame(frame, p0, p1, p2)) {
        return 0;
    }
    require(isFinite(frame.centre) && isFinite(frame.basis.first) && isFinite(frame.basis.second) &&
                isFinite(frame.basis.third),
            "a frame is finite");
    require(std::isfinite(frame.ru) && frame.ru > 0.0 && std::isfinite(frame.rv) && frame.rv > 0.0,
            "the semi-axes are positive");
    // The normal comes from the differences to P0, so it can lean from V by more than
    // rounding when P1 and P2 are close beside P0; the points are placed by U and V alone,
    // and U is square to both.
    const Vector3d &across = frame.basis.first;
    const Vector3d &normal = frame.basis.second;
    const Vector3d &along = frame.basis.third;
    const auto near = [](double value, double expected) { return std::fabs(value - expected) <= 1e-12; };
    require(near(dot(across, across), 1.0) && near(dot(normal, normal), 1.0) && near(dot(along, along), 1.0),
            "the axes are unit vectors");
    require(near(dot(across, along), 0.0) && near(dot(across, normal), 0.0), "U is square to V and N");
    const Vector3d plane = cross(across, along);

    int expected = count - 1;
    layOnEllipse(frame, count, step, [&](int k, const Vector3d &position) {
        require(k == expected, "the later points are visited from the last down");
        --expected;
        if (!isFinite(position) || !fuzz::moderate(frame.centre) || !fuzz::moderate(frame.ru) ||
            !fuzz::moderate(frame.rv) || !fuzz::moderate(position)) {
            return;
        }
        // On the ellipse, F = (a / ru)^2 + (b / rv)^2 - 1 = 0, to within what coordinates
        // off by `error` give: with e the offset, F at the placed point is gradF . e - q(e),
        // where q(e) = (ea / ru)^2 + (eb / rv)^2.
        const Vector3d offset = position - frame.centre;
        const double a = dot(offset, across);
        const double b = dot(offset, along);
        const double f = (a / frame.ru) * (a / frame.ru) + (b / frame.rv) * (b / frame.rv) - 1.0;
        const double gradient = 2.0 * std::hypot(a / (frame.ru * frame.ru), b / (frame.rv * frame.rv));
        const double error = 1e-9 * (fuzz::largest(frame.centre) + frame.ru + frame.rv);
        const double q = error / std::min(frame.ru, frame.rv);
        require(std::fabs(f) <= gradient * error + q * q, "a placed point is on the ellipse");
        require(std::fabs(dot(offset, plane)) <= error, "a placed point is in the ellipse's plane");
    });
    require(expected == 2, "every later point is visited");
    return 0;
}
