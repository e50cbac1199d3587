#include "cli/clipboard_watch.h"

#include <cstring>

#include "host/clipboard.h"
#include "interface/windows_api.h"

namespace quorbel::cli {

const char *clipboardChangeText(ClipboardChange change) {
    switch (change) {
    case ClipboardChange::None: return "none";
    case ClipboardChange::Command: return "command";
    case ClipboardChange::Other: return "other";
    }
    return "other";
}

ClipboardWatch::ClipboardWatch(void *commandWindow)
    : commandWindow_(commandWindow), sequenceBefore_(GetClipboardSequenceNumber()) {}

ClipboardOutcome ClipboardWatch::finish() const {
    if (GetClipboardSequenceNumber() == sequenceBefore_) {
        return {};
    }
    // With the command's window, not none: Wine lets a second opener with the same
    // window take the clipboard from the first, and every reader without one is the same.
    if (!openClipboardBriefly(commandWindow_)) {
        return {ClipboardChange::Other, std::nullopt};
    }
    ClipboardOutcome outcome{ClipboardChange::Other, std::nullopt};
    if (GetClipboardOwner() == static_cast<HWND>(commandWindow_)) {
        outcome.change = ClipboardChange::Command;
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            if (const auto *bytes = static_cast<const char *>(GlobalLock(data))) {
                outcome.text = std::string(bytes, strnlen(bytes, GlobalSize(data)));
                GlobalUnlock(data);
            }
        }
    }
    CloseClipboard();
    return outcome;
}

}  // namespace quorbel::cli
