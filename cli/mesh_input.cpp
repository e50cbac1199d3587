// The mesh a verb reads: a file by its name's ending, or standard input in the format given.
#include "cli/mesh_input.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/input_error.h"
#include "meshio/read_file.h"
#include "text/visible.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace quorbel::cli {

namespace {

// Turns what the user typed into a mesh: pathArgument makes the path, parseFormat the optional
// format, and readMesh reads the named file or, for "-", standard input. A MeshFileError from
// reading or parsing leaves readMesh as a UsageError. This flag is the only state shared between
// calls; outside Windows, markStandardInputClosed has to set it before readMesh runs, and nothing
// clears it.
bool gInputClosed = false;

bool standardInputClosed() {
#if defined(_WIN32)
    // A process started without one has no handle.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Windows is asked afresh at each call, so the flag plays no part there.
    return input == nullptr || input == INVALID_HANDLE_VALUE;
#else
    return gInputClosed;
#endif
}

}  // namespace

void markStandardInputClosed() { gInputClosed = true; }

std::filesystem::path pathArgument(const std::string &text) {
#if defined(_WIN32)
    // The u8string is what marks the bytes as UTF-8; a plain std::string would be read in the
    // system's narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

// Only the bare "-" matches; "./-" still names a file.
bool isStandardStream(const std::filesystem::path &path) { return path == "-"; }

std::string meshName(const std::filesystem::path &path) {
    return isStandardStream(path) ? "standard input" : text::visible(path);
}

// The match is exact, so "OBJ" gives std::nullopt.
std::optional<meshio::Format> parseFormat(std::string_view text) {
    if (text == "obj") {
        return meshio::Format::Obj;
    }
    if (text == "lwo") {
        return meshio::Format::Lwo2;
    }
    return std::nullopt;
}

meshio::MeshFile readMesh(const std::filesystem::path &path, std::optional<meshio::Format> format,
                          std::uint64_t inputLimit, meshio::Polygons polygons) {
    try {
        if (!isStandardStream(path)) {
            // For a file the format is only a cross-check: "lwo" given with a name ending in .obj
            // is refused before the file is read.
            if (format && *format != meshio::formatOf(path)) {
                throw InputError(Input::Format, text::visible(path) + " is not of the format given; its name says " +
                                                    (meshio::formatOf(path) == meshio::Format::Obj ? "obj" : "lwo"));
            }
            return meshio::MeshFile::readKeeping(path, polygons);
        }
        // Standard input has no name to take a format from. This check also makes the later
        // *format valid.
        if (!format) {
            throw InputError(InputText("a mesh on standard input (-) needs ") + Input::Format + " obj or " +
                             Input::Format + " lwo");
        }
        if (standardInputClosed()) {
            throw UsageError("standard input: cannot be read: it is closed");
        }
#if defined(_WIN32)
        // LWO2 is binary: no line endings may be rewritten on the way in.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        std::string bytes;
        try {
            bytes = meshio::readStream(0, "standard input", inputLimit);
        } catch (const meshio::InputTooLargeError &error) {
            throw InputError(InputText(error.what() + std::string(", the most ")) + Input::InputLimit +
                             " lets it be read");
        } catch (const meshio::InputFileError &error) {
            throw UsageError(error.what());
        }
        return meshio::MeshFile::parse(std::move(bytes), *format, "standard input", polygons);
    } catch (const meshio::MeshFileError &error) {
        throw UsageError(error.what());
    }
}

}  // namespace quorbel::cli
