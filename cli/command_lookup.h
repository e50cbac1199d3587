// A command named on the command line, looked up in the module.
#pragma once

#include <string>

#include "standin/module.h"

namespace quorbel::cli {

// A UsageError naming the commands the module has, unless it has one named `name`.
void checkCommandKnown(const standin::LoadedModule &module, const std::string &name);

}  // namespace quorbel::cli
