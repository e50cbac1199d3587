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

// The name is fixed by the host; the declaration, with C linkage, is the interface's.
QB_DECLARE_MODULE_DESCRIPTOR(QUORBEL_EXPORT);
const QbModuleDescriptor _mod_descrip = {
    QB_MODULE_SYNC_WORD, QB_MODULE_VERSION, QB_MODULE_MACHINE, 0, startup, shutdown, quorbel::kServerRecords.data(),
};
