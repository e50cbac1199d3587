// The measuring commands' run: the services they report through, the host build and
// the selection mode, looked up before any edit, and the measurement that the mode picks.
#pragma once

#include "interface/host_api.h"

namespace quorbel {

struct Measurement {
    QbGlobalLookup global;  // for the display that reporting looks up
    const QbMessageServices *messages;
    unsigned build;
    const QbCommandContext *command;
};

// A command's measurement for each selection mode; null for a mode it does not measure.
struct MeasuringModes {
    int (*points)(const Measurement &m);
    int (*edges)(const Measurement &m);
    int (*polygons)(const Measurement &m);
};

// Looks up the messages, reads the host build, looks up the state query and asks it the
// selection mode, in that order, and gives what the mode's measurement gives. 2, having
// shown nothing, when the messages or the state query are missing. A mode that is not
// measured is told by warning: "Not Support." with "POLYGON", or with "VOLUME" for every
// mode but points, edges and polygons.
int runMeasurement(QbGlobalLookup global, void *context, const MeasuringModes &modes);

}  // namespace quorbel
