// Controls of the stand-in Windows layer, for the stand-in host and the tests: the
// desktop size, a clipboard that can be read and held by another program, and the
// global memory blocks still alive. Not present on Windows, where the system answers.
#pragma once

#if !defined(_WIN32)

#include <cstdint>
#include <optional>
#include <string>

#include "interface/windows_api.h"

namespace quorbel::windows_standin {

// The desktop's client rectangle is (0, 0, width, height); 1920 by 1080 at start.
QUORBEL_WINDOWS_API void setDesktopSize(int width, int height);

// While held, OpenClipboard fails as it does when another program has it open.
QUORBEL_WINDOWS_API void setClipboardHeldByOther(bool held);
// Held by another program from now until Sleep has passed `milliseconds` more.
QUORBEL_WINDOWS_API void holdClipboardByOtherFor(DWORD milliseconds);
// The time every Sleep so far asked for: the layer's clock, which nothing else moves.
QUORBEL_WINDOWS_API std::uint64_t sleptMilliseconds();

// The clipboard's CF_TEXT content, up to its first zero; nullopt when it holds none.
QUORBEL_WINDOWS_API std::optional<std::string> clipboardText();
// The window named when the clipboard was last emptied: its owner.
QUORBEL_WINDOWS_API HWND clipboardOwner();
// Empties the clipboard, as another program would (no owner is left, and its sequence
// number changes), and releases its block.
QUORBEL_WINDOWS_API void clearClipboard();
// Whether some window has the clipboard open now.
QUORBEL_WINDOWS_API bool clipboardOpen();
// How many times the clipboard was emptied, as every replacement of its content begins.
QUORBEL_WINDOWS_API int clipboardEmptied();

// Blocks from GlobalAlloc neither freed nor handed to the clipboard.
QUORBEL_WINDOWS_API int liveGlobalBlocks();
// While set, GlobalAlloc gives no block.
QUORBEL_WINDOWS_API void setGlobalAllocFails(bool fails);

}  // namespace quorbel::windows_standin

#endif
