// GetAngle: measure the angle at the second of three selected points, or between two
// selected edges at the point they share, and report it on the clipboard.
#include <cstdint>

#include "commands/commands.h"
#include "geometry/angle_at_vertex.h"
#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"
#include "host/edit.h"
#include "host/measure.h"
#include "host/record_buffer.h"
#include "host/report.h"
#include "host/services.h"

namespace quorbel {

namespace {

constexpr const char *kNotSupported = "Not Support.";
constexpr const char *kPolygon = "POLYGON";
constexpr const char *kVolume = "VOLUME";
constexpr const char *kNotShared = "Edges are not Shared Points";

constexpr int kPointsNeeded = 3;
constexpr int kEdgesNeeded = 2;

using IdBuffer = RecordBuffer<std::uint64_t>;

template <class Id>
Id idAt(const IdBuffer &ids, int i) {
    return reinterpret_cast<Id>(static_cast<std::uintptr_t>(ids.data()[i]));
}

// Every exit short of a measurement is silent: the edit is discarded and nothing shown.
int measurePoints(QbGlobalLookup global, const QbMessageServices &messages, MeasureCollector &collector,
                  const QbCommandContext &command) {
    EditGuard edit(command.editBegin(0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const QbMeshEdit &table = *edit.table();
    collector.edit = &table;
    const int counted = edit.selectedPointCount();
    if (counted < kPointsNeeded) {
        return refuseSilently(edit);
    }
    IdBuffer ids(counted);
    if (!ids) {
        return refuseSilently(edit);
    }
    collector.ids = ids.data();
    collector.capacity = ids.capacity();
    collectSelectedPointIds(collector);
    // Only delivered identifiers are read.
    if (collector.count < kPointsNeeded) {
        return refuseSilently(edit);
    }
    SelectedPoint arms[kPointsNeeded];
    for (int i = 0; i < kPointsNeeded; ++i) {
        arms[i] = readPositionRecord(table, collector.build, idAt<QbPointId>(ids, i));
    }
    edit.discard();
    ids.release();
    // The vertex is the second point; further points are ignored.
    reportValue(global, messages, angleAtVertex(positionOf(arms[0]), positionOf(arms[1]), positionOf(arms[2])));
    return QB_RESULT_OK;
}

SelectedEdge readEdge(const QbMeshEdit &edit, QbEdgeId id) {
    SelectedEdge edge{};
    edge.firstId = edit.edgeStartPoint(edit.state, id);
    edge.first = readPositionRecord(edit, kFirstSelectionScanBuild, edge.firstId);
    edge.secondId = edit.edgeEndPoint(edit.state, id);
    edge.second = readPositionRecord(edit, kFirstSelectionScanBuild, edge.secondId);
    return edge;
}

int measureEdges(QbGlobalLookup global, const QbMessageServices &messages, MeasureCollector &collector,
                 const QbCommandContext &command) {
    EditGuard edit(command.editBeginEx(0, 0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const QbMeshEdit &table = *edit.table();
    collector.edit = &table;
    const int counted = table.countSelectedEdges(table.state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    if (counted < kEdgesNeeded) {
        return refuseSilently(edit);
    }
    IdBuffer ids(counted);
    if (!ids) {
        return refuseSilently(edit);
    }
    collector.ids = ids.data();
    collector.capacity = ids.capacity();
    collectSelectedEdgeIds(collector);
    if (collector.count < kEdgesNeeded) {
        return refuseSilently(edit);
    }
    // Further edges are ignored.
    const SelectedEdge e0 = readEdge(table, idAt<QbEdgeId>(ids, 0));
    const SelectedEdge e1 = readEdge(table, idAt<QbEdgeId>(ids, 1));
    edit.discard();
    ids.release();
    double degrees = 0.0;
    if (!edgesAngle(degrees, e0, e1)) {
        messages.info(kNotShared, nullptr);
        return QB_RESULT_OK;
    }
    reportValue(global, messages, degrees);
    return QB_RESULT_OK;
}

}  // namespace

int activateGetAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    const QbMessageServices *messages = lookupMessages(global);
    if (messages == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    MeasureCollector collector{};
    collector.messages = messages;
    collector.build = hostBuild(global);
    const QbStateQuery *state = lookupStateQuery(global);
    if (state == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const auto &command = *static_cast<const QbCommandContext *>(context);
    switch (state->mode(0)) {
    case QB_MODE_POINTS: return measurePoints(global, *messages, collector, command);
    case QB_MODE_EDGES: return measureEdges(global, *messages, collector, command);
    case QB_MODE_POLYGONS: messages->warning(kNotSupported, kPolygon); return QB_RESULT_OK;
    default: messages->warning(kNotSupported, kVolume); return QB_RESULT_OK;
    }
}

}  // namespace quorbel
