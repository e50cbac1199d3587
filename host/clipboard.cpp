/*
 * Hands a copy of the text to the system clipboard in a global memory block. The block is filled
 * before the clipboard is opened, which keeps the time short in which other programs are shut out.
 */
#include "host/clipboard.h"

#include <cstring>

#include "interface/windows_api.h"

namespace quorbel {

bool openClipboardBriefly(void *window) {
    for (int attempt = 1;; ++attempt) {
        // Every failure is retried alike, whatever its cause.
        if (OpenClipboard(static_cast<HWND>(window)) != 0) {
            return true;
        }
        if (attempt == kClipboardOpenAttempts) {
            return false;
        }
        Sleep(kClipboardRetryPauseMilliseconds);
    }
}

int copyTextToClipboard(const QbHostDisplayInfo &display, const char *text) {
    // Movable and zeroed, exactly the text and its terminator.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::strlen(text) + 1);
    if (block == nullptr) {
        return kClipboardFailed;
    }
    auto *bytes = static_cast<LPSTR>(GlobalLock(block));
    if (bytes == nullptr) {
        GlobalFree(block);
        return kClipboardFailed;
    }
    lstrcpyA(bytes, text);
    // The block must be unlocked before the clipboard is closed.
    GlobalUnlock(block);
    // Until SetClipboardData the block still belongs to this function, so giving up here has to
    // free it.
    if (!openClipboardBriefly(display.window)) {
        GlobalFree(block);
        return kClipboardFailed;
    }
    // From here the block is the system's.
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    return kClipboardCopied;
}

}  // namespace quorbel
