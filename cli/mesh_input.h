// The files a verb is given: paths as typed, and the mesh read from a file or from
// standard input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "meshio/mesh_file.h"
#include "meshio/read_file.h"

namespace quorbel::cli {

// A path as the user typed it: UTF-8 text on every system, so that on Windows a name
// outside the ANSI code page names the file it spells.
std::filesystem::path pathArgument(const std::string &text);

// "-" in place of a file: standard input for --mesh and info, standard output for
// --output, --svg and --json.
bool isStandardStream(const std::filesystem::path &path);

// Reads a mesh file, or standard input for "-" (its format then given by `format`, which
// for a file must match its name's ending when given), of which no more than
// `inputLimit` bytes are read; `polygons` as MeshFile::readKeeping takes it. Throws
// InputError or UsageError.
meshio::MeshFile readMesh(const std::filesystem::path &path, std::optional<meshio::Format> format,
                          std::uint64_t inputLimit = meshio::kStreamLimit,
                          meshio::Polygons polygons = meshio::Polygons::Kept);
// Tells readMesh that standard input was closed when the tool started: main holds its
// number open on /dev/null then, so that no file the tool opens takes it, and reading it
// is an error rather than an empty mesh. On Windows a closed one is seen as it is read.
void markStandardInputClosed();
// "obj" or "lwo"; std::nullopt for anything else.
std::optional<meshio::Format> parseFormat(std::string_view text);
// What error messages call a mesh path: "standard input" for "-".
std::string meshName(const std::filesystem::path &path);

}  // namespace quorbel::cli
