// The man pages in roff and the completion's tables in bash, from the tool's app.
#include "cli/verbs/manual.h"

#include <fstream>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "catalog/facts.h"
#include "cli/usage_error.h"
#include "cli/verbs/options.h"
#include "text/visible.h"

namespace quorbel::cli::verbs {

namespace {

// Generates the tool's man pages and the bash completion's tables from the live CLI11 app and the
// verb table, so both follow the options as they are declared. writeManual drives it: manPage
// joins the sections for the tool or for one verb, and completionTables walks the same verbs for
// the shell. Throughout, a null Verb stands for the tool itself. Plain text passes through roff()
// once on its way into a page, and through quotedForShell() on its way into a table. Each verb in
// the table must already be a subcommand of the app.
constexpr const char *kAbout =
    "quorbel-host loads the Quorbel module (Quorbel.p beside the tool, or --module FILE) through the stand-in "
    "host, and runs its commands headless on Wavefront OBJ and LWO2 files. Each verb has a page of its own.";

// Text as roff sets it. A hyphen is escaped, else it would be set as a typographic one
// and an option copied from the page would not work; a line that starts with a dot or
// an apostrophe would be read as a request.
std::string roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        // A bare backslash would begin a roff escape, so it becomes \e. For example, ".a-b" comes
        // out as "\&.a\-b".
        out += c == '\\' ? "\\e" : c == '-' ? "\\-" : std::string(1, c);
        lineStart = c == '\n';
    }
    return out;
}

// The font marks are added after the escaping, so pass plain text: bold("--out") gives
// "\fB\-\-out\fR", and text already escaped would be escaped twice.
std::string bold(std::string_view text) { return "\\fB" + roff(text) + "\\fR"; }
std::string italic(std::string_view text) { return "\\fI" + roff(text) + "\\fR"; }

std::string pageName(const Verb *verb) {
    return verb == nullptr ? "quorbel-host" : std::string("quorbel-host-") + verb->name;
}

// The options help lists, or its positionals: the hidden ones (validate's worker's)
// have no group.
std::vector<CLI::Option *> shownOptions(CLI::App &app, bool positionals) {
    std::vector<CLI::Option *> shown;
    for (CLI::Option *option : app.get_options()) {
        // nonpositional() is true for an option with a dashed name, so asking for positionals
        // keeps those where it is false. The order of get_options() is kept.
        if (!option->get_group().empty() && option->nonpositional() != positionals) {
            shown.push_back(option);
        }
    }
    return shown;
}

// An option's names as help shows them ("-h,--help", "--json[=FILE]").
std::string optionName(const CLI::App &tool, const CLI::Option &option) {
    const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(tool.get_formatter());
    // The cast gives null if the app uses a formatter not derived from CLI::Formatter; the
    // option's own list of names then stands in.
    return formatter ? formatter->make_option_name(&option, false) : option.get_name(false, true);
}

// "" for a flag.
std::string valueName(const CLI::Option &option) {
    return option.get_expected_max() == 0 ? "" : option.get_type_name();
}

bool isMeshFile(CLI::Option &option) {
    try {
        // CLI11 throws when an option has no validator of this name, so the exception is the
        // ordinary "no" here.
        static_cast<void>(option.get_validator(kMeshFile));
        return true;
    } catch (const CLI::OptionNotFound &) {
        return false;
    }
}

// What the completion offers for an option's value: the words it takes, or @mesh,
// @file, @folder or @command; @text for a value it cannot guess, "" for a flag.
std::string valueKind(CLI::Option &option) {
    if (option.nonpositional() && option.get_expected_max() == 0) {
        return "";
    }
    if (isMeshFile(option)) {
        return "@mesh";
    }
    std::string words;
    for (const std::string &word : valueWords(option)) {
        words += (words.empty() ? "" : " ") + word;
    }
    const std::string type = option.get_type_name();
    // The first match wins: an option of type FILE that also has a list of words offers the words.
    // Only a positional can stand for a command.
    return !words.empty()                                              ? words
           : type == "FILE"                                            ? "@file"
           : type == "DIR"                                             ? "@folder"
           : !option.nonpositional() && option.get_name() == "COMMAND" ? "@command"
                                                                       : "@text";
}

// Help's notes as paragraphs: a blank line parts them, and roff fills the lines of each.
std::string paragraphs(std::string_view text) {
    std::string out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t blank = text.find("\n\n", from);
        blank = blank == std::string_view::npos ? text.size() : blank;
        std::string_view paragraph = text.substr(from, blank - from);
        // Extra blank lines leave newlines at a paragraph's edge. In "a\n\n\nb" the first break is
        // at 1, the search resumes at 3, and the rest, "\nb", is trimmed to "b".
        while (!paragraph.empty() && paragraph.front() == '\n') {
            paragraph.remove_prefix(1);
        }
        while (!paragraph.empty() && paragraph.back() == '\n') {
            paragraph.remove_suffix(1);
        }
        if (!paragraph.empty()) {
            out += ".PP\n" + roff(paragraph) + "\n";
        }
        // Steps over the two newlines; after the last paragraph this lands past the end and stops
        // the loop.
        from = blank + 2;
    }
    return out;
}

