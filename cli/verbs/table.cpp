// The table of verbs, and the hint for a verb or an option mistyped.
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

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

// The edits from one text to the other: a letter added, dropped, changed, or two
// neighbours swapped ("lsit").
std::size_t editDistance(const std::string &from, const std::string &to) {
    std::vector<std::vector<std::size_t>> d(from.size() + 1, std::vector<std::size_t>(to.size() + 1));
    for (std::size_t i = 0; i <= from.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= to.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t change = from[i - 1] == to[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[from.size()][to.size()];
}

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

std::string closest(const std::string &typed, std::span<const std::string> names) {
    // Two edits at most, and fewer for a short word, so that a hint is never a guess.
    const std::size_t allowed = std::clamp<std::size_t>(typed.size() / 3, 1, 2);
    std::string best;
    std::size_t bestDistance = allowed + 1;
    for (const std::string &name : names) {
        const std::size_t distance = editDistance(typed, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace quorbel::cli::verbs
