// The names Windows takes for a device: matched as Windows matches them, and refused with a
// message that names the option's path and the device name in it.
#include "meshio/device_name.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

#include "meshio/output_file.h"
#include "tests/meshio/support.h"

namespace quorbel::meshio::test {
namespace {

// A wide name in a trace: ASCII as it is, anything else as \uXXXX.
std::string traced(std::wstring_view name) {
    std::string text;
    for (const wchar_t c : name) {
        char escape[8];
        static_cast<void>(std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c)));
        text += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(escape);
    }
    return text;
}

TEST(WindowsDeviceName, IsMatchedAsWindowsMatchesAFileName) {
    struct Row {
        std::wstring_view name;
        bool device;
    };
    const Row rows[] = {
        {L"NUL", true},
        {L"CON", true},
        {L"PRN", true},
        {L"AUX", true},
        {L"nul", true},
        {L"Aux", true},
        {L"cOn", true},
        {L"nul.obj", true},
        {L"Aux.svg", true},
        {L"PRN.tar.gz", true},
        {L"COM1", true},
        {L"COM1.txt", true},
        {L"com9.svg", true},
        {L"LPT1", true},
        {L"lpt9.json", true},
        // Windows counts the Latin-1 superscript digits as digits of a port's number.
        {L"COM\u00B9", true},
        {L"lpt\u00B2.svg", true},
        {L"COM\u00B3.obj", true},
        // Trailing spaces and dots go, and so do the spaces before an extension.
        {L"NUL.", true},
        {L"nul ", true},
        {L"NUL. . ", true},
        {L"con .svg", true},
        {L"COM1  .txt", true},
        {L"NUL:", true},
        {L"nul:.txt", true},
        // Names that only look like one.
        {L"", false},
        {L".", false},
        {L"..", false},
        {L"NULL", false},
        {L"nul2.svg", false},
        {L"nulled.obj", false},
        {L"NU", false},
        {L"CONSOLE.txt", false},
        {L"_nul.svg", false},
        {L" nul.svg", false},  // a leading space stays part of the name
        {L".nul", false},      // all extension, no name
        {L"out.nul", false},
        {L"COM", false},
        {L"COM0", false},
        {L"COM10", false},
        {L"LPT0.txt", false},
        {L"COMA", false},
        {L"COM\u2074", false},  // the superscript 4 lies outside Latin-1
        {L"COM\u00BC", false},  // a vulgar fraction is no digit
        {L"AUX1", false},
        {L"NUL1.obj", false},
        {L"n\u00FCl", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(traced(row.name));
        EXPECT_EQ(isWindowsDeviceName(row.name), row.device);
    }
}

// The message names the path as given, and the device name when the path holds more; a
// folder named so is refused only where it is not there, as none can be made.
TEST(WindowsDeviceName, IsRefusedNamingTheDeviceInThePath) {
    const ScratchDir dir;
    fs::create_directory(dir / "aux");
    const std::string root = dir.path().string();
    const fs::path port = fs::path(u8"LPT\u00B3.svg");
    struct Row {
        fs::path path;
        PathOf kind;
        std::optional<std::string> message;
    };
    const Row rows[] = {
        {"NUL", PathOf::File, "NUL is a Windows device name, not a file: give another name"},
        {"nul.d", PathOf::Folder, "nul.d is a Windows device name, not a folder: give another name"},
        {dir / "Aux.svg", PathOf::File,
         root + "/Aux.svg: Aux.svg is a Windows device name, not a file: give another name"},
        {dir / "con" / "x" / "a.svg", PathOf::File,
         root + "/con/x/a.svg: con is a Windows device name, not a folder: give another name"},
        {"COM1.txt/out", PathOf::Folder,
         "COM1.txt/out: COM1.txt is a Windows device name, not a folder: give another name"},
        {dir / port, PathOf::File,
         root + "/" + port.string() + ": " + port.string() +
             " is a Windows device name, not a file: give another name"},
        {dir / "aux" / "a.svg", PathOf::File, std::nullopt},
        {dir / "nulled.svg", PathOf::File, std::nullopt},
        {dir / "missing" / "a.svg", PathOf::File, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path.string());
        try {
            refuseWindowsDeviceNames(row.path, row.path, row.kind);
            EXPECT_FALSE(row.message) << "not refused";
        } catch (const OutputFileError &error) {
            EXPECT_EQ(std::optional<std::string>(error.what()), row.message);
        }
    }
}

}  // namespace
}  // namespace quorbel::meshio::test
