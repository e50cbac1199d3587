// The gathered point record that the scans fill and the placements work on in place.
#pragma once

#include <cstddef>

#include "geometry/vector.h"

namespace quorbel {

// An element's identifier as geometry keeps it: opaque and pointer-sized, compared and
// copied but never looked into. The host's typed identifiers convert to it implicitly;
// host/gather.h gives them back their host types.
using ElementId = const void *;

// 32 bytes and, in arrays, 16-byte aligned, so that every record's x and y form an
// aligned pair of doubles.
struct SelectedPoint {
    double x;
    double y;
    double z;
    ElementId id;
};

static_assert(sizeof(SelectedPoint) == 32);

inline constexpr std::size_t kSelectedPointAlignment = 16;

inline Vector3d positionOf(const SelectedPoint &p) { return {p.x, p.y, p.z}; }

inline void setPosition(SelectedPoint &p, const Vector3d &v) {
    p.x = v.x;
    p.y = v.y;
    p.z = v.z;
}

}  // namespace quorbel
