// A module that the validator must fail: the seven commands under their own names,
// each but one breaking the host's protocol in a way a user would suffer, and one
// export too many. The faults show only on some selections, so that the validator has
// a smallest failing case to find.
#include <chrono>
#include <cmath>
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

enum class Fault {
    None,            // a sound command that changes nothing
    SkipsDone,       // leaves its edit open when points are selected
    Hangs,           // never returns when three points are selected
    MovesToNaN,      // moves the first selected point to a non-finite position
    Crashes,         // aborts when two or more points are selected
    LeaksBlock,      // allocates a global memory block and never frees it
    IgnoresMissing,  // returns 0 though it could not begin its edit
};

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
        return fault == Fault::IgnoresMissing ? QB_RESULT_OK : QB_RESULT_MISSING_SERVICE;
    }
    Selection selection;
    edit->scanSelectedPoints(edit->state, collect, &selection, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    switch (fault) {
    case Fault::SkipsDone:
        if (selection.count > 0) {
            return QB_RESULT_OK;
        }
        break;
    case Fault::Hangs:
        while (selection.count == 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        break;
    case Fault::MovesToNaN:
        if (selection.count > 0) {
            const double nowhere[3] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
            edit->pntMove(edit->state, selection.first, nowhere);
        }
        break;
    case Fault::Crashes:
        if (selection.count >= 2) {
            std::abort();
        }
        break;
    case Fault::LeaksBlock: static_cast<void>(GlobalAlloc(GMEM_MOVEABLE, 16)); break;
    case Fault::None:
    case Fault::IgnoresMissing: break;
    }
    edit->done(edit->state,
               fault == Fault::LeaksBlock || fault == Fault::IgnoresMissing ? QB_DONE_DISCARD : QB_DONE_KEEP, 0);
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
    {QB_CLASS_COMMAND_SEQUENCE, "SetQuorbel", activation<Fault::SkipsDone, Needs::Messages>, kPointEditingTags},
    {QB_CLASS_COMMAND_SEQUENCE, "SetRightAngle", activation<Fault::Hangs, Needs::Messages>, kPointEditingTags},
    {QB_CLASS_COMMAND_SEQUENCE, "SetVecByEllipseAngle", activation<Fault::None, Needs::Messages>, kPointEditingTags},
    {QB_CLASS_COMMAND_SEQUENCE, "SetDivAngle", activation<Fault::MovesToNaN, Needs::Messages>, kPointEditingTags},
    {QB_CLASS_COMMAND_SEQUENCE, "GetLength", activation<Fault::IgnoresMissing, Needs::MessagesAndState>,
     kMeasuringTags},
    {QB_CLASS_COMMAND_SEQUENCE, "GetAngle", activation<Fault::LeaksBlock, Needs::MessagesAndState>, kMeasuringTags},
    {QB_CLASS_COMMAND_SEQUENCE, "MovPntCrvInterpPos", activation<Fault::Crashes, Needs::Nothing>, kPointEditingTags},
    {nullptr, nullptr, nullptr, nullptr},
};

void *startup() { return reinterpret_cast<void *>(std::uintptr_t{1}); }
void shutdown(void * /*token*/) {}

}  // namespace

extern "C" {
BROKEN_EXPORT extern const QbModuleDescriptor _mod_descrip;
const QbModuleDescriptor _mod_descrip = {
    QB_MODULE_SYNC_WORD, QB_MODULE_VERSION, QB_MODULE_MACHINE, 0, startup, shutdown, kServers,
};

// The export too many.
BROKEN_EXPORT int brokenExtraExport() { return 0; }
}
