// The pointers a module hands the host, named by what they designate rather than by
// their address, so that runs of one case compare equal across a reload of the module.
#pragma once

#include <string>
#include <vector>

#include "standin/module.h"

namespace quorbel::validator {

// Names the pointers of one run of a loaded module.
class PointerNames {
  public:
    explicit PointerNames(const standin::LoadedModule &module);

    // "null"; "module+0x..." for a pointer into the module's image (a function, a static
    // record), by its offset from the image's start; "FILE+0x..." for one into another
    // image; "record #N" for any other, numbered in the order this object first names
    // each address.
    std::string operator()(const void *pointer);

  private:
    const void *moduleBase_ = nullptr;
    std::vector<const void *> records_;
};

}  // namespace quorbel::validator
