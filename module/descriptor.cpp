// The module descriptor, the module's only export, with its startup and shutdown.
#include <cstdint>

#include "interface/host_api.h"
#include "module/export.h"
#include "module/registry.h"

namespace {

// Any non-null token serves: the module keeps no per-load state and allocates nothing.
void *startup() { return reinterpret_cast<void *>(static_cast<std::uintptr_t>(4)); }

void shutdown(void * /*token*/) {}

}  // namespace

// The name is fixed by the host.
extern "C" {
QUORBEL_EXPORT extern const QbModuleDescriptor _mod_descrip;  // NOLINT(bugprone-reserved-identifier)
const QbModuleDescriptor _mod_descrip = {
    // NOLINT(bugprone-reserved-identifier)
    QB_MODULE_SYNC_WORD, QB_MODULE_VERSION, QB_MODULE_MACHINE, 0, startup, shutdown, quorbel::kServerRecords,
};
}
