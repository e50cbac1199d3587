// The host's record layouts, one row per member: where the header puts it against where
// the host does. The header asserts the same at compile time; this table makes the two
// builds (native and MinGW) show the layout they were built with, row by row.
#include <cstddef>
#include <gtest/gtest.h>
#include <string>

#include "interface/host_api.h"

namespace {

// One check: the record and member names for the failure message, then the compiler's own answer
// beside the figure expected of it. Both names point at string literals made by the macros below,
// so a row owns nothing.
struct LayoutRow {
    const char *record;
    const char *member;  // "sizeof" for the record's size
    // Worked out by sizeof or offsetof in the build that compiles this test, so it may differ
    // between the native and the MinGW build while the host column stays the same.
    std::size_t actual;
    // Typed by hand in the table. Taking it from the header would compare the header with itself.
    std::size_t host;
};

// The names are spelled once and serve both as text and as the offsetof operands, so the label
// cannot drift from the member measured. Parameters are substituted in a single pass:
// MEMBER(QbControl, host, 24) gives "host", offsetof(QbControl, host) and 24, and the member
// called host is not taken for the parameter.
#define MEMBER(record, member, host) \
    { #record, #member, offsetof(record, member), host }
// The size catches what offsets miss: a member added after the last one listed, or different tail
// padding. In QbPolygonInfo the last row is typeFlags at 52, and the size of 56 leaves it four
// bytes. Records without a SIZE row, such as QbMeshEdit, are checked only as far as their listed
// members.
#define SIZE(record, host) \
    { #record, "sizeof", sizeof(record), host }

// The host's 64-bit Windows offsets in bytes.
const LayoutRow kHostLayout[] = {
    SIZE(QbModuleDescriptor, 40),
    MEMBER(QbModuleDescriptor, startup, 16),
    MEMBER(QbModuleDescriptor, shutdown, 24),
    MEMBER(QbModuleDescriptor, servers, 32),
    SIZE(QbServerRecord, 32),
    MEMBER(QbServerRecord, activate, 16),
    MEMBER(QbServerRecord, tags, 24),
    SIZE(QbTagEntry, 16),
    MEMBER(QbTagEntry, code, 8),

    SIZE(QbCommandContext, 72),
    MEMBER(QbCommandContext, hostData, 0),
    MEMBER(QbCommandContext, argument, 8),
    MEMBER(QbCommandContext, reserved16, 16),
    MEMBER(QbCommandContext, reserved24, 24),
    MEMBER(QbCommandContext, editBegin, 32),
    MEMBER(QbCommandContext, reserved40, 40),
    MEMBER(QbCommandContext, reserved48, 48),
    MEMBER(QbCommandContext, reserved56, 56),
    MEMBER(QbCommandContext, editBeginEx, 64),

    MEMBER(QbMeshEdit, state, 0),
    MEMBER(QbMeshEdit, layer, 8),
    MEMBER(QbMeshEdit, done, 16),
    MEMBER(QbMeshEdit, pointCount, 24),
    MEMBER(QbMeshEdit, polyCount, 32),
    MEMBER(QbMeshEdit, pointScan, 40),
    MEMBER(QbMeshEdit, polyScan, 48),
    MEMBER(QbMeshEdit, pointInfo, 56),
    MEMBER(QbMeshEdit, polyInfo, 64),
    MEMBER(QbMeshEdit, reserved72, 72),
    MEMBER(QbMeshEdit, pntMove, 144),
    MEMBER(QbMeshEdit, reserved152, 152),
    MEMBER(QbMeshEdit, countSelectedEdges, 280),
    MEMBER(QbMeshEdit, reserved288, 288),
    MEMBER(QbMeshEdit, edgeStartPoint, 320),
    MEMBER(QbMeshEdit, edgeEndPoint, 328),
    MEMBER(QbMeshEdit, reserved336, 336),
    MEMBER(QbMeshEdit, pointPosition, 352),
    MEMBER(QbMeshEdit, reserved360, 360),
    MEMBER(QbMeshEdit, polygonType, 368),
    MEMBER(QbMeshEdit, reserved376, 376),
    MEMBER(QbMeshEdit, scanSelectedPoints, 432),
    MEMBER(QbMeshEdit, scanSelectedEdges, 440),
    MEMBER(QbMeshEdit, scanSelectedPolygons, 448),

    SIZE(QbPointInfo, 72),
    MEMBER(QbPointInfo, id, 0),
    MEMBER(QbPointInfo, userData, 8),
    MEMBER(QbPointInfo, layer, 16),
    MEMBER(QbPointInfo, flags, 20),
    MEMBER(QbPointInfo, position, 24),
    MEMBER(QbPointInfo, reserved48, 48),
    MEMBER(QbPointInfo, edgeCount, 56),
    MEMBER(QbPointInfo, edges, 64),

    SIZE(QbPolygonInfo, 56),
    MEMBER(QbPolygonInfo, id, 0),
    MEMBER(QbPolygonInfo, userData, 8),
    MEMBER(QbPolygonInfo, layer, 16),
    MEMBER(QbPolygonInfo, flags, 20),
    MEMBER(QbPolygonInfo, pointCount, 24),
    MEMBER(QbPolygonInfo, points, 32),
    MEMBER(QbPolygonInfo, surface, 40),
    MEMBER(QbPolygonInfo, type, 48),
    MEMBER(QbPolygonInfo, typeFlags, 52),

    SIZE(QbMessageServices, 56),
    MEMBER(QbMessageServices, info, 0),
    MEMBER(QbMessageServices, error, 8),
    MEMBER(QbMessageServices, warning, 16),
    MEMBER(QbMessageServices, reserved24, 24),

    SIZE(QbStateQuery, 64),
    MEMBER(QbStateQuery, reserved0, 0),
    MEMBER(QbStateQuery, mode, 48),
    MEMBER(QbStateQuery, reserved56, 56),

    MEMBER(QbHostDisplayInfo, instance, 0),
    MEMBER(QbHostDisplayInfo, window, 8),

    MEMBER(QbPanelServices, create, 0),
    MEMBER(QbPanelServices, destroy, 8),
    MEMBER(QbPanelServices, open, 16),
    MEMBER(QbPanelServices, reserved24, 24),
    MEMBER(QbPanelServices, reserved32, 32),
    MEMBER(QbPanelServices, close, 40),
    MEMBER(QbPanelServices, reserved48, 48),
    MEMBER(QbPanelServices, set, 56),
    MEMBER(QbPanelServices, addControl, 64),
    MEMBER(QbPanelServices, reserved72, 72),
    MEMBER(QbPanelServices, drawing, 80),
    MEMBER(QbPanelServices, userData, 88),
    MEMBER(QbPanelServices, globalLookup, 96),

    SIZE(QbControl, 32),
    MEMBER(QbControl, reserved0, 0),
    MEMBER(QbControl, get, 8),
    MEMBER(QbControl, set, 16),
    MEMBER(QbControl, host, 24),

    SIZE(QbValue, 40),
    MEMBER(QbIntValue, type, 0),
    MEMBER(QbIntValue, value, 4),
    MEMBER(QbIntValue, defaultValue, 8),
    MEMBER(QbFloatValue, type, 0),
    MEMBER(QbFloatValue, value, 8),
    MEMBER(QbFloatValue, defaultValue, 16),
    MEMBER(QbPointerValue, value, 8),
    MEMBER(QbVectorValue, defaultValue, 32),

    SIZE(QbControlDescription, 48),
    MEMBER(QbChoiceDescription, type, 0),
    MEMBER(QbChoiceDescription, items, 8),
    MEMBER(QbChoiceDescription, vertical, 16),
    MEMBER(QbAngleDescription, type, 0),
    MEMBER(QbAngleDescription, width, 4),
    MEMBER(QbAngleDescription, minimum, 8),
    MEMBER(QbAngleDescription, maximum, 12),
    MEMBER(QbButtonDescription, type, 0),
    MEMBER(QbButtonDescription, width, 4),
    MEMBER(QbButtonDescription, height, 8),
};

#undef MEMBER
#undef SIZE

// Walks the whole table with EXPECT rather than ASSERT, so one run reports each row that differs.
// That matters because one wrongly sized member usually shifts those after it, and the first
// failing row then points to the cause.
TEST(HostLayout, EveryMemberSitsWhereTheHostPutsIt) {
    for (const LayoutRow &row : kHostLayout) {
        // Without the trace a failure would show two bare numbers; with it the message carries,
        // for example, "QbTagEntry.code". The first operand has to be a std::string, as two char
        // pointers cannot be added.
        SCOPED_TRACE(std::string(row.record) + "." + row.member);
        EXPECT_EQ(row.actual, row.host);
    }
}

}  // namespace
