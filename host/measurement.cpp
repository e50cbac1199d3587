// The measuring commands' look-ups and their choice of measurement by selection mode.
#include "host/measurement.h"

#include "host/services.h"

namespace quorbel {

namespace {

constexpr const char *kNotSupported = "Not Support.";
constexpr const char *kPolygon = "POLYGON";
constexpr const char *kVolume = "VOLUME";

}  // namespace

// The one Measurement built here lives in this stack frame, so a measurement may use the reference
// it is handed only until it returns.
int runMeasurement(QbGlobalLookup global, void *context, const MeasuringModes &modes) {
    const QbMessageServices *messages = lookupMessages(global);
    if (messages == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const Measurement m{global, messages, hostBuild(global), static_cast<const QbCommandContext *>(context)};
    const QbStateQuery *state = lookupStateQuery(global);
    if (state == nullptr) {
        return QB_RESULT_MISSING_SERVICE;
    }
    const int mode = state->mode(0);
    int (*measure)(const Measurement &) = nullptr;
    const char *modeName = kVolume;
    switch (mode) {
    case QB_MODE_POINTS: measure = modes.points; break;
    case QB_MODE_EDGES: measure = modes.edges; break;
    case QB_MODE_POLYGONS:
        measure = modes.polygons;
        modeName = kPolygon;
        break;
    default: break;
    }
    // Null covers both a mode without a case of its own, such as QB_MODE_VOLUME, and a mode whose
    // entry the command left null. The result is still QB_RESULT_OK: the services were found and
    // the user has been told, so nothing counts as missing.
    if (measure == nullptr) {
        messages->warning(kNotSupported, modeName);
        return QB_RESULT_OK;
    }
    return measure(m);
}

}  // namespace quorbel
