// The line protocol a validator child reports in: lines, each ended by a newline, up to
// the line "end". One reader for every report, so that a cut one is told alike.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorbel::validator {

// Calls onLine(line) for each line before "end", in order. False when a line is not ended
// by a newline, when onLine gives false, or when no "end" comes; what follows "end" is
// not read.
template <class OnLine>
bool readReportLines(std::string_view text, OnLine &&onLine) {
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos) {
            return false;
        }
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        if (line == "end") {
            return true;
        }
        if (!onLine(line)) {
            return false;
        }
    }
    return false;
}

}  // namespace quorbel::validator
