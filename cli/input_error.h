// Bad input to a verb's work, told by what the input is: the verb, which owns the
// options, names the option that gave it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/usage_error.h"

namespace quorbel::cli {

// The inputs a verb's work is given and may find at fault.
enum class Input {
    Format,        // the mesh's format, given for standard input or to check a file's name
    InputLimit,    // the most bytes read of standard input and of a list file
    Layers,        // the layers the run works on
    Points,        // the list of selected points
    Polygons,      // the list of selected polygons
    Edges,         // the list of selected edges
    SelectionSet,  // the name of the selection set that gives the points
    Argument,      // the command's argument
    Panel,         // the panel's script
    Output,        // the file the edited mesh is written to
    Convert,       // the leave to write the mesh in the other format
    OutputFolder,  // the folder the demo writes its pictures into
    Examples,      // the folder of the demo's examples
};

// A text of the work that names inputs where a sentence needs them ("... needs ",
// Input::Format, " obj"): the verb puts the option that gave each in its place.
class InputText {
  public:
    // A text that names no input. Implicit, so that the work writes a plain text as one.
    InputText(std::string text = {}) : text_(std::move(text)) {}
    InputText(const char *text) : text_(text) {}

    InputText &operator+=(std::string_view text) {
        text_ += text;
        return *this;
    }
    InputText &operator+=(Input input) {
        names_.emplace_back(text_.size(), input);
        return *this;
    }
    template <class Part>
    requires requires(InputText &text, const Part &part) { text += part; }
    friend InputText operator+(InputText text, const Part &part) {
        text += part;
        return text;
    }

    // The text with each input named as `name(input)` gives it.
    template <class Name>
    std::string spelled(Name &&name) const {
        std::string out;
        std::size_t from = 0;
        for (const auto &[at, input] : names_) {
            out.append(text_, from, at - from).append(name(input));
            from = at;
        }
        return out.append(text_, from);
    }
    // The text with no input named, as what() of an error the verb did not name.
    const std::string &unnamed() const { return text_; }

  private:
    std::string text_;
    std::vector<std::pair<std::size_t, Input>> names_;  // each where it is named in text_
};

class InputError : public UsageError {
  public:
    // Told after the option that gave `input`: "OPTION: TEXT".
    InputError(Input input, InputText text) : InputError(std::optional(input), std::move(text)) {}
    // Told as a sentence of its own, naming inputs in it alone.
    explicit InputError(InputText text) : InputError(std::nullopt, std::move(text)) {}

    const std::optional<Input> &input() const { return input_; }
    const InputText &text() const { return text_; }

  private:
    InputError(std::optional<Input> input, InputText text)
        : UsageError(text.unnamed()), input_(input), text_(std::move(text)) {}

    std::optional<Input> input_;
    InputText text_;
};

}  // namespace quorbel::cli
