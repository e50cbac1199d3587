// Reading command arguments.
#pragma once

#include <cstdint>

namespace quorbel {

inline constexpr std::int32_t kDefaultSamplesPerSpan = 50;

// GetLength's samples per span: the text read as a decimal integer the way atoi reads
// it (leading blanks, an optional sign, digits up to the first other character), and
// kDefaultSamplesPerSpan for an empty text or a value below 1. A number too large for
// 32 bits reads as the largest one, where atoi's result would be undefined.
std::int32_t samplesPerSpan(const char *argument);

}  // namespace quorbel
