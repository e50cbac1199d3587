// quorbel-host demo's work: every registered command on the shipped examples.
#pragma once

#include <filesystem>
#include <vector>

#include "standin/module.h"

namespace quorbel::cli {

// The first of `places` that is a folder: where the demo finds its examples. None is a
// UsageError naming them all.
std::filesystem::path findExamples(const std::vector<std::filesystem::path> &places);

// Runs every registered command on the shipped examples; prints a line each and writes
// each picture into `outputDirectory`. Gives the exit status.
int runDemo(const standin::LoadedModule &module, const std::filesystem::path &examples,
            const std::filesystem::path &outputDirectory);

}  // namespace quorbel::cli
