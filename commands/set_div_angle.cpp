// SetDivAngle: spread the fourth and later selected points over the equal divisions of
// the angle that the first three make, each keeping its distance from the vertex.
#include <cstdio>

#include "catalog/messages.h"
#include "commands/commands.h"
#include "geometry/angle_division.h"
#include "geometry/selected_point.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/point_command.h"

namespace quorbel {

namespace {

constexpr const CommandFacts &kFacts = factsOf(CommandId::SetDivAngle);
constexpr const char *kNoPlane = messages::set_div_angle::kNoPlane;

}  // namespace

int activateSetDivAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    PointCommand<SelectedPoint> command(global, context, kFacts);
    if (!command.begin() || !command.gather()) {
        return command.result();
    }

    SelectedPoint *points = command.records();
    const int count = command.count();
    AngleDivision division{};
    const DivisionResult result = divideAngle(division, points, count);
    if (result != DivisionResult::Placed) {
        return command.refuse(result == DivisionResult::NoPlane ? kNoPlane : kOutOfRange);
    }
    forEachDividedPoint(count, [&](int k) { command.edit().move(hostPointId(points[k].id), positionOf(points[k])); });
    command.edit().keep();

    char text[128];
    // Truncation cannot happen: four %g fields fit the buffer many times over.
    static_cast<void>(std::snprintf(text, sizeof text, messages::set_div_angle::kPlacedFormat,
                                    division.step * kDegreesPerRadian, division.axis.x, division.axis.y,
                                    division.axis.z));
    command.messages().info(text, nullptr);
    return QB_RESULT_OK;
}

}  // namespace quorbel
