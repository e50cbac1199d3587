// The system around the host as the stand-in host and the tests see it: the host's
// main window, the text clipboard and global memory. The real ones on Windows; the
// stand-in Windows layer's elsewhere.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quorbel::standin {

// A window handle that can own the clipboard: a message-only window on Windows.
void *hostWindow();

// The clipboard's text (CF_TEXT); nullopt when it holds none.
std::optional<std::string> clipboardText();
// Replaces the clipboard's content with `text`, as another program would.
void setClipboardText(const std::string &text);
// The window that last emptied the clipboard.
void *clipboardOwner();

// Gives this process a clipboard no other process shares, so that what it finds there is
// its own doing: on Windows a window station of its own, with a desktop for its windows
// (call it before the first window); elsewhere the stand-in clipboard is the process's
// own already. Why it could not, or nullopt.
std::optional<std::string> useOwnClipboard();

// How many times the clipboard's content was replaced so far (each replacement
// empties it first); nullopt where the system does not tell (Windows).
std::optional<int> clipboardReplacements();

// Global memory blocks allocated and neither freed nor handed to the clipboard;
// nullopt where the system does not tell (Windows).
std::optional<int> liveGlobalBlocks();

// While it lives, another program holds the clipboard open, so OpenClipboard fails.
// Given a length, the other program lets go once that time has passed: on Windows by
// the clock; in the stand-in layer once Sleep has waited that long, which takes no time.
class ClipboardHold {
  public:
    ClipboardHold();
    explicit ClipboardHold(std::chrono::milliseconds length);
    ~ClipboardHold();
    ClipboardHold(const ClipboardHold &) = delete;
    ClipboardHold &operator=(const ClipboardHold &) = delete;

    // When, by the steady clock, the other program had let go of a hold given a length,
    // waiting for it to: on Windows, where a loaded machine may let it go late. nullopt
    // in the stand-in layer, whose holds end by its own clock.
    std::optional<std::chrono::steady_clock::time_point> letGo();

  private:
    struct Holder;
    std::unique_ptr<Holder> holder_;
};

}  // namespace quorbel::standin
