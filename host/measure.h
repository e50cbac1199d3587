// The measuring commands' scan record and callbacks: positions, the first measurable
// polygon, edge ends, and bare identifiers, by the scan the host build offers.
#pragma once

#include <cstdint>

#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"
#include "interface/host_api.h"

namespace quorbel {

// Handed to every scan of GetLength and GetAngle; zeroed when an activation starts.
// Each scan fills one array up to `capacity`, the count the host reported: deliveries
// beyond it are ignored, so nothing is written past the array.
struct MeasureCollector {
    const QbMessageServices *messages;
    const QbMeshEdit *edit;
    std::uint64_t *ids;   // point or edge identifiers (GetAngle)
    QbPolygonId polygon;  // the polygon found; null until one is
    SelectedPoint *positions;
    SelectedEdge *edges;
    std::int32_t count;
    std::uint32_t polygonType;
    unsigned build;
    std::int32_t capacity;
    // The open path through `positions`, measured while they arrive: its first
    // `pathSegments` segments sum to `pathLength`.
    double pathLength;
    std::int32_t pathSegments;
};

// Positions of the selected points into `positions`, in delivery order, with the open path
// through them measured on the way.
void collectPointPositions(MeasureCollector &collector);

// The open path's length through every position delivered (no closing segment), the same
// bit for bit as polylineLength over them.
double collectedPathLength(MeasureCollector &collector);

// The first selected polygon of type FACE, CURV or BONE, by either scan; selected
// polygons of other types are skipped. Leaves `polygon` null when there is none.
void findMeasurablePolygon(MeasureCollector &collector);

// Both ends of every selected edge into `edges`, always by the selection scan.
void collectEdgeEnds(MeasureCollector &collector);

// Identifiers of the selected points (by the scan the build offers) into `ids`.
void collectSelectedPointIds(MeasureCollector &collector);

// Identifiers of the selected edges into `ids`, always by the selection scan.
void collectSelectedEdgeIds(MeasureCollector &collector);

// A point's position by the build rule (see readPointPosition), as a position record.
SelectedPoint readPositionRecord(const QbMeshEdit &edit, unsigned build, QbPointId id);

}  // namespace quorbel
