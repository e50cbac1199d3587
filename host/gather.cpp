#include "host/gather.h"

#include "host/services.h"

namespace quorbel {

namespace {

template <class Record>
Record *nextRecord(Collector<Record> &collector) {
    return collector.count < collector.capacity ? &collector.records[collector.count] : nullptr;
}

int collectPoint(void *data, QbPointId id) {
    auto &collector = *static_cast<PointCollector *>(data);
    if (SelectedPoint *record = nextRecord(collector)) {
        // Zeroed first, so a host that writes nothing leaves a finite origin.
        double xyz[3] = {0.0, 0.0, 0.0};
        collector.edit->pointPosition(collector.edit->state, id, xyz);
        *record = {xyz[0], xyz[1], xyz[2], id};
        ++collector.count;
    }
    return 0;
}

int collectPointLegacy(void *data, const QbPointInfo *info) {
    auto &collector = *static_cast<PointCollector *>(data);
    if ((info->flags & QB_FLAG_SELECTED) == 0) {
        return 0;
    }
    if (SelectedPoint *record = nextRecord(collector)) {
        *record = {info->position[0], info->position[1], info->position[2], info->id};
        ++collector.count;
    }
    return 0;
}

int collectId(void *data, QbPointId id) {
    auto &collector = *static_cast<IdCollector *>(data);
    if (QbPointId *record = nextRecord(collector)) {
        *record = id;
        ++collector.count;
    }
    return 0;
}

int collectIdLegacy(void *data, const QbPointInfo *info) {
    return (info->flags & QB_FLAG_SELECTED) != 0 ? collectId(data, info->id) : 0;
}

template <class Record>
int gather(const QbMeshEdit &edit, unsigned build, Collector<Record> collector, QbPointIdScanFunc scan,
           QbPointScanFunc legacyScan) {
    if (hasSelectionScans(build)) {
        edit.scanSelectedPoints(edit.state, scan, &collector, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    } else {
        edit.pointScan(edit.state, legacyScan, &collector, QB_LAYERS_PRIMARY);
    }
    return collector.count;
}

}  // namespace

int gatherSelectedPoints(const QbMeshEdit &edit, unsigned build, SelectedPoint *points, int capacity) {
    return gather(edit, build, PointCollector{&edit, points, 0, capacity}, collectPoint, collectPointLegacy);
}

int gatherSelectedIds(const QbMeshEdit &edit, unsigned build, QbPointId *ids, int capacity) {
    return gather(edit, build, IdCollector{nullptr, ids, 0, capacity}, collectId, collectIdLegacy);
}

Vector3d readPointPosition(const QbMeshEdit &edit, unsigned build, QbPointId id) {
    if (hasSelectionScans(build)) {
        double xyz[3] = {0.0, 0.0, 0.0};
        edit.pointPosition(edit.state, id, xyz);
        return {xyz[0], xyz[1], xyz[2]};
    }
    const QbPointInfo *info = edit.pointInfo(edit.state, id);
    if (info == nullptr) {
        return {0.0, 0.0, 0.0};
    }
    return {info->position[0], info->position[1], info->position[2]};
}

}  // namespace quorbel
