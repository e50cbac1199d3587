// GetLength: measure the selection by the selection mode (a point path, a polygon's
// perimeter, a curve's length, or a sum of edges) and report it on the clipboard.
#include <cstdint>
#include <limits>

#include "commands/commands.h"
#include "geometry/length.h"
#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"
#include "host/arguments.h"
#include "host/edit.h"
#include "host/measure.h"
#include "host/record_buffer.h"
#include "host/report.h"
#include "host/services.h"

namespace quorbel {

namespace {

constexpr const char *kNotSupported = "Not Support.";
constexpr const char *kVolume = "VOLUME";
constexpr const char *kTooFewPoints = "need 2 pnts or more";
constexpr const char *kNoPolygon = "need poly/skelegon/curve";
constexpr const char *kOnePointPolygon = "poly is 1 pnt";
constexpr const char *kNoEdge = "need 1 edge or more";
constexpr const char *kFailed = "err";

using PositionBuffer = RecordBuffer<SelectedPoint, kSelectedPointAlignment>;

// The activation's shared state: the collector handed to every scan, and the global
// lookup that reporting needs.
struct Measurement {
    QbGlobalLookup global;
    const QbMessageServices &messages;
    MeasureCollector collector;
};

int measurePoints(Measurement &m, EditGuard &edit) {
    const int counted = edit.selectedPointCount();
    if (counted < 2) {
        return refuse(edit, m.messages, kTooFewPoints);
    }
    PositionBuffer positions(counted);
    if (!positions) {
        return refuseWithError(edit, m.messages, kFailed);
    }
    m.collector.positions = positions.data();
    m.collector.capacity = positions.capacity();
    collectPointPositions(m.collector);
    edit.discard();
    // The open path through what the scan delivered; no closing segment.
    const double length = collectedPathLength(m.collector);
    reportValue(m.global, m.messages, length);
    return QB_RESULT_OK;
}

// Reads the polygon's points, in polygon order, into `out`.
void readPolygonPoints(const Measurement &m, const QbPointId *points, int count, SelectedPoint *out) {
    for (int i = 0; i < count; ++i) {
        out[i] = readPositionRecord(*m.collector.edit, m.collector.build, points[i]);
    }
}

// A face or a skelegon: its perimeter, closed from the last point back to the first.
bool measureLoop(const Measurement &m, const QbPointId *points, int count, double &r_length) {
    PositionBuffer loop(count + 1);
    if (!loop) {
        return false;
    }
    readPolygonPoints(m, points, count, loop.data());
    loop.data()[count] = loop.data()[0];
    r_length = finitePolylineLength(loop.data(), count, polylineLength(loop.data(), count));
    return true;
}

// A curve: sampled span by span; memory holds the points and the control points with
// their tangents, whatever the samples per span.
bool measureCurve(const Measurement &m, const QbPointId *points, int count, std::uint32_t flags, std::int32_t samples,
                  double &r_length) {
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
    readPolygonPoints(m, points, count, block.data());
    return curveLength(r_length, block.data(), count, startIsControl, endIsControl, samples, block.data() + count) ==
           CurveResult::Measured;
}

int measurePolygon(Measurement &m, const QbCommandContext &command) {
    // Read before the edit begins.
    const std::int32_t samples = samplesPerSpan(command.argument);
    EditGuard edit(command.editBegin(0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const QbMeshEdit &table = *edit.table();
    m.collector.edit = &table;
    if (table.polyCount(table.state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED) < 1) {
        return refuse(edit, m.messages, kNoPolygon);
    }
    findMeasurablePolygon(m.collector);
    const QbPolygonInfo *info =
        m.collector.polygon != nullptr ? table.polyInfo(table.state, m.collector.polygon) : nullptr;
    if (info == nullptr) {
        return refuse(edit, m.messages, kNoPolygon);
    }
    const int count = info->pointCount;
    const std::uint32_t flags = info->flags;
    const QbPointId *points = info->points;
    if (count < 2 || points == nullptr) {
        return refuse(edit, m.messages, kOnePointPolygon);
    }
    double length = 0.0;
    const bool measured = m.collector.polygonType == QB_POLYGON_CURVE
                              ? measureCurve(m, points, count, flags, samples, length)
                              : measureLoop(m, points, count, length);
    if (!measured) {
        return refuseWithError(edit, m.messages, kFailed);
    }
    // Here the edit is ended after the report.
    reportValue(m.global, m.messages, length);
    edit.discard();
    return QB_RESULT_OK;
}

int measureEdges(Measurement &m, const QbCommandContext &command) {
    EditGuard edit(command.editBeginEx(0, 0, 0, QB_EDIT_SELECT_MODE));
    if (edit.table() == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const QbMeshEdit &table = *edit.table();
    m.collector.edit = &table;
    const int counted = table.countSelectedEdges(table.state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    if (counted < 1) {
        return refuse(edit, m.messages, kNoEdge);
    }
    RecordBuffer<SelectedEdge, kSelectedPointAlignment> edges(counted);
    if (!edges) {
        return refuseWithError(edit, m.messages, kFailed);
    }
    for (int i = 0; i < counted; ++i) {
        edges.data()[i] = SelectedEdge{};
    }
    m.collector.edges = edges.data();
    m.collector.capacity = edges.capacity();
    collectEdgeEnds(m.collector);
    edit.discard();
    const double length = edgeLengthSum(edges.data(), m.collector.count);
    reportValue(m.global, m.messages, length);
    return QB_RESULT_OK;
}

}  // namespace

int activateGetLength(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    const QbMessageServices *messages = lookupMessages(global);
    if (messages == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    Measurement m{global, *messages, {}};
    m.collector.messages = messages;
    m.collector.build = hostBuild(global);
    const QbStateQuery *state = lookupStateQuery(global);
    if (state == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const auto &command = *static_cast<const QbCommandContext *>(context);
    switch (state->mode(0)) {
    case QB_MODE_POINTS: {
        EditGuard edit(command.editBegin(0, 0, QB_EDIT_SELECT_MODE));
        if (edit.table() == nullptr) {
            return QB_RESULT_MISSING_SERVICE;
        }
        m.collector.edit = edit.table();
        return measurePoints(m, edit);
    }
    case QB_MODE_POLYGONS: return measurePolygon(m, command);
    case QB_MODE_EDGES: return measureEdges(m, command);
    default: messages->warning(kNotSupported, kVolume); return QB_RESULT_OK;
    }
}

}  // namespace quorbel
