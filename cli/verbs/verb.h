// quorbel-host's verbs as one table: each row names a verb, adds its options to its
// CLI11 subcommand and gives the run that reads them once the command line is parsed.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace quorbel::cli::verbs {

// What every verb may need of where the tool is.
struct Context {
    std::filesystem::path toolDirectory;
    const char *program = "quorbel-host";  // run again for one case, where there is no fork

    // The module --module names, else Quorbel.p beside the tool, or in an install's
    // lib/quorbel when there is none beside it.
    std::filesystem::path module(const std::string &given) const;
};

// A verb's work, reading the options its setup bound. Gives the exit status.
using Run = std::function<int()>;

struct Verb {
    const char *name;
    const char *summary;
    bool listsAndPanels;  // it takes point lists or panel actions: its help tells their syntax
    Run (*setup)(CLI::App &verb, const Context &context);
};

Run setupList(CLI::App &verb, const Context &context);
Run setupInfo(CLI::App &verb, const Context &context);
Run setupPanel(CLI::App &verb, const Context &context);
Run setupRun(CLI::App &verb, const Context &context);
Run setupDemo(CLI::App &verb, const Context &context);
Run setupValidate(CLI::App &verb, const Context &context);

// Every verb, in the order help lists them.
std::span<const Verb> table();
// "list, info, panel, run, demo or validate".
std::string verbNames();

}  // namespace quorbel::cli::verbs
