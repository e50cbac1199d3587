// The file names that Windows takes for a device in every folder, so that no file can bear them.
#pragma once

#include <filesystem>
#include <string_view>

namespace quorbel::meshio {

// Whether Windows opens a device for a file of this name (a last path component, not a
// path): CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, also with the superscript
// digits ¹, ² and ³, which Windows counts as digits there; in any case, with any extension
// ("nul.obj", "Aux.tar.gz"), and with the spaces, dots and colons that Windows drops from
// the end of a name or before its extension ("con .svg", "NUL."). Pure, and defined on
// every system so that the rule can be tested anywhere; the tool applies it on Windows
// alone, where "nul.obj" on Linux is a file like any other.
bool isWindowsDeviceName(std::wstring_view fileName);

// What a path is to name, in the message that refuses it.
enum class PathOf { File, Folder };

// Refuses a path to a file or a folder that Windows would take for a device: its own
// name is a device name, or a folder on the way to it is not there and has one (no such
// folder can be made; one made round Windows' names is there, and serves). The message
// names `given`, as the user gave it, and the device name. Throws OutputFileError. The
// names are read as wide text: on Linux, where only the tests call it, in UTF-8.
void refuseWindowsDeviceNames(const std::filesystem::path &given, const std::filesystem::path &path, PathOf kind);

}  // namespace quorbel::meshio
