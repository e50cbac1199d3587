// The hint for a mistyped name: the fewest edits from what was typed.
#include "cli/did_you_mean.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <vector>

namespace quorbel::cli {

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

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

std::string closest(const std::string &typed, std::span<const std::string> names) {
    // Two edits at most, and fewer for a short word, so that a hint is never a guess.
    const std::size_t allowed = std::clamp<std::size_t>(typed.size() / 3, 1, 2);
    const std::string lowered = lowerCase(typed);
    std::string best;
    std::size_t bestDistance = allowed + 1;
    for (const std::string &name : names) {
        const std::size_t distance = editDistance(lowered, lowerCase(name));
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace quorbel::cli
