// GetAngle: measure the angle at the second of three selected points, or between two
// selected edges at the point they share, and report it on the clipboard.
#include <algorithm>
#include <cstddef>

#include "catalog/facts.h"
#include "catalog/messages.h"
#include "commands/commands.h"
#include "geometry/angle_at_vertex.h"
#include "geometry/selected_edge.h"
#include "geometry/vector.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/measurement.h"
#include "host/record_buffer.h"
#include "host/report.h"

namespace quorbel {

namespace {

constexpr const char *kNotShared = messages::get_angle::kNotShared;

constexpr const CommandFacts &kFacts = factsOf(CommandId::GetAngle);
constexpr int kPointsNeeded = kFacts.minimum;
constexpr int kEdgesNeeded = kFacts.minimumEdges;

// The first N selected identifiers into r_first, gathered by gather(ids, capacity) into
// an array for the host's count; false when fewer were counted, or could be held, or
// were delivered. Further identifiers are ignored.
template <std::size_t N, class Id, class Gather>
bool gatherFirst(Id (&r_first)[N], int counted, Gather &&gather) {
    constexpr int kNeeded = static_cast<int>(N);
    if (counted < kNeeded) {
        return false;
    }
    RecordBuffer<Id> ids(counted);
    if (!ids || gather(ids.data(), ids.capacity()) < kNeeded) {
        return false;
    }
    std::copy_n(ids.data(), N, r_first);
    return true;
}

// Every exit short of a measurement is silent: the edit is discarded and nothing shown.
int measurePoints(const Measurement &m) {
    EditGuard edit(m.command->editBegin(0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const QbMeshEdit &table = *edit.table();
    QbPointId ids[kPointsNeeded];
    if (!gatherFirst(ids, edit.selectedPointCount(), [&](QbPointId *records, int capacity) {
            return gatherSelectedIds(table, m.build, records, capacity);
        })) {
        return refuseSilently(edit);
    }
    Vector3d arms[kPointsNeeded];
    for (int i = 0; i < kPointsNeeded; ++i) {
        arms[i] = readPointPosition(table, m.build, ids[i]);
    }
    edit.discard();
    // The vertex is the second point.
    reportValue(m.global, *m.messages, angleAtVertex(arms[0], arms[1], arms[2]));
    return QB_RESULT_OK;
}

int measureEdges(const Measurement &m) {
    EditGuard edit(m.command->editBeginEx(0, 0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const QbMeshEdit &table = *edit.table();
    QbEdgeId ids[kEdgesNeeded];
    if (!gatherFirst(ids, edit.selectedEdgeCount(), [&](QbEdgeId *records, int capacity) {
            return gatherSelectedEdgeIds(table, records, capacity);
        })) {
        return refuseSilently(edit);
    }
    const SelectedEdge e0 = readSelectedEdge(table, ids[0]);
    const SelectedEdge e1 = readSelectedEdge(table, ids[1]);
    edit.discard();
    double degrees = 0.0;
    if (!edgesAngle(degrees, e0, e1)) {
        m.messages->info(kNotShared, nullptr);
        return QB_RESULT_OK;
    }
    reportValue(m.global, *m.messages, degrees);
    return QB_RESULT_OK;
}

}  // namespace

int activateGetAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    return runMeasurement(global, context, {measurePoints, measureEdges, nullptr});
}

}  // namespace quorbel
