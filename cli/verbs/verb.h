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

// A command line its man page shows, run from the source tree or beside the examples.
struct Example {
    const char *line;
    const char *what;  // what it does, as a sentence
};

struct Verb {
    const char *name;
    const char *summary;
    bool listsAndPanels;  // it takes point lists or panel actions: its help tells their syntax
    Run (*setup)(CLI::App &verb, const Context &context);
    std::span<const Example> examples;
};

struct ExitStatus {
    int code;
    const char *meaning;
};

Run setupList(CLI::App &verb, const Context &context);
Run setupInfo(CLI::App &verb, const Context &context);
Run setupPanel(CLI::App &verb, const Context &context);
Run setupRun(CLI::App &verb, const Context &context);
Run setupDemo(CLI::App &verb, const Context &context);
Run setupValidate(CLI::App &verb, const Context &context);

// Every verb, in the order help lists them.
std::span<const Verb> table();
// What every exit status of the tool means, in the order of their codes.
std::span<const ExitStatus> exitStatuses();
// What help tells after a verb's options (the tool's own: `verb` null): the syntax of
// lists and panels where it takes them, and the standard streams. The exit statuses'
// lines follow them.
std::string notes(const Verb *verb);
std::string exitStatusLines();
// "list, info, panel, run, demo or validate".
std::string verbNames();

}  // namespace quorbel::cli::verbs
