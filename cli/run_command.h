// quorbel-host run's work: one command on a mesh file, from input already parsed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cli/input_error.h"
#include "cli/output_set.h"
#include "cli/picture/picture.h"
#include "cli/run_report.h"
#include "meshio/mesh_file.h"
#include "meshio/read_file.h"
#include "standin/host.h"
#include "standin/module.h"

namespace quorbel::cli {

// Where the work tells what it makes of an input it takes otherwise than as typed.
using InputNote = std::function<void(Input input, const std::string &text)>;

struct RunOptions {
    std::string command;
    std::filesystem::path mesh;                       // "-" for standard input
    std::optional<meshio::Format> format;             // the mesh's format, needed for standard input
    std::uint64_t inputLimit = meshio::kStreamLimit;  // the most bytes read of standard input
    std::optional<std::string> layers;                // "N,M,...": the layers' numbers; else every layer
    // Each list as given, or "@FILE" for a file that holds it. Indices run across the
    // file's layers; a list item is an index, a range "A-B" (from A to B, either way) or "all".
    // One of them at most: the host has one selection, and the command line refuses a second.
    std::optional<std::string> selectPoints;    // "I,J,..."
    std::optional<std::string> selectPolygons;  // "I,J,..."
    std::optional<std::string> selectEdges;     // "A-B,C-D,..."
    std::optional<std::string> selectSet;       // a point selection set's name
    std::optional<int> mode;                    // QB_MODE_*; else from the selection given
    unsigned build = standin::Host::kDefaultBuild;
    std::string argument;
    // Actions as parsePanelScript reads them, but with controls named by label, by
    // "#N" counted from 0, or, when unlabelled, by their type ("choice").
    std::string panel;
    std::optional<std::filesystem::path> output;  // "-" for standard output
    bool convert = false;                         // --output may be of the other format, losing what it cannot hold
    std::optional<std::filesystem::path> svg;     // "-" for standard output
    View view = View::Auto;
    // --json's file, staged with the others, or "-": the JSON report takes standard
    // output, which --output - or --svg - then cannot.
    std::optional<std::filesystem::path> json;
    InputNote note;  // none: the notes are not told
};

// Loads the mesh, sets up the selection, runs the command once, and, when it did its
// work, stages the mesh and the picture the options ask for in `files`, whose targets
// the caller declared and checked. Commits nothing. Throws UsageError for
// bad input and standin::ModuleError for a module the host rejects.
RunReport runCommand(const standin::LoadedModule &module, const RunOptions &options, OutputSet &files);

}  // namespace quorbel::cli
