// A list of names for a message: the first few dozen, then how many more, so that a file
// of endless names gives a line a user can read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorbel::cli {

class ShortList {
  public:
    static constexpr std::size_t kMostShown = 32;

    // Adds a name; past the first kMostShown it is only counted.
    void add(std::string_view name);
    bool empty() const { return shown_ == 0; }
    // "a, b, c", or "a, b, c and 7 more".
    std::string text() const;

  private:
    std::string text_;
    std::size_t shown_ = 0;
    std::size_t more_ = 0;
};

}  // namespace quorbel::cli
