// The Windows calls the module and the tool make for the clipboard and the desktop:
// Windows' own on Windows; elsewhere the same names and signatures, answered by the
// stand-in layer (standin/windows_standin), so that each has one code path.
#pragma once

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#else

#include <cstddef>
#include <cstdint>

#if defined(QUORBEL_BUILDING_WINDOWS_STANDIN)
#define QUORBEL_WINDOWS_API __attribute__((visibility("default")))
#else
#define QUORBEL_WINDOWS_API
#endif

extern "C" {

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using SIZE_T = std::size_t;
using HANDLE = void *;
using HGLOBAL = void *;
using HWND = struct HWND__ *;
using LPVOID = void *;
using LPSTR = char *;
using LPCSTR = const char *;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT CF_TEXT = 1;

// Global memory: a block from GlobalAlloc belongs to the caller until it is freed or
// handed to the clipboard. GlobalFree returns null when it freed the block.
QUORBEL_WINDOWS_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
QUORBEL_WINDOWS_API LPVOID GlobalLock(HGLOBAL block);
QUORBEL_WINDOWS_API BOOL GlobalUnlock(HGLOBAL block);
QUORBEL_WINDOWS_API HGLOBAL GlobalFree(HGLOBAL block);
QUORBEL_WINDOWS_API SIZE_T GlobalSize(HGLOBAL block);
QUORBEL_WINDOWS_API LPSTR lstrcpyA(LPSTR to, LPCSTR from);

// The clipboard: opened by one window at a time; SetClipboardData takes the block.
QUORBEL_WINDOWS_API BOOL OpenClipboard(HWND owner);
QUORBEL_WINDOWS_API BOOL EmptyClipboard();
QUORBEL_WINDOWS_API HANDLE SetClipboardData(UINT format, HANDLE data);
QUORBEL_WINDOWS_API BOOL CloseClipboard();
// The clipboard's block of a format, owned by the clipboard; null when it holds none or
// is not open.
QUORBEL_WINDOWS_API HANDLE GetClipboardData(UINT format);
// The window named when the clipboard was last emptied; null for none.
QUORBEL_WINDOWS_API HWND GetClipboardOwner();
// A number that changes whenever the clipboard's content changes or it is emptied, by
// any program; how much one replacement adds is the system's.
QUORBEL_WINDOWS_API DWORD GetClipboardSequenceNumber();

// Suspends the calling thread for at least `milliseconds`.
QUORBEL_WINDOWS_API void Sleep(DWORD milliseconds);

// The desktop window and its client rectangle.
QUORBEL_WINDOWS_API HWND GetDesktopWindow();
QUORBEL_WINDOWS_API BOOL GetClientRect(HWND window, RECT *rect);

}  // extern "C"

#endif
