#include "host/panel_placement.h"

#include "interface/windows_api.h"

namespace quorbel {

namespace {

// The area the panels are centred for, larger than the panels' own 160 by 100.
constexpr std::int32_t kPlacementWidth = 320;
constexpr std::int32_t kPlacementHeight = 250;

}  // namespace

PanelPosition centredPanelPosition(std::int32_t desktopWidth, std::int32_t desktopHeight) {
    return {(desktopWidth - kPlacementWidth) >> 1, (desktopHeight - kPlacementHeight) >> 1};
}

void panelPlacement(PanelPosition &r_position) {
    RECT desktop{0, 0, 0, 0};
    GetClientRect(GetDesktopWindow(), &desktop);
    r_position = centredPanelPosition(desktop.right, desktop.bottom);
}

}  // namespace quorbel
