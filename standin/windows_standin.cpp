// The stand-in Windows layer: global memory, the text clipboard and the desktop
// rectangle, in memory, for the builds that do not run on Windows. A shared library,
// so that the module and the stand-in host see one clipboard, as they would see one
// system on Windows.
#include "standin/windows_standin.h"

#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace {

struct Block {
    std::vector<char> bytes;
    int locks = 0;
};

struct System {
    int desktopWidth = 1920;
    int desktopHeight = 1080;
    // Sleep advances this clock and nothing else, so that a test of waiting takes no time.
    std::uint64_t clockMilliseconds = 0;
    std::uint64_t heldByOtherUntil = 0;  // by the clock; OpenClipboard fails before it
    bool allocFails = false;
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    Block *text = nullptr;  // the clipboard's CF_TEXT block, owned by the clipboard
    std::set<Block *> blocks;
    int emptied = 0;  // EmptyClipboard calls that succeeded
    // One more for each emptying and each block set. Systems add their own amounts (4 a
    // copy under Wine); only that it changes may be relied on.
    DWORD sequence = 0;
};

System &windowsState() {
    static System instance;
    return instance;
}

Block *known(HGLOBAL handle) {
    auto *block = static_cast<Block *>(handle);
    return windowsState().blocks.count(block) != 0 ? block : nullptr;
}

void release(Block *block) {
    windowsState().blocks.erase(block);
    delete block;
}

HWND desktopWindow() {
    static char desktop;
    return reinterpret_cast<HWND>(&desktop);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (windowsState().allocFails) {
        return nullptr;
    }
    auto block = std::make_unique<Block>();
    block->bytes.assign(bytes, (flags & GMEM_ZEROINIT) != 0 ? 0 : '\xCD');
    windowsState().blocks.insert(block.get());
    return block.release();
}

LPVOID GlobalLock(HGLOBAL handle) {
    Block *block = known(handle);
    if (block == nullptr) {
        return nullptr;
    }
    ++block->locks;
    return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle) {
    Block *block = known(handle);
    if (block == nullptr || block->locks == 0) {
        return 0;
    }
    return --block->locks != 0;
}

SIZE_T GlobalSize(HGLOBAL handle) {
    const Block *block = known(handle);
    return block != nullptr ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    Block *block = known(handle);
    if (block == nullptr || block == windowsState().text) {
        return handle;  // not freed
    }
    release(block);
    return nullptr;
}

// Unbounded, as Windows' own: the caller sized the block for the text.
LPSTR lstrcpyA(LPSTR to, LPCSTR from) {
    std::memcpy(to, from, std::strlen(from) + 1);
    return to;
}

BOOL OpenClipboard(HWND owner) {
    System &s = windowsState();
    if (s.clockMilliseconds < s.heldByOtherUntil || s.open) {
        return 0;
    }
    s.open = true;
    s.opener = owner;
    return 1;
}

BOOL EmptyClipboard() {
    System &s = windowsState();
    if (!s.open) {
        return 0;
    }
    if (s.text != nullptr) {
        Block *old = s.text;
        s.text = nullptr;
        release(old);
    }
    s.owner = s.opener;
    ++s.emptied;
    ++s.sequence;
    return 1;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    System &s = windowsState();
    Block *block = known(data);
    if (!s.open || format != CF_TEXT || block == nullptr) {
        return nullptr;
    }
    if (s.text != nullptr && s.text != block) {
        release(s.text);
    }
    s.text = block;
    ++s.sequence;
    return data;
}

BOOL CloseClipboard() {
    System &s = windowsState();
    if (!s.open) {
        return 0;
    }
    s.open = false;
    s.opener = nullptr;
    return 1;
}

HANDLE GetClipboardData(UINT format) {
    const System &s = windowsState();
    return s.open && format == CF_TEXT ? s.text : nullptr;
}

HWND GetClipboardOwner() { return windowsState().owner; }

DWORD GetClipboardSequenceNumber() { return windowsState().sequence; }

void Sleep(DWORD milliseconds) { windowsState().clockMilliseconds += milliseconds; }

HWND GetDesktopWindow() { return desktopWindow(); }

BOOL GetClientRect(HWND window, RECT *rect) {
    if (window != desktopWindow() || rect == nullptr) {
        return 0;
    }
    *rect = {0, 0, windowsState().desktopWidth, windowsState().desktopHeight};
    return 1;
}

}  // extern "C"

namespace quorbel::windows_standin {

void setDesktopSize(int width, int height) {
    windowsState().desktopWidth = width;
    windowsState().desktopHeight = height;
}

void setClipboardHeldByOther(bool held) {
    System &s = windowsState();
    s.heldByOtherUntil = held ? std::numeric_limits<std::uint64_t>::max() : 0;
}

void holdClipboardByOtherFor(DWORD milliseconds) {
    System &s = windowsState();
    s.heldByOtherUntil = s.clockMilliseconds + milliseconds;
}

std::uint64_t sleptMilliseconds() { return windowsState().clockMilliseconds; }

std::optional<std::string> clipboardText() {
    const Block *text = windowsState().text;
    if (text == nullptr) {
        return std::nullopt;
    }
    const char *bytes = text->bytes.data();
    return std::string(bytes, strnlen(bytes, text->bytes.size()));
}

HWND clipboardOwner() { return windowsState().owner; }

void clearClipboard() {
    System &s = windowsState();
    if (s.text != nullptr) {
        Block *old = s.text;
        s.text = nullptr;
        release(old);
    }
    s.owner = nullptr;
    ++s.sequence;
}

bool clipboardOpen() { return windowsState().open; }

int clipboardEmptied() { return windowsState().emptied; }

int liveGlobalBlocks() {
    const System &s = windowsState();
    return static_cast<int>(s.blocks.size()) - (s.text != nullptr ? 1 : 0);
}

void setGlobalAllocFails(bool fails) { windowsState().allocFails = fails; }

}  // namespace quorbel::windows_standin
