// The Windows device names, matched as Windows matches a file name against them.
#include "meshio/device_name.h"

#include <array>
#include <string>
#include <system_error>

#include "meshio/output_file.h"
#include "text/visible.h"

namespace quorbel::meshio {

namespace {

// The device names are ASCII, and Windows matches them without regard to the letters' case.
bool sameLetters(std::wstring_view name, std::wstring_view device) {
    if (name.size() != device.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        if ((c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c) != device[i]) {
            return false;
        }
    }
    return true;
}

// The number of a serial or parallel port: 1 to 9, or a Latin-1 superscript digit.
bool isPortNumber(wchar_t c) { return (c >= L'1' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3'; }

// A name as the wide text Windows has; on Linux, where only the tests ask, read as UTF-8.
std::wstring wideName(const std::filesystem::path &name) {
#ifdef _WIN32
    return name.native();
#else
    const std::u32string wide = name.u32string();
    return {wide.begin(), wide.end()};
#endif
}

}  // namespace

bool isWindowsDeviceName(std::wstring_view fileName) {
    std::wstring_view name = fileName;
    while (!name.empty() && (name.back() == L' ' || name.back() == L'.' || name.back() == L':')) {
        name.remove_suffix(1);
    }
    name = name.substr(0, name.find_first_of(L".:"));
    while (!name.empty() && name.back() == L' ') {
        name.remove_suffix(1);
    }
    constexpr std::array<std::wstring_view, 4> kDevices = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const std::wstring_view device : kDevices) {
        if (sameLetters(name, device)) {
            return true;
        }
    }
    return name.size() == 4 && (sameLetters(name.substr(0, 3), L"COM") || sameLetters(name.substr(0, 3), L"LPT")) &&
           isPortNumber(name[3]);
}

void refuseWindowsDeviceNames(const std::filesystem::path &given, const std::filesystem::path &path, PathOf kind) {
    const auto refuse = [&given](const std::filesystem::path &name, const char *what) {
        throw OutputFileError((name == given ? std::string() : text::visible(given) + ": ") + text::visible(name) +
                              " is a Windows device name, not " + what + ": give another name");
    };
    const std::filesystem::path name = path.filename();
    if (isWindowsDeviceName(wideName(name))) {
        refuse(name, kind == PathOf::File ? "a file" : "a folder");
    }
    const std::filesystem::path folder = path.parent_path();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        for (const std::filesystem::path &part : folder.relative_path()) {
            if (isWindowsDeviceName(wideName(part))) {
                refuse(part, "a folder");
            }
        }
    }
}

}  // namespace quorbel::meshio
