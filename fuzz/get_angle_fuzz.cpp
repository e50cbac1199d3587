// GetAngle's measurements on any points: an angle of finite points is a number of degrees
// from 0 to 180, whichever arm comes first; two edges are measured exactly when they share
// a point.
#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "geometry/angle_at_vertex.h"

namespace {

using namespace quorbel;
using fuzz::require;

void checkAngle(double degrees, bool finitePoints) {
    if (finitePoints) {
        require(degrees >= 0.0 && degrees <= 180.0, "the angle at finite points is from 0 to 180 degrees");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const Vector3d a = input.vector();
    const Vector3d v = input.vector();
    const Vector3d c = input.vector();
    const double degrees = angleAtVertex(a, v, c);
    checkAngle(degrees, isFinite(a) && isFinite(v) && isFinite(c));
    // The angle does not depend on which arm comes first.
    require(fuzz::sameNumber(angleAtVertex(c, v, a), degrees), "the arms can be swapped");

    // Two edges over four of a few point identifiers, so that some share one.
    SelectedEdge edges[2]{};
    const Vector3d places[] = {a, v, c, input.vector()};
    ElementId ids[4];
    for (ElementId &id : ids) {
        id = reinterpret_cast<ElementId>(static_cast<std::uintptr_t>(input.count(1, 4)));
    }
    edges[0] = {nullptr, ids[0], ids[1], {}, {}};
    edges[1] = {nullptr, ids[2], ids[3], {}, {}};
    setPosition(edges[0].first, places[0]);
    setPosition(edges[0].second, places[1]);
    setPosition(edges[1].first, places[2]);
    setPosition(edges[1].second, places[3]);
    const bool shared = ids[0] == ids[2] || ids[0] == ids[3] || ids[1] == ids[2] || ids[1] == ids[3];
    double measured = -1.0;
    require(edgesAngle(measured, edges[0], edges[1]) == shared, "edges are measured when they share a point");
    if (shared) {
        checkAngle(measured, isFinite(a) && isFinite(v) && isFinite(c) && isFinite(places[3]));
    }
    return 0;
}