std::string synopsis(CLI::App &tool, const Verb *verb) {
    if (verb == nullptr) {
        return bold("quorbel-host") + " " + italic("VERB") + " [" + italic("OPTIONS") + "]\n.br\n" +
               bold("quorbel-host help") + " [" + italic("VERB") + "]\n.br\n" + bold("quorbel-host --version") + "\n";
    }
    CLI::App &app = *tool.get_subcommand(verb->name);
    std::string line = bold(std::string("quorbel-host ") + verb->name);
    for (CLI::Option *positional : shownOptions(app, true)) {
        line += " " + (positional->get_required() ? italic(positional->get_name())
                                                  : "[" + italic(positional->get_name()) + "]");
    }
    for (CLI::Option *option : shownOptions(app, false)) {
        // Required options are spelled out with their value, since the closing [OPTIONS] reads as
        // something that may be left out.
        if (option->get_required()) {
            line += " " + bold(optionName(tool, *option)) + " " + italic(valueName(*option));
        }
    }
    return line + " [" + italic("OPTIONS") + "]\n";
}

std::string optionEntry(const CLI::App &tool, CLI::App &app, CLI::Option &option) {
    std::string entry = ".TP\n";
    if (option.nonpositional()) {
        entry += bold(optionName(tool, option));
        if (const std::string value = valueName(option); !value.empty()) {
            entry += " " + italic(value);
        }
    } else {
        entry += italic(option.get_name());
    }
    // The newline ends the tag line that .TP takes, so the description starts a line of its own,
    // where roff()'s guard for a leading dot applies.
    entry += (option.get_required() ? " (required)" : "") + std::string("\n") + roff(option.get_description());
    // In the order help lists the options, not the order of CLI11's set.
    std::string excluded;
    const std::set<CLI::Option *> excludes = option.get_excludes();
    for (CLI::Option *other : app.get_options()) {
        if (excludes.contains(other)) {
            excluded += (excluded.empty() ? "" : ", ") + bold(other->get_name(false, true));
        }
    }
    if (!excluded.empty()) {
        // Continues the description's sentence, so descriptions are expected to have no full stop
        // at their end.
        entry += ". Not with " + excluded;
    }
    return entry + "\n";
}

std::string optionsSection(CLI::App &tool, CLI::App &app) {
    std::string section = ".SH OPTIONS\n";
    for (CLI::Option *positional : shownOptions(app, true)) {
        section += optionEntry(tool, app, *positional);
    }
    for (CLI::Option *option : shownOptions(app, false)) {
        section += optionEntry(tool, app, *option);
    }
    return section;
}

std::string verbsSection() {
    std::string section = ".SH VERBS\n";
    for (const Verb &verb : table()) {
        section += ".TP\n" + bold(verb.name) + "\n" + roff(verb.summary) + "; " + bold(pageName(&verb)) + "(1)\n";
    }
    return section + ".TP\n" + bold("help") + " [" + italic("VERB") + "]\n" +
           roff("the tool's help, or the verb's: what it takes") + "\n";
}

std::string exitSection() {
    std::string section = ".SH EXIT STATUS\n";
    for (const ExitStatus &status : exitStatuses()) {
        section += ".TP\n.B " + std::to_string(status.code) + "\n" + roff(status.meaning) + "\n";
    }
    return section;
}

std::string example(const Example &shown) {
    // .nf turns filling off, so that the command line is not reflowed with the text around it.
    return ".PP\n" + roff(shown.what) + "\n.RS 4\n.nf\n" + bold(shown.line) + "\n.fi\n.RE\n";
}

std::string examplesSection(const Verb *verb) {
    std::string section = ".SH EXAMPLES\n";
    if (verb != nullptr) {
        for (const Example &shown : verb->examples) {
            section += example(shown);
        }
        return section;
    }
    for (const Verb &each : table()) {
        // The tool's page shows the first example of each verb, so every verb in the table needs
        // at least one.
        section += example(each.examples.front());
    }
    return section;
}

std::string seeAlso(const Verb *verb) {
    std::string pages;
    const auto add = [&pages](const Verb *other) {
        pages += (pages.empty() ? "" : ",\n") + bold(pageName(other)) + "(1)";
    };
    if (verb != nullptr) {
        add(nullptr);
    }
    for (const Verb &other : table()) {
        // Compared by address: verb has to point into table() itself, as writeManual's does, or a
        // page would list itself.
        if (&other != verb) {
            add(&other);
        }
    }
    return ".SH SEE ALSO\n" + pages + "\n";
}

