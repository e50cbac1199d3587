// What the tool tells of a run's clipboard while other programs use it too, with the
// stand-in Windows layer's clipboard and its sequence number.
#include "cli/clipboard_watch.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "cli/run_report.h"
#include "host/clipboard.h"
#include "interface/windows_api.h"
#include "standin/system.h"
#include "standin/windows_standin.h"

namespace quorbel::cli {
namespace {

HWND otherProgramsWindow() {
    static char window;
    return reinterpret_cast<HWND>(&window);
}

// Another program replaces the clipboard's text, naming its own window.
void otherProgramCopies(const char *text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::strlen(text) + 1);
    lstrcpyA(static_cast<LPSTR>(GlobalLock(block)), text);
    GlobalUnlock(block);
    ASSERT_NE(OpenClipboard(otherProgramsWindow()), 0);
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

void commandCopies(const char *text) {
    ASSERT_EQ(copyTextToClipboard({nullptr, standin::hostWindow()}, text), kClipboardCopied);
}

TEST(ClipboardWatch, TellsTheCommandsTextFromAnotherProgramsChange) {
    struct Case {
        const char *name;
        std::function<void()> during;
        ClipboardChange change;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"nothing", [] {}, ClipboardChange::None, std::nullopt},
        {"the command copies", [] { commandCopies("90"); }, ClipboardChange::Command, "90"},
        // The text is what was there before: only the sequence number shows the copy.
        {"the command copies the text already there", [] { commandCopies("before"); }, ClipboardChange::Command,
         "before"},
        {"another program copies", [] { otherProgramCopies("0.01"); }, ClipboardChange::Other, std::nullopt},
        {"another program empties it", [] { windows_standin::clearClipboard(); }, ClipboardChange::Other, std::nullopt},
        {"another program copies after the command",
         [] {
             commandCopies("90");
             otherProgramCopies("0.01");
         },
         ClipboardChange::Other, std::nullopt},
        // What the command put there last is its own, whatever came before it.
        {"another program copies before the command",
         [] {
             otherProgramCopies("0.01");
             commandCopies("90");
         },
         ClipboardChange::Command, "90"},
        {"another program holds it for a moment after the command",
         [] {
             commandCopies("90");
             windows_standin::holdClipboardByOtherFor(5);
         },
         ClipboardChange::Command, "90"},
        {"another program holds it after the command",
         [] {
             commandCopies("90");
             windows_standin::setClipboardHeldByOther(true);
         },
         ClipboardChange::Other, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        standin::setClipboardText("before");
        const ClipboardWatch watch(standin::hostWindow());
        c.during();
        const ClipboardOutcome outcome = watch.finish();
        windows_standin::setClipboardHeldByOther(false);
        EXPECT_EQ(outcome.change, c.change);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_FALSE(windows_standin::clipboardOpen());
    }
}

// A run whose value another program replaced says so, in its text and its JSON.
TEST(ClipboardWatch, AReportTellsOfAnotherProgramsChange) {
    RunReport report;
    report.command = "GetLength";
    report.messages.push_back({standin::Op::Info, "2", std::string("Copied")});
    report.clipboardChange = ClipboardChange::Other;
    report.outcome = RunOutcome::Done;
    report.measurement = "the path through points 0 and 1";
    // The value is not known to be the command's, so the last line gives none.
    EXPECT_EQ(describeRun(report),
              "info: 2 | Copied\nclipboard: changed by another program during the run\n"
              "measured: the path through points 0 and 1\n");
    EXPECT_NE(runJson(report).find(R"("clipboard":null,"clipboardChange":"other",)"), std::string::npos)
        << runJson(report);
}

}  // namespace
}  // namespace quorbel::cli
