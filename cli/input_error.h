// Bad input to a verb's work, told by what the input is: the verb, which owns the
// options, names the option that gave it.
#pragma once

#include <string>

#include "cli/usage_error.h"

namespace quorbel::cli {

// The inputs a verb's work is given and may find at fault.
enum class Input {
    Format,        // the mesh's format, given for standard input or to check a file's name
    Argument,      // the command's argument
    Panel,         // the panel's script
    Output,        // the file the edited mesh is written to
    OutputFolder,  // the folder the demo writes its pictures into
    Examples,      // the folder of the demo's examples
};

// what() says what is wrong with the input; the verb puts its option's name before it.
class InputError : public UsageError {
  public:
    InputError(Input input, const std::string &text) : UsageError(text), input_(input) {}
    Input input() const { return input_; }

  private:
    Input input_;
};

}  // namespace quorbel::cli
