// A module for testing the stand-in host itself: it drives the operations that no
// command uses yet and breaks the host's protocol on request. Its command argument
// says what to do; it reports what it saw through info messages.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "interface/host_api.h"

namespace {

// Nothing is cached: each call asks the host again, so a service withdrawn between two calls shows
// up at the second.
const QbMessageServices *messages(QbGlobalLookup global) {
    return static_cast<const QbMessageServices *>(global(QB_SERVICE_MESSAGES, QB_USE_CODE));
}

// The highest byte becomes the first character, so 0x46414345 reads "FACE". The string holds four
// characters whatever the bytes are, but printing it through c_str() ends at the first zero byte.
std::string typeText(std::uint32_t type) {
    return {static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
            static_cast<char>(type)};
}

// Handed to the scan callbacks as their untyped data pointer. It lives on activateScan's stack, so
// it is good only for callbacks that run before the scan call returns.
struct Probe {
    const QbMeshEdit *edit;
    const QbMessageServices *messages;
};

// Shared by both polygon scans so that their reports can be compared word for word. A polygon
// without points reports its first position as 0,0,0, since points[0] is read only when the count
// is above zero.
void reportPolygon(const Probe &probe, const QbPolygonInfo &info) {
    double first[3] = {0, 0, 0};
    if (info.pointCount > 0) {
        probe.edit->pointPosition(probe.edit->state, info.points[0], first);
    }
    char text[160];
    static_cast<void>(std::snprintf(text, sizeof text, "%s flags %u points %d first %g,%g,%g",
                                    typeText(info.type).c_str(), info.flags, info.pointCount, first[0], first[1],
                                    first[2]));
    probe.messages->info(text, nullptr);
}

// The older scan hands over the polygon's record itself, so no lookup is needed here. Returning 0
// lets the scan go on to the next polygon.
int reportLegacyPolygon(void *data, const QbPolygonInfo *info) {
    reportPolygon(*static_cast<Probe *>(data), *info);
    return 0;
}

// This scan gives only an id, so the record is fetched by it and its type checked against what
// polygonType says for the same id. The null test has to come first because the comparison reads
// through info. A mismatch reports an error and returns 1, as stopAtFirst does, instead of
// describing a doubtful polygon.
int reportSelectedPolygon(void *data, QbPolygonId id) {
    const Probe &probe = *static_cast<Probe *>(data);
    const QbPolygonInfo *info = probe.edit->polyInfo(probe.edit->state, id);
    if (info == nullptr || probe.edit->polygonType(probe.edit->state, id) != info->type) {
        probe.messages->error("polygon mismatch", nullptr);
        return 1;
    }
    reportPolygon(probe, *info);
    return 0;
}

// An edge carries no positions of its own: its two end points are asked for first, then the
// position of each. Both arrays start at zero so the text is defined even if a position is not
// written.
int reportSelectedEdge(void *data, QbEdgeId id) {
    const Probe &probe = *static_cast<Probe *>(data);
    double a[3] = {0, 0, 0};
    double b[3] = {0, 0, 0};
    probe.edit->pointPosition(probe.edit->state, probe.edit->edgeStartPoint(probe.edit->state, id), a);
    probe.edit->pointPosition(probe.edit->state, probe.edit->edgeEndPoint(probe.edit->state, id), b);
    char text[160];
    static_cast<void>(
        std::snprintf(text, sizeof text, "edge %g,%g,%g to %g,%g,%g", a[0], a[1], a[2], b[0], b[1], b[2]));
    probe.messages->info(text, nullptr);
    return 0;
}

// Uses neither parameter, which is why activateScan can pass a null data pointer with it.
int stopAtFirst(void * /*data*/, QbPointId /*id*/) { return 1; }

// The lambda captures nothing, so it converts to the plain function pointer the scan takes, and
// the result travels through the data pointer instead. With nothing selected the lambda is not
// called and the result stays null.
QbPointId firstSelectedPoint(const QbMeshEdit &edit) {
    QbPointId found = nullptr;
    edit.scanSelectedPoints(
        edit.state,
        [](void *data, QbPointId id) {
            *static_cast<QbPointId *>(data) = id;
            // Ends the scan; going on would overwrite the first id with later ones.
            return 1;
        },
        &found, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    return found;
}

// Scans as the argument says: "polygons", "legacy-polygons", "edges", "first-point".
int activateScan(int, QbGlobalLookup global, void *context, void *) {
    const auto &command = *static_cast<const QbCommandContext *>(context);
    const std::string_view what = command.argument;
    // Only the edge scan opens its edit through editBeginEx, so the module exercises both ways of
    // beginning an edit.
    QbMeshEdit *edit = what == "edges" ? command.editBeginEx(0, 0, 0, QB_EDIT_SELECT_MODE)
                                       : command.editBegin(0, 0, QB_EDIT_SELECT_MODE);
    if (edit == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    Probe probe{edit, messages(global)};
    // An argument that matches none of the names scans nothing, yet still closes the edit below
    // and returns QB_RESULT_OK.
    if (what == "polygons") {
        edit->scanSelectedPolygons(edit->state, reportSelectedPolygon, &probe, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    } else if (what == "legacy-polygons") {
        edit->polyScan(edit->state, reportLegacyPolygon, &probe, QB_LAYERS_PRIMARY);
    } else if (what == "edges") {
        edit->scanSelectedEdges(edit->state, reportSelectedEdge, &probe, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    } else if (what == "first-point") {
        edit->scanSelectedPoints(edit->state, stopAtFirst, nullptr, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    }
    // The scans only read, so there is nothing to keep.
    edit->done(edit->state, QB_DONE_DISCARD, 0);
    return QB_RESULT_OK;
}

// Calls a reserved slot of a host table as the argument names it: "slot-mesh-edit"
// (the host's delete-point slot), "slot-beyond" (the first slot past the declared
// table), "slot-context", "slot-messages", "slot-state", "slot-panel", "slot-control";
// or writes over a panel service with "write-services". True when the argument was one.
bool breachSlots(std::string_view fault, QbGlobalLookup global, const QbCommandContext &command,
                 const QbMeshEdit &edit) {
    // Turns a byte offset into an array index: where a slot is 8 bytes wide, an offset 16 bytes
    // past the start of reserved72 is index 2.
    constexpr std::size_t kSlot = sizeof(QbReservedSlot);
    if (fault == "slot-mesh-edit") {
        edit.reserved72[(QB_MESH_EDIT_DELETE_POINT_OFFSET - offsetof(QbMeshEdit, reserved72)) / kSlot]();
    } else if (fault == "slot-beyond") {
        // The step is one whole QbMeshEdit, so the address follows the declared size of the table
        // if that changes.
        reinterpret_cast<const QbReservedSlot *>(&edit + 1)[0]();
    } else if (fault == "slot-context") {
        command.reserved48();
    } else if (fault == "slot-messages") {
        messages(global)->reserved24[0]();
    } else if (fault == "slot-state") {
        static_cast<const QbStateQuery *>(global(QB_SERVICE_STATE_QUERY, QB_USE_CODE))->reserved0[0]();
    } else if (fault == "slot-panel" || fault == "slot-control" || fault == "write-services") {
        auto *services = static_cast<QbPanelServices *>(global(QB_SERVICE_PANELS, QB_USE_CODE));
        if (fault == "write-services") {
            // Returns at once, before anything here would call through the overwritten entry.
            services->destroy = nullptr;
            return true;
        }
        if (fault == "slot-panel") {
            services->reserved24();
            return true;
        }
        // A control exists only within a panel, so a throwaway panel is built around it and
        // destroyed after the call.
        QbPanel panel = services->create("Probe", nullptr);
        QbControlDescription description;
        std::memset(&description, 0, sizeof description);
        description.type = QB_CONTROL_FLOAT;
        QbControl *control = services->addControl(panel, "FloatControl", &description, "f");
        control->reserved0();
        services->destroy(panel);
    } else {
        // Tells activateFault that the name is not a slot fault, so that it goes on to its own
        // list.
        return false;
    }
    return true;
}

// What "keep-tables" kept for "use-kept" to call in a later activation.
struct KeptTables {
    const QbMeshEdit *edit = nullptr;
};
// Lives as long as the module stays loaded, which is what lets one activation leave a table for
// the next.
KeptTables gKept;

// Breaks the protocol as the argument names it.
int activateFault(int, QbGlobalLookup global, void *context, void *) {
    const auto &command = *static_cast<const QbCommandContext *>(context);
    const std::string_view fault = command.argument;
    // These first three faults are settled before an edit is opened, so they have none to close.
    // This one fails with QB_RESULT_MISSING_SERVICE unless "keep-tables" ran earlier in the same
    // load.
    if (fault == "use-kept") {
        if (gKept.edit == nullptr) {
            return QB_RESULT_MISSING_SERVICE;
        }
        gKept.edit->pointCount(gKept.edit->state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
        const double origin[3] = {0, 0, 0};
        gKept.edit->pntMove(gKept.edit->state, nullptr, origin);
        return QB_RESULT_OK;
    }
    if (fault == "use-code") {
        global(QB_SERVICE_MESSAGES, 1);
        return QB_RESULT_OK;
    }
    if (fault == "result") {
        return 7;
    }
    QbMeshEdit *edit = command.editBegin(0, 0, QB_EDIT_SELECT_MODE);
    if (edit == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    // When a slot call does come back, the edit passed to it is still open and is dropped here.
    if (breachSlots(fault, global, command, *edit)) {
        edit->done(edit->state, QB_DONE_DISCARD, 0);
        return QB_RESULT_OK;
    }
    const double origin[3] = {0, 0, 0};
    if (fault == "keep-tables") {
        // Only the pointer is kept. Control then runs on to the common done call, so by the time
        // "use-kept" runs the table belongs to an edit that has ended.
        gKept = {edit};
    }
    // Moves a point and returns without calling done, leaving the host to find the edit open.
    if (fault == "leave-open") {
        edit->pntMove(edit->state, firstSelectedPoint(*edit), origin);
        return QB_RESULT_OK;
    }
    if (fault == "nan-move") {
        const double nan[3] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
        edit->pntMove(edit->state, firstSelectedPoint(*edit), nan);
    } else if (fault == "unknown-id") {
        edit->pntMove(edit->state, reinterpret_cast<QbPointId>(std::uintptr_t{0xBAD}), origin);
    } else if (fault == "second-edit") {
        // The first edit is still open at this point. The second one's pointer is dropped, so the
        // done call below closes only the first.
        command.editBegin(0, 0, QB_EDIT_SELECT_MODE);
    } else if (fault == "done-code") {
        // Returns here because falling through would call done a second time and mix two faults.
        edit->done(edit->state, 1, 0);
        return QB_RESULT_OK;
    }
    edit->done(edit->state, QB_DONE_KEEP, 0);
    if (fault == "after-done") {
        // The argument is evaluated first, so the scan for the selected point is already a call on
        // the finished edit, ahead of the move.
        edit->pntMove(edit->state, firstSelectedPoint(*edit), origin);
    } else if (fault == "done-twice") {
        edit->done(edit->state, QB_DONE_KEEP, 0);
    }
    return QB_RESULT_OK;
}

// Builds a panel with a choice and an angle control and sets them as the argument
// says: "host-layout" the host's way; "integer-at-8" with the integers in the double's
// place, where the host does not read them; "angle-doubles" with the angle range as
// doubles. Then reads the choice back the same way and reports "choice N".
int activatePanel(int, QbGlobalLookup global, void *context, void *) {
    const auto &command = *static_cast<const QbCommandContext *>(context);
    const std::string_view layout = command.argument;
    auto *services = static_cast<QbPanelServices *>(global(QB_SERVICE_PANELS, QB_USE_CODE));
    if (services == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    QbPanel panel = services->create("ProbePanel", nullptr);
    // The null entry marks the end of the list.
    constexpr const char *kItems[] = {"a", "b", "c", nullptr};
    QbControlDescription choice;
    std::memset(&choice, 0, sizeof choice);
    choice.choice.type = QB_CONTROL_CHOICE;
    choice.choice.items = kItems;
    QbControlDescription angle;
    std::memset(&angle, 0, sizeof angle);
    angle.angle.type = QB_CONTROL_ANGLE;
    if (layout == "angle-doubles") {
        const double range[2] = {0.0, 360.0};
        // Two doubles of 8 bytes fill bytes 8 to 23 of the description, in place of the integer
        // minimum and maximum.
        std::memcpy(reinterpret_cast<unsigned char *>(&angle) + 8, range, sizeof range);
    } else {
        angle.angle.minimum = 0;
        angle.angle.maximum = 360;
    }
    QbControl *chooser = services->addControl(panel, "ChoiceControl", &choice, "pick");
    services->addControl(panel, "AngleControl", &angle, "rot");

    // Both settings go through this one helper, so value and width use the same layout. The record
    // is cleared first, so whichever place is not written holds zero.
    const auto setInt = [&](int tag, int value) {
        QbValue record;
        std::memset(&record, 0, sizeof record);
        record.type = QB_VALUE_INT;
        if (layout == "integer-at-8") {
            std::memcpy(reinterpret_cast<unsigned char *>(&record) + 8, &value, sizeof value);
        } else {
            record.integer.value = value;
        }
        chooser->set(chooser, tag, &record);
    };
    setInt(QB_CONTROL_VALUE, 2);
    setInt(QB_CONTROL_WIDTH, 140);
    services->open(panel, QB_PANEL_OPEN_FLAGS);

    // A fresh record, so that the number reported comes from the host's answer and not from what
    // setInt wrote.
    QbValue record;
    std::memset(&record, 0, sizeof record);
    record.type = QB_VALUE_INT;
    chooser->get(chooser, QB_CONTROL_VALUE, &record);
    int chosen = record.integer.value;
    if (layout == "integer-at-8") {
        std::memcpy(&chosen, reinterpret_cast<const unsigned char *>(&record) + 8, sizeof chosen);
    }
    // The number has been copied out by now; chooser must not be used once its panel is gone.
    services->destroy(panel);
    char text[32];
    static_cast<void>(std::snprintf(text, sizeof text, "choice %d", chosen));
    messages(global)->info(text, nullptr);
    return QB_RESULT_OK;
}

// The record of nulls ends the table, so a new command has to go above it.
constexpr QbServerRecord kServers[] = {
    {QB_CLASS_COMMAND_SEQUENCE, "ProbeScan", activateScan, nullptr},
    {QB_CLASS_COMMAND_SEQUENCE, "ProbeFault", activateFault, nullptr},
    {QB_CLASS_COMMAND_SEQUENCE, "ProbePanel", activatePanel, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// The module has no state to set up, so a fixed non-null value stands for it, and shutdown has
// nothing to release.
void *startup() { return reinterpret_cast<void *>(std::uintptr_t{1}); }
void shutdown(void *) {}

}  // namespace

#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

QB_DECLARE_MODULE_DESCRIPTOR(PROBE_EXPORT);
// A const at namespace scope is local to its file in C++ unless declared otherwise beforehand, so
// the declaration macro has to stay above this definition.
const QbModuleDescriptor _mod_descrip = {
    QB_MODULE_SYNC_WORD, QB_MODULE_VERSION, QB_MODULE_MACHINE, 0, startup, shutdown, kServers,
};
