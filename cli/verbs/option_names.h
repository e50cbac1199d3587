// The options by which a verb tells the inputs its work finds at fault.
#pragma once

#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/input_error.h"
#include "cli/usage_error.h"

namespace quorbel::cli::verbs {

// The option that gives a verb's work an input.
struct InputOption {
    Input input;
    std::string_view option;
};
using OptionNames = std::span<const InputOption>;

// The options of run that give its work its inputs; the demo's runs are told so too.
inline constexpr std::array kRunInputs = {InputOption{Input::Format, "--format"},
                                          InputOption{Input::InputLimit, "--input-limit"},
                                          InputOption{Input::Layers, "--layer"},
                                          InputOption{Input::Points, "--select"},
                                          InputOption{Input::Polygons, "--select-polygons"},
                                          InputOption{Input::Edges, "--select-edges"},
                                          InputOption{Input::SelectionSet, "--select-set"},
                                          InputOption{Input::Argument, "--arg"},
                                          InputOption{Input::Panel, "--panel"},
                                          InputOption{Input::Output, "--output"},
                                          InputOption{Input::Convert, "--convert"}};

// The option `names` gives for `input`.
inline std::string_view optionName(OptionNames names, Input input) {
    for (const InputOption &name : names) {
        if (name.input == input) {
            return name.option;
        }
    }
    // A verb whose work takes an input it gives no option for.
    throw std::logic_error("an input with no option to name it");
}

// Runs a verb's work: an input it finds at fault is told by the option that gave it,
// and each input its message names, by its option too.
template <class Work>
auto namingOptions(OptionNames names, Work &&work) -> decltype(work()) {
    try {
        return work();
    } catch (const InputError &error) {
        const auto name = [names](Input input) { return std::string(optionName(names, input)); };
        const std::string text = error.text().spelled(name);
        throw UsageError(error.input() ? name(*error.input()) + ": " + text : text);
    }
}

}  // namespace quorbel::cli::verbs
