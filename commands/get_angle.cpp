// GetAngle: measure the angle at the second of three selected points, or between two
// selected edges at the point they share, and report it on the clipboard.
#include "catalog/facts.h"
#include "catalog/messages.h"
#include "commands/commands.h"
#include "geometry/angle_at_vertex.h"
#include "geometry/selected_edge.h"
#include "geometry/vector.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/measurement.h"
#include "host/measuring_command.h"
#include "host/report.h"

namespace quorbel {

namespace {

constexpr const char *kNotShared = messages::get_angle::kNotShared;

constexpr const CommandFacts &kFacts = factsOf(CommandId::GetAngle);
constexpr int kPointsNeeded = kFacts.minimum;
constexpr int kEdgesNeeded = kFacts.minimumEdges;

// Every exit short of a measurement is silent: the edit is discarded and nothing shown.
// Identifiers past the first the measurement takes are ignored.
int measurePoints(const Measurement &m) {
    MeasuringCommand<QbPointId> run(m, Counted::Points);
    if (!run.begin(kPointsNeeded, nullptr) || !run.allocate(nullptr)) {
        return run.result();
    }
    if (gatherSelectedIds(run.table(), m.build, run.records(), run.capacity()) < kPointsNeeded) {
        return run.refuseSilently();
    }
    Vector3d arms[kPointsNeeded];
    for (int i = 0; i < kPointsNeeded; ++i) {
        arms[i] = readPointPosition(run.table(), m.build, run.records()[i]);
    }
    // The vertex is the second point.
    return run.report(angleAtVertex(arms[0], arms[1], arms[2]));
}

int measureEdges(const Measurement &m) {
    MeasuringCommand<QbEdgeId> run(m, Counted::Edges);
    if (!run.begin(kEdgesNeeded, nullptr) || !run.allocate(nullptr)) {
        return run.result();
    }
    if (gatherSelectedEdgeIds(run.table(), run.records(), run.capacity()) < kEdgesNeeded) {
        return run.refuseSilently();
    }
    const SelectedEdge e0 = readSelectedEdge(run.table(), run.records()[0]);
    const SelectedEdge e1 = readSelectedEdge(run.table(), run.records()[1]);
    double degrees = 0.0;
    if (!edgesAngle(degrees, e0, e1)) {
        return run.tell(kNotShared);
    }
    return run.report(degrees);
}

}  // namespace

int activateGetAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    return runMeasurement(global, context, {measurePoints, measureEdges, nullptr});
}

}  // namespace quorbel
