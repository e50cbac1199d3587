// Putting text on the system clipboard, owned by the host's main window.
#pragma once

#include "interface/host_api.h"

namespace quorbel {

inline constexpr int kClipboardCopied = 0;
inline constexpr int kClipboardFailed = 1;

// Replaces the clipboard's whole content with `text` as plain 8-bit text (CF_TEXT),
// naming display.window as the clipboard's owner. kClipboardCopied when the text was
// placed; kClipboardFailed when no global memory could be had or the clipboard stays
// held by another program (see openClipboardBriefly), and then no global memory is left
// behind. A failure to empty or set the clipboard once it is open is not detected.
int copyTextToClipboard(const QbHostDisplayInfo &display, const char *text);

// The attempts to open a clipboard that another program has open, and the pause after
// each failed one but the last: about 45 ms of waiting in all, under a tenth of a second
// also where a pause is rounded up to Windows' default tick of 15.6 ms.
inline constexpr int kClipboardOpenAttempts = 4;
inline constexpr unsigned kClipboardRetryPauseMilliseconds = 15;

// Opens the clipboard for `window` (an HWND), trying again after a pause while another
// program has it open, as a clipboard manager or a second program copying does for a
// moment. True when it is open, and then the caller closes it.
bool openClipboardBriefly(void *window);

}  // namespace quorbel
