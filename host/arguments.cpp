/*
 * Reads a sample count from command text digit by digit, so that an oversized number saturates
 * instead of overflowing; samplesPerSpan adds only the default where samplesNamed finds no count.
 */
#include "host/arguments.h"

#include <limits>

namespace quorbel {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::int32_t samplesPerSpan(const char *argument) { return samplesNamed(argument).value_or(kDefaultSamplesPerSpan); }

std::optional<std::int32_t> samplesNamed(const char *argument) {
    if (argument == nullptr) {
        return std::nullopt;
    }
    const char *c = argument;
    while (blank(*c)) {
        ++c;
    }
    bool negative = false;
    if (*c == '+' || *c == '-') {
        negative = *c == '-';
        ++c;
    }
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        // At most 2147483648 goes into this step, so ten times it plus a digit stays far inside 64
        // bits.
        value = value * 10 + (*c - '0');
        if (value > kLargest) {
            value = kLargest + 1;  // saturated; keeps growing no further
        }
    }
    // Text without digits leaves 0 and is refused here too.
    if (negative || value < 1) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value > kLargest ? kLargest : value);
}

}  // namespace quorbel
