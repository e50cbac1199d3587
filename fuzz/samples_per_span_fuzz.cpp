// GetLength's argument text: any text reads as at least one sample per span, and as the
// C library's own decimal reading gives it.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using quorbel::fuzz::require;
    // As the host hands it over: a C string, which ends at the first null.
    const std::string argument(reinterpret_cast<const char *>(data), size);
    const std::int32_t samples = quorbel::samplesPerSpan(argument.c_str());
    require(samples >= 1, "samplesPerSpan is at least 1");

    // strtoll skips the same blanks and sign, and saturates where ours saturates at 32 bits.
    errno = 0;
    const long long read = std::strtoll(argument.c_str(), nullptr, 10);
    constexpr long long kLargest = std::numeric_limits<std::int32_t>::max();
    const std::int32_t expected =
        read < 1 ? quorbel::kDefaultSamplesPerSpan : static_cast<std::int32_t>(read > kLargest ? kLargest : read);
    require(samples == expected, "samplesPerSpan reads the text as atoi does, saturated and defaulted");
    return 0;
}
