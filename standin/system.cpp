/*
 * Gives tests one view of the system around the host, with two sets of bodies chosen at compile
 * time: real Windows calls, or forwards to the in-memory layer. Setting the text and the
 * ClipboardHold members are written once for both, since that layer offers the same global memory
 * and clipboard functions. A hold keeps the clipboard busy from construction to destruction, or
 * until its length runs out. On Windows useOwnClipboard has to run before hostWindow or a hold
 * creates a window.
 */
#include "standin/system.h"

#include <cstring>
#include <string>

#include "interface/windows_api.h"

#if defined(_WIN32)
#include <condition_variable>
#include <mutex>
#include <thread>
#else
#include "standin/windows_standin.h"
#endif

namespace quorbel::standin {

#if defined(_WIN32)

namespace {

HWND messageWindow() {
    // "STATIC" is a system class: no class of our own to register.
    return CreateWindowExA(0, "STATIC", "Quorbel stand-in host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
}

}  // namespace

void *hostWindow() {
    // Created on the first call and kept. Windows ties a window to the thread that made it, so
    // that thread has to outlive its use.
    static HWND window = messageWindow();
    return window;
}

std::optional<std::string> clipboardText() {
    if (OpenClipboard(nullptr) == 0) {
        // A clipboard that another window holds open also reads as nullopt, just like one without
        // text.
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const auto *bytes = static_cast<const char *>(GlobalLock(data))) {
            // The block can be larger than its text, so the length stops at the first null and
            // never passes the block's end: "abc" in a 16-byte block gives 3 characters.
            text = std::string(bytes, strnlen(bytes, GlobalSize(data)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void *clipboardOwner() { return GetClipboardOwner(); }

std::optional<std::string> useOwnClipboard() {
    const auto failed = [](const char *what) {
        return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
    };
    // A window station holds a clipboard; one named for this process is this process's.
    const std::wstring name = L"quorbel-host-" + std::to_wstring(GetCurrentProcessId());
    HWINSTA station = CreateWindowStationW(name.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
    if (station == nullptr) {
        return failed("no window station of its own");
    }
    // CreateDesktopW creates in the process's current window station, so the switch has to come
    // first.
    if (SetProcessWindowStation(station) == 0) {
        return failed("its window station could not be taken");
    }
    HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop == nullptr) {
        return failed("no desktop in its window station");
    }
    // Windows refuses this once the calling thread has a window.
    if (SetThreadDesktop(desktop) == 0) {
        return failed("its desktop could not be taken");
    }
    return std::nullopt;
}

std::optional<int> liveGlobalBlocks() { return std::nullopt; }

std::optional<int> clipboardReplacements() { return std::nullopt; }

// A thread of its own with a window of its own: Windows refuses OpenClipboard to any
// other thread while this one has the clipboard open.
struct ClipboardHold::Holder {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    std::optional<std::chrono::steady_clock::time_point> closed;
    std::thread thread;

    explicit Holder(std::optional<std::chrono::milliseconds> length) {
        thread = std::thread([this, length] {
            HWND window = messageWindow();
            const BOOL opened = OpenClipboard(window);
            std::unique_lock lock(mutex);
            // Set only after the OpenClipboard attempt, so the constructor does not return before
            // it was made.
            holding = true;
            changed.notify_all();
            if (length) {
                // Ends at the length or at release, whichever is first: a 500 ms hold destroyed
                // after 20 ms ends then.
                changed.wait_for(lock, *length, [this] { return release; });
            } else {
                changed.wait(lock, [this] { return release; });
            }
            if (opened != 0) {
                CloseClipboard();
            }
            closed = std::chrono::steady_clock::now();
            changed.notify_all();
            DestroyWindow(window);
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return holding; });
    }

    std::optional<std::chrono::steady_clock::time_point> letGo() {
        std::unique_lock lock(mutex);
        // Without a length, only the destructor starts the closing, so this call would wait
        // forever on such a hold.
        changed.wait(lock, [this] { return closed.has_value(); });
        return closed;
    }

    ~Holder() {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
        // The thread uses the members above, so it has to end before they are destroyed.
        thread.join();
    }
};

#else

void *hostWindow() {
    static char window;
    return &window;
}

// Reads the layer's state without opening the clipboard, so it works during a hold too.
std::optional<std::string> clipboardText() { return windows_standin::clipboardText(); }

void *clipboardOwner() { return windows_standin::clipboardOwner(); }

std::optional<std::string> useOwnClipboard() { return std::nullopt; }

std::optional<int> liveGlobalBlocks() { return windows_standin::liveGlobalBlocks(); }

std::optional<int> clipboardReplacements() { return windows_standin::clipboardEmptied(); }

struct ClipboardHold::Holder {
    explicit Holder(std::optional<std::chrono::milliseconds> length) {
        if (length) {
            windows_standin::holdClipboardByOtherFor(static_cast<DWORD>(length->count()));
        } else {
            windows_standin::setClipboardHeldByOther(true);
        }
    }
    static std::optional<std::chrono::steady_clock::time_point> letGo() { return std::nullopt; }
    // The layer keeps a single deadline, so this ends any other hold as well.
    ~Holder() { windows_standin::setClipboardHeldByOther(false); }
};

#endif

void setClipboardText(const std::string &text) {
    // SetClipboardData needs a movable block; the extra byte holds the terminator, so "abc" takes
    // 4.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
    if (block == nullptr) {
        return;
    }
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    // EmptyClipboard makes the opening window the owner, so clipboardOwner then returns
    // hostWindow.
    if (OpenClipboard(static_cast<HWND>(hostWindow())) == 0) {
        // The block is still ours here; once SetClipboardData takes it, it must not be freed.
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

ClipboardHold::ClipboardHold() : holder_(std::make_unique<Holder>(std::nullopt)) {}
ClipboardHold::ClipboardHold(std::chrono::milliseconds length) : holder_(std::make_unique<Holder>(length)) {}
// Defined here because unique_ptr needs the complete Holder to delete it.
ClipboardHold::~ClipboardHold() = default;
std::optional<std::chrono::steady_clock::time_point> ClipboardHold::letGo() { return holder_->letGo(); }

}  // namespace quorbel::standin
