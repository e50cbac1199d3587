// The options several verbs share, and the reading of their values.
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/mesh_input.h"
#include "cli/output_set.h"
#include "cli/usage_error.h"
#include "cli/verbs/option_names.h"
#include "text/visible.h"

namespace quorbel::cli::verbs {

// Every option is given at most once: a second value would silently replace the first.
template <class Option>
Option *once(Option *option) {
    return option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

// The name by which meshFile() marks an option.
inline constexpr const char *kMeshFile = "mesh file";

// An option whose value is a mesh file: the completion offers .obj and .lwo files for it.
// It checks nothing, as a mesh of another name is read with --format.
template <class Option>
Option *meshFile(Option *option) {
    return option->check(CLI::Validator([](const std::string &) { return std::string(); }, "", kMeshFile));
}

// The words an option takes, where its type name lists them ("xy|yz|zx|auto"), which
// help shows, the man pages list and the completion offers. A word in capitals stands
// for any other value ("997|998|2000|N"), and is not one of them.
std::vector<std::string> valueWords(const CLI::Option &option);

void addModule(CLI::App &verb, std::string &module);
// `json` is "" without --json, "-" for standard output, else a file.
void addJson(CLI::App &verb, std::string &json);
// --input-limit, which bounds standard input and, where the verb takes them, @FILE lists.
void addInputLimit(CLI::App &verb, std::string &inputLimit, bool lists);
// --input-limit's bytes, or the default when it is not given.
std::uint64_t inputLimit(const std::string &given);

template <class T>
T parseNumber(std::string_view option, const std::string &text, T low, T high, const char *what) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads "nan" and "inf": NaN fails every comparison, so the range is
    // asked of it as a positive test, and a number must be finite besides.
    bool inRange = low <= value && value <= high;
    if constexpr (std::is_floating_point_v<T>) {
        inRange = inRange && std::isfinite(value);
    }
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !inRange) {
        throw UsageError(std::string(option) + ": " + text::quoted(text) + " is not " + what);
    }
    return value;
}

// A verb's files: its report's, when --json names a file, checked against the files the
// verb reads before the verb does anything.
OutputSet reportFiles(const std::string &json, const std::vector<std::pair<std::filesystem::path, std::string>> &reads);
// A verb's report goes to standard output; the JSON one to --json's file when it names one.
void writeReport(OutputSet &files, const std::string &text, const std::string &jsonTarget);

}  // namespace quorbel::cli::verbs