std::string upper(std::string text) {
    for (char &c : text) {
        // Changes ASCII letters only, whatever the locale; digits, hyphens and other bytes stay as
        // they are.
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

std::string quotedForShell(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        // Nothing can be escaped within single quotes, so the quote is closed, an escaped one
        // added and the quoting reopened: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The names of the options `app` shows, as the completion offers them: "-h --help ...".
std::string completedNames(CLI::App &app) {
    std::string names;
    for (CLI::Option *option : shownOptions(app, false)) {
        for (const std::string &name : option->get_snames()) {
            // CLI11 keeps the names without their dashes, which are put back here.
            names += (names.empty() ? "-" : " -") + name;
        }
        for (const std::string &name : option->get_lnames()) {
            names += (names.empty() ? "--" : " --") + name;
        }
    }
    return names;
}

}  // namespace

std::string manPage(CLI::App &tool, const Verb *verb, const std::string &version) {
    const std::string name = pageName(verb);
    const std::string summary =
        verb == nullptr ? "runs the Quorbel module's commands through the stand-in host, on mesh files" : verb->summary;
    CLI::App &app = verb == nullptr ? tool : *tool.get_subcommand(verb->name);
    // The title line has to come first in the page. Its date field is left empty.
    std::string page = ".TH " + roff(upper(name)) + " 1 \"\" \"" + roff("quorbel-host " + version) + "\" Quorbel\n";
    // Not hyphenated, nor stretched to the right margin: an option broken over two lines
    // could not be copied whole.
    page += ".nh\n.ad l\n";
    page += ".SH NAME\n" + roff(name) + " \\- " + roff(summary) + "\n";
    page += ".SH SYNOPSIS\n" + synopsis(tool, verb);
    page += ".SH DESCRIPTION\n";
    if (verb == nullptr) {
        page += paragraphs(kAbout);
    }
    page += paragraphs(notes(verb));
    if (verb == nullptr) {
        page += verbsSection();
    }
    page += optionsSection(tool, app) + exitSection() + examplesSection(verb) + seeAlso(verb);
    return page;
}

std::string completionTables(CLI::App &tool) {
    std::string verbNames;
    std::string options;
    std::string values;
    std::string arguments;
    for (const Verb &verb : table()) {
        CLI::App &app = *tool.get_subcommand(verb.name);
        const std::string names = completedNames(app);
        for (CLI::Option *option : shownOptions(app, false)) {
            // A flag has no entry, so a missing key tells the completion that no value follows.
            // Keys use long names only, as in "info:--format".
            if (const std::string kind = valueKind(*option); !kind.empty()) {
                for (const std::string &name : option->get_lnames()) {
                    values += "    [" + std::string(verb.name) + ":--" + name + "]=" + quotedForShell(kind) + "\n";
                }
            }
        }
        for (CLI::Option *positional : shownOptions(app, true)) {
            // Keyed by the verb alone, so the table holds one kind of argument per verb.
            arguments += "    [" + std::string(verb.name) + "]=" + quotedForShell(valueKind(*positional)) + "\n";
        }
        // The trailing space is needed: "help", which is not in the verb table, is joined straight
        // on at the end.
        verbNames += std::string(verb.name) + " ";
        options += "    [" + std::string(verb.name) + "]=" + quotedForShell(names) + "\n";
    }
    const std::string topOptions = completedNames(tool);
    std::string commands;
    for (const CommandFacts &command : kCommands) {
        commands += (commands.empty() ? "" : " ") + std::string(command.name);
    }
    // The text is bash source. declare -g keeps the arrays global even if it is sourced from
    // within a function.
    return "\n# The tables, as quorbel-host's option tables give them.\n"
           "_quorbel_host_verbs=" +
           quotedForShell(verbNames + "help") + "\n_quorbel_host_options=" + quotedForShell(topOptions) +
           "\n_quorbel_host_commands=" + quotedForShell(commands) +
           "\n# Each verb's options.\ndeclare -gA _quorbel_host_verb_options=(\n" + options +
           ")\n# What an option's value is, by VERB:OPTION: its words, or @mesh, @file, @folder,\n"
           "# @command, or @text for one the completion cannot offer.\ndeclare -gA _quorbel_host_values=(\n" +
           values + ")\n# What the verb's argument is.\ndeclare -gA _quorbel_host_arguments=(\n" + arguments + ")\n";
}

// The folder must exist, as opening a file does not create it. A failure throws at once and leaves
// the files written before it in place.
void writeManual(CLI::App &tool, const std::filesystem::path &folder, const std::string &version) {
    const auto write = [&folder](const std::string &name, const std::string &text) {
        std::ofstream file(folder / name, std::ios::binary);
        file << text;
        // Closing flushes what is still buffered, so the one test below catches a failed open,
        // write or flush.
        file.close();
        if (!file) {
            throw UsageError(text::visible(folder / name) + ": cannot be written");
        }
    };
    write("quorbel-host.1", manPage(tool, nullptr, version));
    for (const Verb &verb : table()) {
        write(pageName(&verb) + ".1", manPage(tool, &verb, version));
    }
    write("completion-tables.bash", completionTables(tool));
}

}  // namespace quorbel::cli::verbs
