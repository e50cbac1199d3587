// The hint for a mistyped name (a verb, an option, a command): the one meant, when one is close.
#pragma once

#include <span>
#include <string>

namespace quorbel::cli {

// The one of `names` closest to a mistyped `typed`, when one is close enough to be what
// was meant; "" when none is. Case is no difference: "setquorbel" means SetQuorbel.
std::string closest(const std::string &typed, std::span<const std::string> names);

}  // namespace quorbel::cli
