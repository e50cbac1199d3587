// SetDivAngle: spread the fourth and later selected points over the equal divisions of
// the angle that the first three make, each keeping its distance from the vertex.
#include <cstdio>

#include "commands/commands.h"
#include "geometry/angle_division.h"
#include "geometry/selected_point.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/record_buffer.h"
#include "host/services.h"

namespace quorbel {

namespace {

constexpr int kMinimumPoints = 4;
constexpr const char *kTooFew = "need 4 or more";
constexpr const char *kNoPlane = "no plane";
constexpr const char *kAllocationFailed = "err";

}  // namespace

int activateSetDivAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    const QbMessageServices *messages = lookupMessages(global);
    if (messages == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const unsigned build = hostBuild(global);
    const auto &command = *static_cast<const QbCommandContext *>(context);
    EditGuard edit(command.editBegin(0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }

    const int counted = edit.selectedPointCount();
    if (counted < kMinimumPoints) {
        return refuse(edit, *messages, kTooFew);
    }
    RecordBuffer<SelectedPoint, kSelectedPointAlignment> points(counted);
    if (!points) {
        return refuseWithError(edit, *messages, kAllocationFailed);
    }
    const int gathered = gatherSelectedPoints(*edit.table(), build, points.data(), points.capacity());
    // A host that delivers fewer points than it counted gets the same refusal as a
    // selection that small.
    if (gathered < kMinimumPoints) {
        return refuse(edit, *messages, kTooFew);
    }

    AngleDivision division{};
    const DivisionResult result = divideAngle(division, points.data(), gathered);
    if (result != DivisionResult::Placed) {
        return refuse(edit, *messages, result == DivisionResult::NoPlane ? kNoPlane : kOutOfRange);
    }
    for (int k = 3; k < gathered; ++k) {
        edit.move(points.data()[k].id, positionOf(points.data()[k]));
    }
    edit.keep();
    points.release();

    char text[128];
    // Truncation cannot happen: four %g fields fit the buffer many times over.
    static_cast<void>(std::snprintf(text, sizeof text, "Rot %g, Axis %g/%g/%g", division.step * kDegreesPerRadian,
                                    division.axis.x, division.axis.y, division.axis.z));
    messages->info(text, nullptr);
    return QB_RESULT_OK;
}

}  // namespace quorbel
