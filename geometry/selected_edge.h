// The gathered edge records that the measuring commands fill.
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

// What a sum of edge lengths reads of an edge: its two ends' positions (x, y, z), in 48
// bytes where a SelectedEdge takes 88, since an array of them for every selected edge
// is fresh memory, paid for by the page. Plain arrays of three, the form a position is
// read into, so that each record is filled in place.
struct EdgeEnds {
    double first[3];
    double second[3];
};

static_assert(sizeof(EdgeEnds) == 48);

}  // namespace quorbel
