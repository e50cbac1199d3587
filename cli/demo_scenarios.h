// quorbel-host demo's work: every registered command on the shipped examples.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/output_set.h"
#include "standin/module.h"

namespace quorbel::cli {

// The output folder, made for the demo and removed again, if still empty, when the
// demo fails: a failed demo leaves nothing behind. Throws InputError for a folder that
// cannot be made.
class MadeFolder {
  public:
    explicit MadeFolder(const std::filesystem::path &folder);
    ~MadeFolder();
    MadeFolder(const MadeFolder &) = delete;
    MadeFolder &operator=(const MadeFolder &) = delete;
    void keep() { kept_ = true; }

  private:
    std::filesystem::path folder_;
    bool made_ = false;
    bool kept_ = false;
};

// The first of `places` that is a folder: where the demo finds its examples. None is an
// InputError naming them all.
std::filesystem::path findExamples(const std::vector<std::filesystem::path> &places);

// A picture the demo draws: the example it runs on and the file it writes.
struct DemoPicture {
    std::string example;            // the example's file name
    std::filesystem::path mesh;     // the example in the examples folder
    std::filesystem::path picture;  // in the output folder
};

// The pictures of the commands `module` registers, for the examples in `examples`, which
// must be a folder.
std::vector<DemoPicture> demoPictures(const standin::LoadedModule &module, const std::filesystem::path &examples,
                                      const std::filesystem::path &outputDirectory);

// Runs every registered command on the shipped examples; prints a line each, stages each
// picture in `files`, whose targets the caller declared from demoPictures and checked,
// and commits them. Gives the exit status.
int runDemo(const standin::LoadedModule &module, const std::filesystem::path &examples,
            const std::filesystem::path &outputDirectory, OutputSet &files);

}  // namespace quorbel::cli
