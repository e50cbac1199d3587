// SetRightAngle's placements on any points, mode and angle: squareCorners moves the points
// forEachSquaredPoint names, in its order, each once, and reads no point after it moved,
// so the command's records can take the new places in place; moderate points get finite
// places, and a squared corner that comes out finite is square.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "geometry/right_angle.h"

namespace {

using namespace quorbel;
using fuzz::require;

// The corner at B of the triple, as moved, is square to a tolerance, where its edges
// have lengths whose rounding can be bounded.
void checkSquare(RightAngleMode mode, const Vector3d &a, const Vector3d &b, const Vector3d &c, const Vector3d &moved) {
    const bool movesB = mode == RightAngleMode::ExtBA;
    const Vector3d corner = movesB ? moved : b;
    const Vector3d third = movesB ? c : moved;
    const Vector3d toFirst = a - corner;
    const Vector3d toThird = third - corner;
    const double scale = std::max({fuzz::largest(a), fuzz::largest(b), fuzz::largest(c)});
    // Only corners well away from the degenerate ones: an arm shorter than rounding
    // leaves no direction to be square to, and so does a C within rounding of the line
    // AB, whose part perpendicular to AB, the way keepCB swings C, is rounding alone.
    // C's distance from the line AB comes from the unit direction of AB: the cross product
    // of the two edges themselves can overflow for moderate points.
    const double shortest = 1e-3 * scale;
    Vector3d along = a - b;
    normalize(along, along);
    if (length(a - b) <= shortest || length(c - b) <= shortest || length(c - a) <= shortest ||
        length(toFirst) <= shortest || length(toThird) <= shortest || length(cross(along, c - b)) <= shortest) {
        return;
    }
    // From unit arms: extCA can put C far beyond the moderate range, where the arms' own
    // squares overflow.
    Vector3d firstArm = toFirst;
    Vector3d thirdArm = toThird;
    normalize(firstArm, firstArm);
    normalize(thirdArm, thirdArm);
    const double cosine = dot(firstArm, thirdArm);
    require(std::fabs(cosine) <= 1e-6, "a squared corner is square");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const auto mode = static_cast<RightAngleMode>(input.count(0, kRightAngleModeCount - 1));
    const int count = input.count(0, fuzz::kMaxPoints);
    const double phi = input.number();
    SelectedPoint points[fuzz::kMaxPoints]{};
    fuzz::readPoints(input, points, count);

    // Out of place: every position from the untouched records.
    SelectedPoint expected[fuzz::kMaxPoints];
    std::copy(points, points + count, expected);
    int order[fuzz::kMaxPoints];
    int visits = 0;
    bool moved[fuzz::kMaxPoints] = {};
    // Moderate points and a finite angle give finite places in every mode but extCA, whose
    // slide along AC has no bound as AC turns perpendicular to AB: the command refuses
    // what is not finite.
    bool bounded = mode != RightAngleMode::ExtCA && std::isfinite(phi);
    for (int i = 0; i < count; ++i) {
        bounded = bounded && fuzz::moderate(positionOf(points[i]));
    }
    squareCorners(mode, points, count, phi, [&](int point, const Vector3d &position) {
        require(point >= 0 && point < count, "a moved point is one of the selection");
        require(!moved[point], "each point moves once");
        require(!bounded || isFinite(position), "moderate points give finite places");
        moved[point] = true;
        order[visits++] = point;
        setPosition(expected[point], position);
    });
    int named = 0;
    forEachSquaredPoint(mode, count, [&](int point) {
        require(named < visits && order[named] == point, "the points named are the ones moved, in order");
        ++named;
    });
    require(named == visits, "every point moved is named");

    // In place, as the command computes them.
    SelectedPoint placed[fuzz::kMaxPoints];
    std::copy(points, points + count, placed);
    squareCorners(mode, placed, count, phi,
                  [&](int point, const Vector3d &position) { setPosition(placed[point], position); });
    for (int i = 0; i < count; ++i) {
        require(fuzz::sameRecord(placed[i], expected[i]), "placing in place gives the same positions");
    }

    const bool squares = mode == RightAngleMode::NearCB || mode == RightAngleMode::KeepCB ||
                         mode == RightAngleMode::ExtCA || mode == RightAngleMode::ExtBA;
    for (int k = 0; squares && k + 2 < count; k += 3) {
        const Vector3d a = positionOf(points[k]);
        const Vector3d b = positionOf(points[k + 1]);
        const Vector3d c = positionOf(points[k + 2]);
        const int member = mode == RightAngleMode::ExtBA ? k + 1 : k + 2;
        const Vector3d to = positionOf(expected[member]);
        // ExtCA leaves C where it is when the line AC has no finite answer.
        const bool left = mode == RightAngleMode::ExtCA && fuzz::sameBits(to, c);
        if (!left && fuzz::moderate(a) && fuzz::moderate(b) && fuzz::moderate(c) && isFinite(to)) {
            checkSquare(mode, a, b, c, to);
        }
    }
    return 0;
}
