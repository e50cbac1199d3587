// The activations of the registered commands, one source file each.
#pragma once

#include "interface/host_api.h"

namespace quorbel {

// These share one signature, so a single function pointer type fits them all.
int activateSetQuorbel(int version, QbGlobalLookup global, void *context, void *serverData);
int activateSetRightAngle(int version, QbGlobalLookup global, void *context, void *serverData);
int activateSetVecByEllipseAngle(int version, QbGlobalLookup global, void *context, void *serverData);
int activateSetDivAngle(int version, QbGlobalLookup global, void *context, void *serverData);
// GetLength and GetAngle ignore version and serverData, and hand runMeasurement one function per
// kind of selection; GetAngle passes nullptr in the place where GetLength measures polygons.
int activateGetLength(int version, QbGlobalLookup global, void *context, void *serverData);
int activateGetAngle(int version, QbGlobalLookup global, void *context, void *serverData);
int activateMovPntCrvInterpPos(int version, QbGlobalLookup global, void *context, void *serverData);

}  // namespace quorbel
