// The command registry: the single table of what the module offers the host.
#pragma once

#include <array>

#include "catalog/facts.h"
#include "interface/host_api.h"

namespace quorbel {

// One record for each command of kCommands, in its order, then a record of four null
// fields; constant data.
extern const std::array<QbServerRecord, kCommandCount + 1> kServerRecords;

}  // namespace quorbel
