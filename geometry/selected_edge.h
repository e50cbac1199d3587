// The gathered edge record that the measuring commands fill.
#pragma once

#include "geometry/selected_point.h"

namespace quorbel {

// One selected edge: its identifier, its two points' identifiers, and their positions
// (position records whose id is not filled).
struct SelectedEdge {
    ElementId id;
    ElementId firstId;
    ElementId secondId;
    SelectedPoint first;
    SelectedPoint second;
};

}  // namespace quorbel
