// The contract every command keeps: services first, the edit begun once and ended
// exactly once, refusals that discard, results 0 or 2.
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "command_fixture.h"

namespace quorbel {
namespace {

using standin::ElementKind;
using standin::Op;
using standin::Service;

struct SkeletonCase {
    const char *command;
    bool needsMessages;
    int minimum;                          // selected points the command needs
    std::optional<std::string> tooFew;    // its info text below the minimum, if any
    std::optional<std::string> noMemory;  // its error text when the array cannot be had
    int movesOfTwoMore;                   // points it moves of minimum + 2 selected, its panel accepted as built
    bool measures = false;                // ends every edit with discard
};

void PrintTo(const SkeletonCase &row, std::ostream *out) { *out << row.command; }

const SkeletonCase kCases[] = {
    {"SetQuorbel", true, 2, "need 2 or more", "err", 2},     // "1 : 2" of four
    {"SetRightAngle", true, 3, "need 3 or more", "err", 1},  // "nearCB": one triple
    {"SetVecByEllipseAngle", true, 4, "need 4 or more", "err", 3},
    {"SetDivAngle", true, 4, "need 4 or more", "err", 3},
    {"GetLength", true, 2, "need 2 pnts or more", "err", 0, true},
    {"GetAngle", true, 3, std::nullopt, std::nullopt, 0, true},  // silent below three
    {"MovPntCrvInterpPos", false, 5, std::nullopt, std::nullopt, 3},
};

class Skeleton : public testing::CommandTest, public ::testing::WithParamInterface<SkeletonCase> {
  protected:
#if !defined(_WIN32)
    // Runs in a child process with its address space capped, and exits 0 when the run
    // was refused soundly.
    [[noreturn]] void runWithoutMemory(const SkeletonCase &expected) {
        const rlim_t cap = rlim_t{4} << 30;
        const rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        const int result = run(expected.command);
        const auto &messages = host_.messages();
        const bool messageAsExpected = expected.noMemory
                                           ? messages.size() == 1 && messages[0].service == Op::Error &&
                                                 messages[0].first == *expected.noMemory && !messages[0].second
                                           : messages.empty();
        const bool sound = result == QB_RESULT_OK && messageAsExpected &&
                           host_.doneCodes() == std::vector<int>{QB_DONE_DISCARD} && host_.moves().empty() &&
                           host_.count(Op::ScanSelectedPoints) == 0 && host_.faults().empty();
        std::exit(sound ? 0 : 1);
    }
#endif

    // A selection every command can work on: a right angle and further points.
    void selectWorkable(int count) {
        const standin::Position base[] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        for (int i = 0; i < count; ++i) {
            const standin::Position p = i < 4 ? base[i] : standin::Position{0.5 * i, 0.25 * i, 0.125 * i};
            host_.mesh().selectPoint(host_.mesh().addPoint(p));
        }
    }
};

TEST_P(Skeleton, MissingMessageServicesReturnTwoBeforeAnyEdit) {
    selectWorkable(6);
    host_.withdraw(Service::Messages);
    const int result = run(GetParam().command);
    if (GetParam().needsMessages) {
        EXPECT_EQ(result, QB_RESULT_MISSING_SERVICE);
        EXPECT_EQ(host_.count(Op::EditBegin), 0);
        EXPECT_TRUE(host_.messages().empty());
    } else {
        // Shows no messages, so it never looks them up and works as usual.
        EXPECT_EQ(result, QB_RESULT_OK);
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_KEEP});
    }
}

TEST_P(Skeleton, NoEditTableReturnsTwoSilently) {
    selectWorkable(6);
    host_.setEditBeginFails(true);
    EXPECT_EQ(run(GetParam().command), QB_RESULT_MISSING_SERVICE);
    EXPECT_EQ(host_.count(Op::EditBegin), 1);
    EXPECT_EQ(host_.count(Op::Done), 0);
    EXPECT_EQ(host_.count(Op::PointCount), 0);
    EXPECT_TRUE(host_.messages().empty());
}

TEST_P(Skeleton, TooFewPointsAreRefusedAndTheEditDiscarded) {
    for (int count = 0; count < GetParam().minimum; ++count) {
        SCOPED_TRACE(::testing::Message() << count << " selected");
        host_.mesh() = {};
        selectWorkable(count);
        EXPECT_EQ(run(GetParam().command), QB_RESULT_OK);
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        EXPECT_TRUE(host_.moves().empty());
        if (GetParam().tooFew) {
            ASSERT_EQ(host_.messages().size(), 1u);
            EXPECT_EQ(host_.messages()[0].service, Op::Info);
            EXPECT_EQ(host_.messages()[0].first, *GetParam().tooFew);
            EXPECT_FALSE(host_.messages()[0].second.has_value());
            // The box is shown before the edit is ended.
            const auto ops = host_.ops();
            EXPECT_EQ(ops.back(), Op::Done);
            EXPECT_EQ(ops[ops.size() - 2], Op::Info);
        } else {
            EXPECT_TRUE(host_.messages().empty());
        }
    }
}

TEST_P(Skeleton, AWorkingRunEndsTheEditOnce) {
    selectWorkable(GetParam().minimum + 2);
    EXPECT_EQ(run(GetParam().command), QB_RESULT_OK);
    EXPECT_EQ(host_.doneCodes(), std::vector<int>{GetParam().measures ? QB_DONE_DISCARD : QB_DONE_KEEP});
    EXPECT_EQ(host_.count(Op::EditBegin), 1);
    EXPECT_EQ(host_.moves().size(), static_cast<std::size_t>(GetParam().movesOfTwoMore));
}

TEST_P(Skeleton, EveryLookupUsesUseCodeZero) {
    selectWorkable(GetParam().minimum);
    run(GetParam().command);
    ASSERT_GT(host_.count(Op::Lookup), 0);
    for (const standin::Call &call : host_.calls()) {
        if (call.op == Op::Lookup) {
            EXPECT_EQ(call.args[0], QB_USE_CODE);
        }
    }
}

#if !defined(_WIN32)
// A host that counts more points than memory can hold: the allocation fails, the user
// is told (where the command shows messages), and the edit is discarded.
TEST_P(Skeleton, FailedAllocationDiscardsTheEdit) {
#if defined(QUORBEL_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory at start, which a capped address space cannot hold";
#endif
    selectWorkable(GetParam().minimum);
    host_.setReportedCount(ElementKind::Point, INT_MAX);
    EXPECT_EXIT(runWithoutMemory(GetParam()), ::testing::ExitedWithCode(0), "");
}
#endif

INSTANTIATE_TEST_SUITE_P(Commands, Skeleton, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SkeletonCase> &row) {
                             return std::string(row.param.command);
                         });

}  // namespace
}  // namespace quorbel
