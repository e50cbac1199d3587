// MovPntCrvInterpPos: move the fifth and later selected points onto the cubic Hermite
// span from the second to the third, at equal parameter steps. Shows no message.
#include "commands/commands.h"
#include "geometry/hermite_span.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/record_buffer.h"
#include "host/services.h"

namespace quorbel {

namespace {

constexpr int kControlPoints = 4;
constexpr int kMinimumPoints = kControlPoints + 1;

}  // namespace

int activateMovPntCrvInterpPos(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    const auto &command = *static_cast<const QbCommandContext *>(context);
    EditGuard edit(command.editBegin(0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }

    const int counted = edit.selectedPointCount();
    if (counted < kMinimumPoints) {
        return refuseSilently(edit);
    }
    RecordBuffer<QbPointId> ids(counted);
    if (!ids) {
        return refuseSilently(edit);
    }
    const unsigned build = hostBuild(global);
    // Spread what the host delivered: a host that delivers fewer points than it counted
    // gets them spread evenly, or the same silent refusal as a selection that small.
    const int gathered = gatherSelectedIds(*edit.table(), build, ids.data(), ids.capacity());
    if (gathered < kMinimumPoints) {
        return refuseSilently(edit);
    }

    const QbPointId *id = ids.data();
    HermiteSpan span{};
    hermiteSpan(span, readPointPosition(*edit.table(), build, id[0]), readPointPosition(*edit.table(), build, id[1]),
                readPointPosition(*edit.table(), build, id[2]), readPointPosition(*edit.table(), build, id[3]));
    const int moved = gathered - kControlPoints;
    // Checked before the first move, so that the edit is never left half done; a bounded
    // span cannot give a point that is not finite, and needs no checking walk.
    bool finite = spanIsBounded(span);
    if (!finite) {
        finite = true;
        walkSpan(span, moved, [&](int, const Vector3d &position) { finite = finite && isFinite(position); });
    }
    if (!finite) {
        return refuseSilently(edit);
    }
    // Handed to the host a batch at a time: a host call between every two points would
    // leave the latency of each point's computation exposed.
    constexpr int kBatch = 64;
    Vector3d batch[kBatch];
    int batched = 0;
    const auto handOn = [&](int next) {
        for (int j = 0; j < batched; ++j) {
            edit.move(id[kControlPoints + next - batched + j], batch[j]);
        }
        batched = 0;
    };
    walkSpan(span, moved, [&](int i, const Vector3d &position) {
        batch[batched++] = position;
        if (batched == kBatch) {
            handOn(i + 1);
        }
    });
    handOn(moved);
    edit.keep();
    return QB_RESULT_OK;
}

}  // namespace quorbel
