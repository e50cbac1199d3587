// Putting text on the system clipboard, owned by the host's main window.
#pragma once

#include "interface/host_api.h"

namespace quorbel {

inline constexpr int kClipboardCopied = 0;
inline constexpr int kClipboardFailed = 1;

// Replaces the clipboard's whole content with `text` as plain 8-bit text (CF_TEXT),
// naming display.window as the clipboard's owner. kClipboardCopied when the text was
// placed; kClipboardFailed when no global memory could be had or the clipboard is held
// by another program, and then no global memory is left behind. A failure to empty or
// set the clipboard once it is open is not detected.
int copyTextToClipboard(const QbHostDisplayInfo &display, const char *text);

}  // namespace quorbel
