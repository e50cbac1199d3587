// Copying text to the clipboard: the real clipboard on Windows, the stand-in layer's
// elsewhere.
#include "host/clipboard.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "standin/system.h"

#if !defined(_WIN32)
#include "standin/windows_standin.h"
#endif

namespace quorbel {
namespace {

QbHostDisplayInfo hostDisplay() { return {nullptr, standin::hostWindow()}; }

// No block may be left behind, where the system can tell.
void expectNoLiveBlocks() {
    if (const std::optional<int> live = standin::liveGlobalBlocks()) {
        EXPECT_EQ(*live, 0);
    }
}

TEST(CopyTextToClipboard, ReplacesTheClipboardWithTheText) {
    const QbHostDisplayInfo display = hostDisplay();
    for (const char *text : {"90", "0.3333333333333333", "", "-1.797693134862316e+308"}) {
        SCOPED_TRACE(text);
        standin::setClipboardText("something else");
        EXPECT_EQ(copyTextToClipboard(display, text), kClipboardCopied);
        EXPECT_EQ(standin::clipboardText(), std::optional<std::string>(text));
        EXPECT_EQ(standin::clipboardOwner(), display.window);
        expectNoLiveBlocks();
    }
}

TEST(CopyTextToClipboard, FailsWhileAnotherProgramHoldsTheClipboard) {
    const QbHostDisplayInfo display = hostDisplay();
    standin::setClipboardText("kept");
    {
        const standin::ClipboardHold hold;
        EXPECT_EQ(copyTextToClipboard(display, "42"), kClipboardFailed);
        expectNoLiveBlocks();  // the block was freed
    }
    EXPECT_EQ(standin::clipboardText(), std::optional<std::string>("kept"));
}

// Another program's hold of a moment is waited out; one that outlasts the retries is
// the clipboard error, with the clipboard as it was. On Windows the other program lets
// go by the clock, which a loaded machine stretches, so there a copy is judged by when
// the hold did end: copied if it ended well within the retries' 45 ms, failed if the
// copy was over before the hold could end, and either in between.
TEST(CopyTextToClipboard, WaitsOutOnlyABriefHoldByAnotherProgram) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    const QbHostDisplayInfo display = hostDisplay();
    // A pause's worth short of the retries' span, in case a pause ends early.
    constexpr milliseconds kSurelyWaitedOut(30);
    struct Case {
        milliseconds hold;
        int expected;
    };
    for (const Case &c : {Case{milliseconds(5), kClipboardCopied}, Case{milliseconds(500), kClipboardFailed}}) {
        SCOPED_TRACE(c.hold.count());
        standin::setClipboardText("kept");
        const steady_clock::time_point start = steady_clock::now();
        int copied = kClipboardFailed;
        steady_clock::time_point end;
        std::optional<steady_clock::time_point> letGo;
        {
            standin::ClipboardHold hold(c.hold);
            copied = copyTextToClipboard(display, "42");
            end = steady_clock::now();
            letGo = hold.letGo();
        }
        if (!letGo) {
            EXPECT_EQ(copied, c.expected);
        } else if (*letGo < start + kSurelyWaitedOut) {
            EXPECT_EQ(copied, kClipboardCopied) << "let go after " << (*letGo - start) / milliseconds(1) << " ms";
        } else if (end < start + c.hold) {
            EXPECT_EQ(copied, kClipboardFailed) << "over after " << (end - start) / milliseconds(1) << " ms";
        }
        EXPECT_EQ(standin::clipboardText(), std::optional<std::string>(copied == kClipboardCopied ? "42" : "kept"));
        expectNoLiveBlocks();
    }
}

#if !defined(_WIN32)
// By the stand-in layer's clock: every pause is taken before the last attempt, and the
// whole wait stays under a tenth of a second.
TEST(CopyTextToClipboard, RetriesForUnderATenthOfASecond) {
    const QbHostDisplayInfo display = hostDisplay();
    constexpr unsigned kLongestWaitedOut = (kClipboardOpenAttempts - 1) * kClipboardRetryPauseMilliseconds;
    static_assert(kLongestWaitedOut < 100);
    struct Case {
        unsigned hold;
        int expected;
        std::uint64_t slept;
    };
    for (const Case &c : {Case{0, kClipboardCopied, 0}, Case{1, kClipboardCopied, kClipboardRetryPauseMilliseconds},
                          Case{kLongestWaitedOut, kClipboardCopied, kLongestWaitedOut},
                          Case{kLongestWaitedOut + 1, kClipboardFailed, kLongestWaitedOut}}) {
        SCOPED_TRACE(c.hold);
        const std::uint64_t before = windows_standin::sleptMilliseconds();
        windows_standin::holdClipboardByOtherFor(c.hold);
        EXPECT_EQ(copyTextToClipboard(display, "42"), c.expected);
        windows_standin::setClipboardHeldByOther(false);
        EXPECT_EQ(windows_standin::sleptMilliseconds() - before, c.slept);
        EXPECT_FALSE(windows_standin::clipboardOpen());
        expectNoLiveBlocks();
    }
}

TEST(CopyTextToClipboard, FailsWithoutGlobalMemory) {
    const QbHostDisplayInfo display = hostDisplay();
    standin::setClipboardText("kept");
    windows_standin::setGlobalAllocFails(true);
    EXPECT_EQ(copyTextToClipboard(display, "42"), kClipboardFailed);
    windows_standin::setGlobalAllocFails(false);
    EXPECT_EQ(standin::clipboardText(), std::optional<std::string>("kept"));
    EXPECT_FALSE(windows_standin::clipboardOpen());
}
#endif

}  // namespace
}  // namespace quorbel
