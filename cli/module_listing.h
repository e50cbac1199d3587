// quorbel-host list's work: the module's descriptor and its registry, told.
#pragma once

#include <string>

#include "standin/module.h"

namespace quorbel::cli {

// The module's descriptor and its registry, as text or JSON.
std::string describeModule(const standin::LoadedModule &module, bool json);

}  // namespace quorbel::cli
