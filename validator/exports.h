// The names a module file exports, read from the file itself: the dynamic symbol table
// of an ELF file, the export table of a PE file. Independent of the loader, so a name
// that the loader would not show is still seen.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorbel::validator {

struct Exports {
    std::vector<std::string> names;
    std::string error;  // why the file could not be read; names is empty then
};

Exports exportedNames(const std::filesystem::path &module);

// The same, from the file's bytes.
Exports exportedNames(const std::string &bytes);

}  // namespace quorbel::validator
