// Where the option panels open: centred on the desktop for a 320 by 250 area.
#pragma once

#include <cstdint>

namespace quorbel {

struct PanelPosition {
    std::int32_t x;
    std::int32_t y;
};

// X = (width - 320) >> 1 and Y = (height - 250) >> 1 on 32-bit integers, the shift
// arithmetic: an odd negative difference rounds toward negative infinity.
PanelPosition centredPanelPosition(std::int32_t desktopWidth, std::int32_t desktopHeight);

// The position for the desktop window's client rectangle (its right and bottom as the
// width and height).
void panelPlacement(PanelPosition &r_position);

}  // namespace quorbel
