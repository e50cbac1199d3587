// The command registry: the single table of what the module offers the host.
#pragma once

#include "interface/host_api.h"

namespace quorbel {

// Ends with a record of four null fields; constant data.
extern const QbServerRecord kServerRecords[];

}  // namespace quorbel
