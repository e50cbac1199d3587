// What one run did to the system's clipboard, told apart from what other programs did
// to it meanwhile: the clipboard is the desktop's, shared by every program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorbel::cli {

enum class ClipboardChange {
    None,     // the clipboard did not change during the run
    Command,  // the command replaced it, and it still holds the command's content
    Other,    // another program changed or held it, and nothing on it is the command's
};

// "none", "command", "other": the report's words.
const char *clipboardChangeText(ClipboardChange change);

struct ClipboardOutcome {
    ClipboardChange change = ClipboardChange::None;
    std::optional<std::string> text;  // the command's text; only with Command
};

// Started before the command, finished after it. The command's content is told by its
// owner, the window the command names when it empties the clipboard, read with the
// content in one opening; the sequence number says whether anything changed at all. A
// change by another program that the command's copy then replaced is not seen: how much
// one replacement adds to the number is the system's (4 under Wine).
class ClipboardWatch {
  public:
    explicit ClipboardWatch(void *commandWindow);
    ClipboardOutcome finish() const;

  private:
    void *commandWindow_;
    std::uint32_t sequenceBefore_;
};

}  // namespace quorbel::cli
