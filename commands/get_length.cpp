// GetLength: measure the selection by the selection mode (a point path, a polygon's
// perimeter, a curve's length, or a sum of edges) and report it on the clipboard.
#include <cstdint>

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
#include "host/measuring_command.h"
#include "host/report.h"

namespace quorbel {

namespace {

constexpr const CommandFacts &kFacts = factsOf(CommandId::GetLength);
constexpr const char *kNoPolygon = messages::get_length::kNoPolygon;
constexpr const char *kOnePointPolygon = messages::get_length::kOnePointPolygon;
constexpr const char *kNoEdge = messages::get_length::kNoEdge;
constexpr const char *kFailed = messages::get_length::kFailed;

using PointRun = MeasuringCommand<SelectedPoint, kSelectedPointAlignment>;

int measurePoints(const Measurement &m) {
    PointRun run(m, Counted::Points);
    if (!run.begin(kFacts.minimum, kFacts.tooFew) || !run.allocate(kFacts.noMemory)) {
        return run.result();
    }
    // The open path through what the scan delivered; no closing segment.
    PathLength path(run.records());
    gatherSelectedPositions(run.table(), m.build, path, run.capacity());
    return run.report(path.result());
}

// A face or a skelegon: its perimeter. False when it cannot be measured; the run has
// ended when the allocation was refused.
bool measureLoop(PointRun &run, const QbPointId *points, int count, double &r_length) {
    if (!run.allocate(count + 1, kFailed)) {
        return false;
    }
    r_length =
        loopLength(run.records(), count, [&](int i) { return readPointPosition(run.table(), run.build(), points[i]); });
    return true;
}

// A curve: sampled span by span; memory holds the points and the control points with
// their tangents, whatever the samples per span. False as for a loop.
bool measureCurve(PointRun &run, const QbPointId *points, int count, std::uint32_t flags, std::int32_t samples,
                  double &r_length) {
    const bool startIsControl = (flags & QB_FLAG_CURVE_START_CONTROL) != 0;
    const bool endIsControl = (flags & QB_FLAG_CURVE_END_CONTROL) != 0;
    const int block = curveBlockRecords(count, startIsControl, endIsControl);
    if (block == 0 || !run.allocate(block, kFailed)) {
        return false;
    }
    SelectedPoint *records = run.records();
    for (int i = 0; i < count; ++i) {
        const Vector3d p = readPointPosition(run.table(), run.build(), points[i]);
        records[i] = {p.x, p.y, p.z, points[i]};
    }
    return curveLength(r_length, records, count, startIsControl, endIsControl, samples, records + count) ==
           CurveResult::Measured;
}

int measurePolygon(const Measurement &m) {
    // Read before the edit begins.
    const std::int32_t samples = samplesPerSpan(m.command->argument);
    PointRun run(m, Counted::Polygons);
    if (!run.begin(1, kNoPolygon) || !run.findPolygon(kNoPolygon, kOnePointPolygon)) {
        return run.result();
    }
    const QbPolygonInfo &info = run.polygon();
    const int count = info.pointCount;
    double length = 0.0;
    const bool measured = run.foundKind() == PolygonKind::Curve
                              ? measureCurve(run, info.points, count, info.flags, samples, length)
                              : measureLoop(run, info.points, count, length);
    if (!measured) {
        // An allocation refused has ended the run already.
        return run.ended() ? run.result() : run.refuseWithError(kFailed);
    }
    // Here the edit is ended after the report.
    return run.reportBeforeEnding(length);
}

int measureEdges(const Measurement &m) {
    // The ends alone: the sum reads nothing else.
    MeasuringCommand<EdgeEnds, kSelectedPointAlignment> run(m, Counted::Edges);
    if (!run.begin(kFacts.minimumEdges, kNoEdge) || !run.allocate(kFacts.noMemory)) {
        return run.result();
    }
    const int gathered = gatherSelectedEdgeEnds(run.table(), run.records(), run.capacity());
    return run.report(edgeLengthSum(run.records(), gathered));
}

}  // namespace

int activateGetLength(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    return runMeasurement(global, context, {measurePoints, measureEdges, measurePolygon});
}

}  // namespace quorbel
