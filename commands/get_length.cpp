// GetLength: measure the selection by the selection mode (a point path, a polygon's
// perimeter, a curve's length, or a sum of edges) and report it on the clipboard.
#include <cstdint>
#include <limits>

#include "catalog/facts.h"
#include "catalog/messages.h"
#include "commands/commands.h"
#include "geometry/length.h"
#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"
#include "host/arguments.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/measurement.h"
#include "host/record_buffer.h"
#include "host/report.h"

namespace quorbel {

namespace {

constexpr const CommandFacts &kFacts = factsOf(CommandId::GetLength);
constexpr const char *kNoPolygon = messages::get_length::kNoPolygon;
constexpr const char *kOnePointPolygon = messages::get_length::kOnePointPolygon;
constexpr const char *kNoEdge = messages::get_length::kNoEdge;
constexpr const char *kFailed = messages::get_length::kFailed;

using PositionBuffer = RecordBuffer<SelectedPoint, kSelectedPointAlignment>;

int measurePoints(const Measurement &m) {
    EditGuard edit(m.command->editBegin(0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const int counted = edit.selectedPointCount();
    if (counted < kFacts.minimum) {
        return refuse(edit, *m.messages, kFacts.tooFew);
    }
    PositionBuffer positions(counted);
    if (!positions) {
        return refuseWithError(edit, *m.messages, kFacts.noMemory);
    }
    // The open path through what the scan delivered; no closing segment.
    PathLength path(positions.data());
    gatherSelectedPositions(*edit.table(), m.build, path, positions.capacity());
    edit.discard();
    reportValue(m.global, *m.messages, path.result());
    return QB_RESULT_OK;
}

// A face or a skelegon: its perimeter, closed from the last point back to the first.
bool measureLoop(const Measurement &m, const QbMeshEdit &edit, const QbPointId *points, int count, double &r_length) {
    PositionBuffer loop(count + 1);
    if (!loop) {
        return false;
    }
    PathLength path(loop.data());
    const Vector3d first = readPointPosition(edit, m.build, points[0]);
    path.add(first);
    for (int i = 1; i < count; ++i) {
        path.add(readPointPosition(edit, m.build, points[i]));
    }
    path.add(first);
    r_length = path.result();
    return true;
}

// A curve: sampled span by span; memory holds the points and the control points with
// their tangents, whatever the samples per span.
bool measureCurve(const Measurement &m, const QbMeshEdit &edit, const QbPointId *points, int count, std::uint32_t flags,
                  std::int32_t samples, double &r_length) {
    const bool startIsControl = (flags & QB_FLAG_CURVE_START_CONTROL) != 0;
    const bool endIsControl = (flags & QB_FLAG_CURVE_END_CONTROL) != 0;
    const int controlPoints = curveControlPointCount(count, startIsControl, endIsControl);
    if (controlPoints <= 3) {
        return false;
    }
    // The points, then the control points and their tangents.
    if (controlPoints > (std::numeric_limits<int>::max() - count) / 2) {
        return false;
    }
    PositionBuffer block(count + 2 * controlPoints);
    if (!block) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const Vector3d p = readPointPosition(edit, m.build, points[i]);
        block.data()[i] = {p.x, p.y, p.z, points[i]};
    }
    return curveLength(r_length, block.data(), count, startIsControl, endIsControl, samples, block.data() + count) ==
           CurveResult::Measured;
}

bool measurable(std::uint32_t type) {
    return type == QB_POLYGON_FACE || type == QB_POLYGON_CURVE || type == QB_POLYGON_BONE;
}

int measurePolygon(const Measurement &m) {
    // Read before the edit begins.
    const std::int32_t samples = samplesPerSpan(m.command->argument);
    EditGuard edit(m.command->editBegin(0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const QbMeshEdit &table = *edit.table();
    if (table.polyCount(table.state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED) < 1) {
        return refuse(edit, *m.messages, kNoPolygon);
    }
    const FoundPolygon polygon = findSelectedPolygon(table, m.build, measurable);
    const QbPolygonInfo *info = polygon.id != nullptr ? table.polyInfo(table.state, polygon.id) : nullptr;
    if (info == nullptr) {
        return refuse(edit, *m.messages, kNoPolygon);
    }
    const int count = info->pointCount;
    const std::uint32_t flags = info->flags;
    const QbPointId *points = info->points;
    if (count < 2 || points == nullptr) {
        return refuse(edit, *m.messages, kOnePointPolygon);
    }
    double length = 0.0;
    const bool measured = polygon.type == QB_POLYGON_CURVE
                              ? measureCurve(m, table, points, count, flags, samples, length)
                              : measureLoop(m, table, points, count, length);
    if (!measured) {
        return refuseWithError(edit, *m.messages, kFailed);
    }
    // Here the edit is ended after the report.
    reportValue(m.global, *m.messages, length);
    edit.discard();
    return QB_RESULT_OK;
}

int measureEdges(const Measurement &m) {
    EditGuard edit(m.command->editBeginEx(0, 0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const int counted = edit.selectedEdgeCount();
    if (counted < kFacts.minimumEdges) {
        return refuse(edit, *m.messages, kNoEdge);
    }
    // The ends alone: the sum reads nothing else.
    RecordBuffer<EdgeEnds, kSelectedPointAlignment> edges(counted);
    if (!edges) {
        return refuseWithError(edit, *m.messages, kFacts.noMemory);
    }
    const int gathered = gatherSelectedEdgeEnds(*edit.table(), edges.data(), edges.capacity());
    edit.discard();
    reportValue(m.global, *m.messages, edgeLengthSum(edges.data(), gathered));
    return QB_RESULT_OK;
}

}  // namespace

int activateGetLength(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    return runMeasurement(global, context, {measurePoints, measureEdges, measurePolygon});
}

}  // namespace quorbel
