// A command named on the command line, looked up in the module, with a hint for a typo.
#include "cli/command_lookup.h"

#include <vector>

#include "cli/did_you_mean.h"
#include "cli/usage_error.h"
#include "text/visible.h"

namespace quorbel::cli {

void checkCommandKnown(const standin::LoadedModule &module, const std::string &name) {
    if (module.find(name) == nullptr) {
        std::string known;
        std::vector<std::string> names;
        for (const standin::CommandRecord &command : module.commands()) {
            known += (known.empty() ? "" : ", ") + command.name;
            names.push_back(command.name);
        }
        // The host knows a command by its exact name; the hint forgives the case.
        const std::string hint = closest(name, names);
        throw UsageError("unknown command " + text::quoted(name) + " (the module has " + known + ")" +
                         (hint.empty() ? "" : "; did you mean " + hint + "?"));
    }
}

}  // namespace quorbel::cli
