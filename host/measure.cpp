/*
 * Runs the host's scans with callbacks that fill the caller's MeasureCollector, which travels
 * through each scan as its untyped data pointer. The filling callbacks append at count and share
 * that one counter, and nothing here resets it, so a collector must start each gathering with
 * count and the path fields at zero. Path length is summed while positions arrive, and
 * collectedPathLength adds the remainder, so it belongs after collectPointPositions.
 */
#include "host/measure.h"

#include "geometry/length.h"
#include "host/gather.h"
#include "host/services.h"

namespace quorbel {

namespace {

constexpr int kGoOn = 0;
constexpr int kStop = 4;

bool full(const MeasureCollector &collector) { return collector.count >= collector.capacity; }

// The path is summed a block of positions at a time during the scan, while they are still
// in the cache, rather than read back from memory after it.
constexpr std::int32_t kPathBlock = 256;

// Adds the segments that have arrived since the last call. At 256 positions with none summed it
// adds 255; at 512 it adds 512 - 1 - 255 = 256, starting from position 255, where the last sum
// ended. With no position or one, segments is -1 or 0 and nothing changes.
void measurePath(MeasureCollector &collector) {
    const std::int32_t segments = collector.count - 1 - collector.pathSegments;
    if (segments > 0) {
        collector.pathLength =
            polylineLength(collector.positions + collector.pathSegments, segments, collector.pathLength);
        collector.pathSegments += segments;
    }
}

// Called after count has been raised, so the test first holds with 256 positions stored and never
// sees 0.
void measurePathByBlocks(MeasureCollector &collector) {
    if (collector.count % kPathBlock == 0) {
        measurePath(collector);
    }
}

bool measurable(std::uint32_t type) {
    return type == QB_POLYGON_FACE || type == QB_POLYGON_CURVE || type == QB_POLYGON_BONE;
}

int positionOfId(void *data, QbPointId id) {
    auto &collector = *static_cast<MeasureCollector *>(data);
    // Tested before the position is read, so a surplus delivery makes no host call.
    if (!full(collector)) {
        collector.positions[collector.count] = readPositionRecord(*collector.edit, collector.build, id);
        collector.positions[collector.count].id = nullptr;
        ++collector.count;
        measurePathByBlocks(collector);
    }
    return kGoOn;
}

int positionOfInfo(void *data, const QbPointInfo *info) {
    auto &collector = *static_cast<MeasureCollector *>(data);
    // The legacy scan delivers unselected points too, so the flag is tested here; the position
    // comes straight from the record.
    if ((info->flags & QB_FLAG_SELECTED) != 0 && !full(collector)) {
        collector.positions[collector.count] = {info->position[0], info->position[1], info->position[2], nullptr};
        ++collector.count;
        measurePathByBlocks(collector);
    }
    return kGoOn;
}

int polygonById(void *data, QbPolygonId id) {
    auto &collector = *static_cast<MeasureCollector *>(data);
    const std::uint32_t type = collector.edit->polygonType(collector.edit->state, id);
    if (!measurable(type)) {
        return kGoOn;
    }
    // Written only on a match: polygon stays as the caller set it when nothing fits, so it must be
    // null before the search. Stopping at once keeps a later match from replacing the first.
    collector.polygon = id;
    collector.polygonType = type;
    return kStop;
}

int polygonByInfo(void *data, const QbPolygonInfo *info) {
    auto &collector = *static_cast<MeasureCollector *>(data);
    if ((info->flags & QB_FLAG_SELECTED) == 0 || !measurable(info->type)) {
        return kGoOn;
    }
    collector.polygon = info->id;
    collector.polygonType = info->type;
    return kStop;
}

int edgeEnds(void *data, QbEdgeId id) {
    auto &collector = *static_cast<MeasureCollector *>(data);
    if (full(collector)) {
        return kGoOn;
    }
    const QbMeshEdit &edit = *collector.edit;
    SelectedEdge &edge = collector.edges[collector.count];
    ++collector.count;
    edge.id = id;
    edge.firstId = edit.edgeStartPoint(edit.state, id);
    // The fixed build number, in place of the collector's own, makes the read go by pointPosition
    // on every host, in keeping with the edge scan, which has no legacy form.
    edge.first = readPositionRecord(edit, kFirstSelectionScanBuild, edge.firstId);
    edge.first.id = nullptr;
    edge.secondId = edit.edgeEndPoint(edit.state, id);
    edge.second = readPositionRecord(edit, kFirstSelectionScanBuild, edge.secondId);
    edge.second.id = nullptr;
    return kGoOn;
}

// One callback for point and edge identifiers alike, kept as plain integers; the scan that was run
// decides which kind ids holds.
template <class Id>
int storeId(void *data, Id id) {
    auto &collector = *static_cast<MeasureCollector *>(data);
    if (!full(collector)) {
        collector.ids[collector.count] = reinterpret_cast<std::uintptr_t>(id);
        ++collector.count;
    }
    return kGoOn;
}

int storeIdOfInfo(void *data, const QbPointInfo *info) {
    return (info->flags & QB_FLAG_SELECTED) != 0 ? storeId(data, info->id) : kGoOn;
}

}  // namespace

// The record carries the identifier asked for; the callbacks above clear it, because they keep
// positions alone.
SelectedPoint readPositionRecord(const QbMeshEdit &edit, unsigned build, QbPointId id) {
    const Vector3d p = readPointPosition(edit, build, id);
    return {p.x, p.y, p.z, id};
}

void collectPointPositions(MeasureCollector &collector) {
    const QbMeshEdit &edit = *collector.edit;
    if (hasSelectionScans(collector.build)) {
        edit.scanSelectedPoints(edit.state, positionOfId, &collector, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    } else {
        edit.pointScan(edit.state, positionOfInfo, &collector, QB_LAYERS_PRIMARY);
    }
}

// Sums the tail that filled no whole block: after 300 positions the scan has summed 255 segments,
// and this adds the other 44. Calling it again adds no segment twice, since pathSegments has
// already caught up with count.
double collectedPathLength(MeasureCollector &collector) {
    measurePath(collector);
    return finitePolylineLength(collector.positions, collector.pathSegments, collector.pathLength);
}

void findMeasurablePolygon(MeasureCollector &collector) {
    const QbMeshEdit &edit = *collector.edit;
    if (hasSelectionScans(collector.build)) {
        edit.scanSelectedPolygons(edit.state, polygonById, &collector, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    } else {
        edit.polyScan(edit.state, polygonByInfo, &collector, QB_LAYERS_PRIMARY);
    }
}

void collectEdgeEnds(MeasureCollector &collector) {
    const QbMeshEdit &edit = *collector.edit;
    edit.scanSelectedEdges(edit.state, edgeEnds, &collector, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
}

void collectSelectedPointIds(MeasureCollector &collector) {
    const QbMeshEdit &edit = *collector.edit;
    if (hasSelectionScans(collector.build)) {
        edit.scanSelectedPoints(edit.state, storeId<QbPointId>, &collector, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    } else {
        edit.pointScan(edit.state, storeIdOfInfo, &collector, QB_LAYERS_PRIMARY);
    }
}

void collectSelectedEdgeIds(MeasureCollector &collector) {
    const QbMeshEdit &edit = *collector.edit;
    edit.scanSelectedEdges(edit.state, storeId<QbEdgeId>, &collector, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
}

}  // namespace quorbel
