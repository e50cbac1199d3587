/*
 * Checks the panel's centred position first as plain arithmetic on given sizes, then through the
 * desktop's client rectangle, where the answer must match that arithmetic. Off Windows the desktop
 * size is set beforehand, so fixed numbers can be checked too.
 */
#include "host/panel_placement.h"

#include <gtest/gtest.h>

#include "interface/windows_api.h"

#if !defined(_WIN32)
#include "standin/windows_standin.h"
#endif

namespace quorbel {
namespace {

TEST(PanelPlacement, CentresA320By250AreaWithAnArithmeticShift) {
    const struct {
        std::int32_t width, height, x, y;
    } rows[] = {
        {1920, 1080, 800, 415}, {1921, 1080, 800, 415},  // the odd pixel is dropped
        {299, 250, -11, 0},                              // -21 >> 1 rounds toward negative infinity
        {320, 249, 0, -1},      {0, 0, -160, -125},
    };
    // 1921 - 320 is 1601, which shifts to 800; 299 - 320 is -21, which shifts to -11, where
    // dividing by two would give -10.
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.width << " by " << row.height);
        const PanelPosition position = centredPanelPosition(row.width, row.height);
        EXPECT_EQ(position.x, row.x);
        EXPECT_EQ(position.y, row.y);
    }
}

TEST(PanelPlacement, ReadsTheDesktopsClientRectangle) {
#if !defined(_WIN32)
    windows_standin::setDesktopSize(2560, 1440);
#endif
    RECT desktop{0, 0, 0, 0};
    ASSERT_NE(GetClientRect(GetDesktopWindow(), &desktop), 0);
    PanelPosition position{-1, -1};
    panelPlacement(position);
    const PanelPosition expected = centredPanelPosition(desktop.right, desktop.bottom);
    EXPECT_EQ(position.x, expected.x);
    EXPECT_EQ(position.y, expected.y);
#if !defined(_WIN32)
    // (2560 - 320) / 2 is 1120 and (1440 - 250) / 2 is 595.
    EXPECT_EQ(position.x, 1120);
    EXPECT_EQ(position.y, 595);
    windows_standin::setDesktopSize(1920, 1080);
#endif
}

}  // namespace
}  // namespace quorbel
