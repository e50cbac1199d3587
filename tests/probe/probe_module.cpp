// A module for testing the stand-in host itself: it drives the operations that no
// command uses yet and breaks the host's protocol on request. Its command argument
// says what to do; it reports what it saw through info messages.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "interface/host_api.h"

namespace {

const QbMessageServices *messages(QbGlobalLookup global) {
    return static_cast<const QbMessageServices *>(global(QB_SERVICE_MESSAGES, QB_USE_CODE));
}

std::string typeText(std::uint32_t type) {
    return {static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
            static_cast<char>(type)};
}

struct Probe {
    const QbMeshEdit *edit;
    const QbMessageServices *messages;
};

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

int reportLegacyPolygon(void *data, const QbPolygonInfo *info) {
    reportPolygon(*static_cast<Probe *>(data), *info);
    return 0;
}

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

int stopAtFirst(void * /*data*/, QbPointId /*id*/) { return 1; }

QbPointId firstSelectedPoint(const QbMeshEdit &edit) {
    QbPointId found = nullptr;
    edit.scanSelectedPoints(
        edit.state,
        [](void *data, QbPointId id) {
            *static_cast<QbPointId *>(data) = id;
            return 1;
        },
        &found, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    return found;
}

// Scans as the argument says: "polygons", "legacy-polygons", "edges", "first-point".
int activateScan(int, QbGlobalLookup global, void *context, void *) {
    const auto &command = *static_cast<const QbCommandContext *>(context);
    const std::string_view what = command.argument;
    QbMeshEdit *edit = what == "edges" ? command.editBeginEx(0, 0, 0, QB_EDIT_SELECT_MODE)
                                       : command.editBegin(0, 0, QB_EDIT_SELECT_MODE);
    if (edit == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    Probe probe{edit, messages(global)};
    if (what == "polygons") {
        edit->scanSelectedPolygons(edit->state, reportSelectedPolygon, &probe, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    } else if (what == "legacy-polygons") {
        edit->polyScan(edit->state, reportLegacyPolygon, &probe, QB_LAYERS_PRIMARY);
    } else if (what == "edges") {
        edit->scanSelectedEdges(edit->state, reportSelectedEdge, &probe, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    } else if (what == "first-point") {
        edit->scanSelectedPoints(edit->state, stopAtFirst, nullptr, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    }
    edit->done(edit->state, QB_DONE_DISCARD, 0);
    return QB_RESULT_OK;
}

// What "keep-tables" kept for "use-kept" to call in a later activation.
struct KeptTables {
    const QbMeshEdit *edit = nullptr;
};
KeptTables gKept;

// Breaks the protocol as the argument names it.
int activateFault(int, QbGlobalLookup global, void *context, void *) {
    const auto &command = *static_cast<const QbCommandContext *>(context);
    const std::string_view fault = command.argument;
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
    const double origin[3] = {0, 0, 0};
    if (fault == "keep-tables") {
        gKept = {edit};
    }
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
        command.editBegin(0, 0, QB_EDIT_SELECT_MODE);
    } else if (fault == "done-code") {
        edit->done(edit->state, 1, 0);
        return QB_RESULT_OK;
    }
    edit->done(edit->state, QB_DONE_KEEP, 0);
    if (fault == "after-done") {
        edit->pntMove(edit->state, firstSelectedPoint(*edit), origin);
    } else if (fault == "done-twice") {
        edit->done(edit->state, QB_DONE_KEEP, 0);
    }
    return QB_RESULT_OK;
}

constexpr QbServerRecord kServers[] = {
    {QB_CLASS_COMMAND_SEQUENCE, "ProbeScan", activateScan, nullptr},
    {QB_CLASS_COMMAND_SEQUENCE, "ProbeFault", activateFault, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void *startup() { return reinterpret_cast<void *>(std::uintptr_t{1}); }
void shutdown(void *) {}

}  // namespace

#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
PROBE_EXPORT extern const QbModuleDescriptor _mod_descrip;
const QbModuleDescriptor _mod_descrip = {
    QB_MODULE_SYNC_WORD, QB_MODULE_VERSION, QB_MODULE_MACHINE, 0, startup, shutdown, kServers,
};
}
