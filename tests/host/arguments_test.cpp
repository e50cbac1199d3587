// GetLength's samples-per-span argument.
#include "host/arguments.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace quorbel {
namespace {

TEST(SamplesPerSpan, ReadsTheArgumentAsAtoiDoesWithFiftyForNothingUsable) {
    const struct {
        const char *argument;
        std::int32_t samples;
    } rows[] = {
        {"", 50},
        {"abc", 50},
        {"0", 50},
        {"-4", 50},
        {"-0", 50},
        {"10", 10},
        {"7x", 7},
        {"  12", 12},
        {"\t\n5", 5},
        {"+3", 3},
        {"1", 1},
        {"3.9", 3},
        {"- 4", 50},
        {"++4", 50},
        {"x7", 50},
        {"2147483647", 2147483647},
        // Beyond 32 bits, where atoi has no defined answer: the largest count.
        {"2147483648", std::numeric_limits<std::int32_t>::max()},
        {"99999999999999999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999999999999999", 50},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(samplesPerSpan(row.argument), row.samples);
    }
    EXPECT_EQ(samplesPerSpan(nullptr), 50);
}

// What the tool's note tells: the count read, or none where the default is taken.
TEST(SamplesPerSpan, TellsWhetherTheTextNamedACountOrTheDefaultWasTaken) {
    const struct {
        const char *argument;
        std::optional<std::int32_t> named;
    } rows[] = {
        {"50", 50},          {"50x", 50},           {"+3", 3}, {"", std::nullopt}, {"abc", std::nullopt},
        {"0", std::nullopt}, {"-50", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(samplesNamed(row.argument), row.named);
    }
    EXPECT_EQ(samplesNamed(nullptr), std::nullopt);
}

}  // namespace
}  // namespace quorbel
