// A module that the validator must fail: the seven commands under their own names,
// each but one breaking the host's protocol in a way a user would suffer, and one
// export too many. The faults show only on some selections, so that the validator has
// a smallest failing case to find.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <thread>

#include "interface/host_api.h"
#include "interface/windows_api.h"

#if defined(_WIN32)
#define BROKEN_EXPORT __declspec(dllexport)
#else
#define BROKEN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Flags: a command may break the protocol in more than one way.
enum Fault : unsigned {
    None = 0,                    // a sound command that changes nothing
    SkipsDone = 1u << 0,         // leaves its edit open when points are selected
    Hangs = 1u << 1,             // never returns when three points are selected
    MovesToNaN = 1u << 2,        // moves the first selected point to a non-finite position
    Crashes = 1u << 3,           // aborts when two or more points are selected
    LeaksBlock = 1u << 4,        // allocates a global memory block and never frees it
    IgnoresMissing = 1u << 5,    // returns 0 though it could not begin its edit
    CallsDeletePoint = 1u << 6,  // calls the host's delete-point slot on two points or more
};

constexpr Fault operator|(Fault a, Fault b) { return static_cast<Fault>(static_cast<unsigned>(a) | b); }
constexpr bool has(Fault faults, Fault fault) { return (static_cast<unsigned>(faults) & fault) != 0; }

struct Selection {
    QbPointId first = nullptr;
    int count = 0;
};

int collect(void *data, QbPointId id) {
    auto &selection = *static_cast<Selection *>(data);
    if (selection.count++ == 0) {
        selection.first = id;
    }
    return 0;
}

// The services each command looks up, as the real ones do, so that only its own fault
// shows.
enum class Needs { Nothing, Messages, MessagesAndState };

int activate(Fault fault, Needs needs, QbGlobalLookup global, void *context) {
    const auto &command = *static_cast<const QbCommandContext *>(context);
    if (needs != Needs::Nothing && global(QB_SERVICE_MESSAGES, QB_USE_CODE) == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    if (needs == Needs::MessagesAndState && global(QB_SERVICE_STATE_QUERY, QB_USE_CODE) == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    QbMeshEdit *edit = command.editBegin(0, 0, QB_EDIT_SELECT_MODE);
    if (edit == nullptr) {
        return has(fault, IgnoresMissing) ? QB_RESULT_OK : QB_RESULT_MISSING_SERVICE;
    }
    Selection selection;
    edit->scanSelectedPoints(edit->state, collect, &selection, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    if (has(fault, SkipsDone) && selection.count > 0) {
        return QB_RESULT_OK;
    }
    while (has(fault, Hangs) && selection.count == 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (has(fault, MovesToNaN) && selection.count > 0) {
        const double nowhere[3] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
        edit->pntMove(edit->state, selection.first, nowhere);
    }
    if (has(fault, Crashes) && selection.count >= 2) {
        std::abort();
    }
    if (has(fault, LeaksBlock)) {
        static_cast<void>(GlobalAlloc(GMEM_MOVEABLE, 16));
    }
    if (has(fault, CallsDeletePoint) && selection.count >= 2) {
        constexpr std::size_t kSlot =
            (QB_MESH_EDIT_DELETE_POINT_OFFSET - offsetof(QbMeshEdit, reserved72)) / sizeof(QbReservedSlot);
        edit->reserved72[kSlot]();
    }
    const bool discards = has(fault, LeaksBlock) || has(fault, IgnoresMissing);
    edit->done(edit->state, discards ? QB_DONE_DISCARD : QB_DONE_KEEP, 0);
    return QB_RESULT_OK;
}

template <Fault F, Needs N>
int activation(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    return activate(F, N, global, context);
}

constexpr QbTagEntry kPointEditingTags[] = {
    {"spnt", QB_TAG_ENABLE, 0},
    {"Zindeltools", QB_TAG_GROUP, 0},
    {nullptr, 0, 0},
};
constexpr QbTagEntry kMeasuringTags[] = {
    {"Zindeltools", QB_TAG_GROUP, 0},
    {nullptr, 0, 0},
};

constexpr QbServerRecord kServers[] = {
    {QB_CLASS_COMMAND_SEQUENCE, "SetQuorbel", activation<SkipsDone, Needs::Messages>, kPointEditingTags},
    {QB_CLASS_COMMAND_SEQUENCE, "SetRightAngle", activation<Hangs, Needs::Messages>, kPointEditingTags},
    {QB_CLASS_COMMAND_SEQUENCE, "SetVecByEllipseAngle", activation<None, Needs::Messages>, kPointEditingTags},
    {QB_CLASS_COMMAND_SEQUENCE, "SetDivAngle", activation<MovesToNaN, Needs::Messages>, kPointEditingTags},
    {QB_CLASS_COMMAND_SEQUENCE, "GetLength", activation<IgnoresMissing, Needs::MessagesAndState>, kMeasuringTags},
    {QB_CLASS_COMMAND_SEQUENCE, "GetAngle", activation<LeaksBlock | CallsDeletePoint, Needs::MessagesAndState>,
     kMeasuringTags},
    {QB_CLASS_COMMAND_SEQUENCE, "MovPntCrvInterpPos", activation<Crashes, Needs::Nothing>, kPointEditingTags},
    {nullptr, nullptr, nullptr, nullptr},
};

void *startup() { return reinterpret_cast<void *>(std::uintptr_t{1}); }
void shutdown(void * /*token*/) {}

}  // namespace

QB_DECLARE_MODULE_DESCRIPTOR(BROKEN_EXPORT);
const QbModuleDescriptor _mod_descrip = {
    QB_MODULE_SYNC_WORD, QB_MODULE_VERSION, QB_MODULE_MACHINE, 0, startup, shutdown, kServers,
};

// The export too many.
extern "C" BROKEN_EXPORT int brokenExtraExport() { return 0; }
