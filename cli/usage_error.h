// The error every verb throws for bad input from the user.
#pragma once

#include <stdexcept>

namespace quorbel::cli {

// Bad input from the user: an argument, a file, a panel action. what() is one line
// naming the argument or the file at fault; the program exits with status 1.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace quorbel::cli
