// Copying text to the clipboard: the real clipboard on Windows, the stand-in layer's
// elsewhere.
#include "host/clipboard.h"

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

#if !defined(_WIN32)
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
