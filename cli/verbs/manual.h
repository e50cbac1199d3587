// The man pages and the bash completion's tables, written from the tool's own option
// tables, so that neither says other than its help.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

#include "cli/verbs/verb.h"

namespace quorbel::cli::verbs {

// The tool's page and a page per verb, in roff: `verb` null gives quorbel-host(1).
// `tool` is the tool's app with every verb of table() added.
std::string manPage(CLI::App &tool, const Verb *verb, const std::string &version);

// The completion's tables, as bash: the verbs, each verb's options, and what each
// option's value is.
std::string completionTables(CLI::App &tool);

// quorbel-host.1, quorbel-host-VERB.1 for every verb and completion-tables.bash, into
// `folder`, which must exist. Throws UsageError when a file cannot be written.
void writeManual(CLI::App &tool, const std::filesystem::path &folder, const std::string &version);

}  // namespace quorbel::cli::verbs
