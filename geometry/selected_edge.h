// The gathered edge record that the measuring commands fill.
#pragma once

#include "geometry/selected_point.h"
#include "interface/host_api.h"

namespace quorbel {

// One selected edge: its identifier, its two points' identifiers, and their positions
// (position records whose id is not filled).
struct SelectedEdge {
    QbEdgeId id;
    QbPointId firstId;
    QbPointId secondId;
    SelectedPoint first;
    SelectedPoint second;
};

}  // namespace quorbel
