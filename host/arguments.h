// Reading command arguments.
#pragma once

#include <cstdint>
#include <optional>

namespace quorbel {

inline constexpr std::int32_t kDefaultSamplesPerSpan = 50;

// GetLength's samples per span: the text read as a decimal integer the way atoi reads
// it (leading blanks, an optional sign, digits up to the first other character), and
// kDefaultSamplesPerSpan for an empty text or a value below 1. A number too large for
// 32 bits reads as the largest one, where atoi's result would be undefined.
std::int32_t samplesPerSpan(const char *argument);
// The count samplesPerSpan reads in the text; std::nullopt where it reads none of 1 or
// more and takes kDefaultSamplesPerSpan, so that a caller can tell which it did.
std::optional<std::int32_t> samplesNamed(const char *argument);

}  // namespace quorbel
