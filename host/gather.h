// Gathering the selection (points, edges, polygons) by the scan that the host build
// offers, into small typed sinks.
#pragma once

#include <cstdint>

#include "geometry/length.h"
#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"
#include "geometry/vector.h"
#include "interface/host_api.h"

namespace quorbel {

// Geometry's records keep the host's identifiers as opaque ElementIds (the host's typed
// ones convert to them implicitly); these give them back their host types where they go
// to the host.
inline QbPointId hostPointId(ElementId id) { return static_cast<QbPointId>(const_cast<void *>(id)); }
inline QbEdgeId hostEdgeId(ElementId id) { return static_cast<QbEdgeId>(const_cast<void *>(id)); }

// Each gather fills its sink in delivery order, one element a delivery, and gives the
// number filled. Never more than `capacity`: deliveries beyond it (a host that delivers
// more than it counted) are ignored, and make no host call of their own.
//
// Points come by scanSelectedPoints, in selection order, from kFirstSelectionScanBuild
// on, and by the legacy pointScan filtered on the selected flag, in mesh order, before.

// Positions and identifiers: the position by pointPosition, or from the legacy record.
int gatherSelectedPoints(const QbMeshEdit &edit, unsigned build, SelectedPoint *points, int capacity);

// Identifiers alone, with no call for each point.
int gatherSelectedIds(const QbMeshEdit &edit, unsigned build, QbPointId *ids, int capacity);

// Positions alone (read as gatherSelectedPoints reads them), added to `path` as they
// arrive.
int gatherSelectedPositions(const QbMeshEdit &edit, unsigned build, PathLength &path, int capacity);

// Edges come by scanSelectedEdges whatever the build: no host offers another edge scan.

// Both ends of each edge, read as readSelectedEdge reads them.
int gatherSelectedEdges(const QbMeshEdit &edit, SelectedEdge *edges, int capacity);

// Both ends' positions alone, read with the same calls in the same order.
int gatherSelectedEdgeEnds(const QbMeshEdit &edit, EdgeEnds *edges, int capacity);

// Identifiers alone.
int gatherSelectedEdgeIds(const QbMeshEdit &edit, QbEdgeId *ids, int capacity);

// A selected polygon and its type (QB_POLYGON_*); the id is null when none was found.
struct FoundPolygon {
    QbPolygonId id;
    std::uint32_t type;
};

// A host polygon type (QB_POLYGON_*) as geometry tells polygons apart.
inline PolygonKind polygonKind(std::uint32_t type) {
    switch (type) {
    case QB_POLYGON_FACE: return PolygonKind::Face;
    case QB_POLYGON_CURVE: return PolygonKind::Curve;
    case QB_POLYGON_BONE: return PolygonKind::Skelegon;
    default: return PolygonKind::Other;
    }
}

// Whether GetLength measures a polygon of the host type, for findSelectedPolygon.
inline bool measurableType(std::uint32_t type) { return measurable(polygonKind(type)); }

// The first selected polygon whose type `accepts` takes, the scan stopped there:
// scanSelectedPolygons with polygonType for each, or the legacy polyScan filtered on the
// selected flag, by the build as for points.
FoundPolygon findSelectedPolygon(const QbMeshEdit &edit, unsigned build, bool (*accepts)(std::uint32_t type));

// The position of one point by the same build rule: pointPosition, or the position in
// pointInfo's record. The origin when the host does not know the point.
Vector3d readPointPosition(const QbMeshEdit &edit, unsigned build, QbPointId id);

// One edge: edgeStartPoint, that point's pointPosition, edgeEndPoint, its pointPosition,
// in that order. The position records' ids are not filled.
SelectedEdge readSelectedEdge(const QbMeshEdit &edit, QbEdgeId id);
// The same, into `edge`, whole: every member is written.
void readSelectedEdge(const QbMeshEdit &edit, QbEdgeId id, SelectedEdge &edge);

}  // namespace quorbel
