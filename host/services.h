// Access to the host's global services. Looked up by name at every activation and
// never cached: a host may withdraw or replace a service between runs.
#pragma once

#include "interface/host_api.h"

namespace quorbel {

// Builds from this one on offer the scans that deliver the selection itself.
inline constexpr unsigned kFirstSelectionScanBuild = 998;

template <class Service>
Service *lookupService(QbGlobalLookup global, const char *name) {
    return static_cast<Service *>(global(name, QB_USE_CODE));
}

inline const QbMessageServices *lookupMessages(QbGlobalLookup global) {
    return lookupService<const QbMessageServices>(global, QB_SERVICE_MESSAGES);
}

inline const QbStateQuery *lookupStateQuery(QbGlobalLookup global) {
    return lookupService<const QbStateQuery>(global, QB_SERVICE_STATE_QUERY);
}

// The host's build number from the "Product Info" word. The word is not a pointer and
// is never null-tested: a host without it reads as build 0, which gets the legacy scans.
unsigned hostBuild(QbGlobalLookup global);

inline bool hasSelectionScans(unsigned build) { return build >= kFirstSelectionScanBuild; }

}  // namespace quorbel
