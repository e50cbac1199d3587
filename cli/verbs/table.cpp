// The table of verbs.
#include <array>
#include <cstddef>

#include "cli/tool.h"
#include "cli/verbs/verb.h"

namespace quorbel::cli::verbs {

namespace {

constexpr std::array kVerbs = {
    Verb{"list", "the module's descriptor and its commands", false, setupList},
    Verb{"info", "a mesh file's format, layers, selection sets and bounding box", false, setupInfo},
    Verb{"panel", "a command's option panel: its controls, items, values and keys", true, setupPanel},
    Verb{"run", "runs one command on a mesh file", true, setupRun},
    Verb{"demo", "runs every command on the shipped examples, with pictures", false, setupDemo},
    Verb{"validate", "checks the module against the host's protocol", false, setupValidate},
};

}  // namespace

std::filesystem::path Context::module(const std::string &given) const {
    if (!given.empty()) {
        return pathArgument(given);
    }
    // Beside the tool in a build and a release archive; in lib/quorbel of an install.
    const std::filesystem::path beside = toolDirectory / "Quorbel.p";
    const std::filesystem::path installed = toolDirectory.parent_path() / "lib" / "quorbel" / "Quorbel.p";
    std::error_code error;
    return !std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error) ? installed : beside;
}

std::span<const Verb> table() { return kVerbs; }

std::string verbNames() {
    std::string names;
    for (std::size_t i = 0; i < kVerbs.size(); ++i) {
        names += i == 0 ? "" : i + 1 == kVerbs.size() ? " or " : ", ";
        names += kVerbs[i].name;
    }
    return names;
}

}  // namespace quorbel::cli::verbs
