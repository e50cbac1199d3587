// Gathering the selected points by the scan that the host build offers.
#pragma once

#include <cstdint>

#include "geometry/selected_point.h"
#include "geometry/vector.h"
#include "interface/host_api.h"

namespace quorbel {

// The scan's callback data. Records are filled in delivery order; record k is complete
// before count becomes k + 1. Deliveries beyond capacity (a host that delivers more
// than it counted) are ignored, so nothing is written past the array.
template <class Record>
struct Collector {
    const QbMeshEdit *edit;  // null in the identifier-only form
    Record *records;
    std::int32_t count;
    std::int32_t capacity;
};

using PointCollector = Collector<SelectedPoint>;
using IdCollector = Collector<QbPointId>;

// Fills points[0 .. capacity) with positions and identifiers of the selected points:
// scanSelectedPoints and pointPosition from kFirstSelectionScanBuild on, the legacy
// pointScan filtered on the selected flag before. Returns the number filled.
int gatherSelectedPoints(const QbMeshEdit &edit, unsigned build, SelectedPoint *points, int capacity);

// As gatherSelectedPoints, storing the identifiers alone.
int gatherSelectedIds(const QbMeshEdit &edit, unsigned build, QbPointId *ids, int capacity);

// The position of one point by the same build rule: pointPosition, or the position in
// pointInfo's record. The origin when the host does not know the point.
Vector3d readPointPosition(const QbMeshEdit &edit, unsigned build, QbPointId id);

}  // namespace quorbel
