// quorbel-host: runs the module's commands through the stand-in host, on mesh files.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/did_you_mean.h"
#include "cli/exit_status.h"
#include "cli/mesh_input.h"
#include "cli/usage_error.h"
#include "cli/verbs/manual.h"
#include "cli/verbs/verb.h"
#include "standin/module.h"
#include "text/visible.h"

#if defined(_WIN32)
#include "interface/windows_api.h"
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <winver.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using quorbel::cli::UsageError;
namespace verbs = quorbel::cli::verbs;

// One line on standard error in one write, so that the lines of tools run side by side
// (xargs -P) do not interleave.
void tell(std::string_view line) {
    std::cerr.flush();
    static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
    static_cast<void>(std::fflush(stderr));
}

// Asks the system for the running program's own path; argv0, made absolute against the current
// directory, is the last resort when that fails. The default module and the examples are looked up
// from this folder.
std::filesystem::path executableDirectory(const char *argv0) {
#if defined(_WIN32)
    wchar_t path[4096];
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    // A length of 0 means the call failed, and 4096 means the path did not fit and was cut, so
    // either one falls through to argv0.
    if (length > 0 && length < 4096) {
        return std::filesystem::path(path).parent_path();
    }
#else
    // The error_code form does not throw for a failed lookup, so a system without /proc goes on to
    // argv0 instead of ending here.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        return self.parent_path();
    }
#endif
    return std::filesystem::absolute(argv0).parent_path();
}

// The module's file version: the version resource on Windows; a native build's module
// has none, and its descriptor's interface version is told instead.
std::string moduleVersion(const std::filesystem::path &module) {
    std::string text = "module " + quorbel::text::visible(module) + ": ";
#if defined(_WIN32)
    DWORD ignored = 0;
    // The size is 0 when the file is absent or carries no version resource; the test of size below
    // then skips the two calls that need the data.
    const DWORD size = GetFileVersionInfoSizeW(module.c_str(), &ignored);
    std::vector<char> data(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The order matters: the data must be loaded before VerQueryValueW can look in it. The pointer
    // it gives points into data, so data has to outlive the reading of fixed.
    if (size != 0 && GetFileVersionInfoW(module.c_str(), 0, size, data.data()) &&
        VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed != nullptr) {
        // Each 32-bit half packs two numbers, the earlier one in its high word: 0x00010002
        // followed by 0x00030004 reads 1.2.3.4.
        return text + "file version " + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
               std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) +
               "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
    }
    return text + "no file version can be read (" +
           (std::filesystem::exists(module) ? "no version resource" : "no such file") + ")";
#else
    // Here the module has to be loaded to learn its version. A failure becomes part of the answer,
    // so --version still prints the tool's own version when the module is missing or broken.
    try {
        const quorbel::standin::LoadedModule loaded(module);
        return text + "interface version " + std::to_string(loaded.descriptor().version) +
               "; a native build has no file version";
    } catch (const std::exception &error) {
        return text + "cannot be loaded: " + error.what();
    }
#endif
}

// The arguments CLI11 left over, in the order they were given (it tells them from the
// last), each shown as visible() shows text.
std::string unexpectedArguments(const CLI::App &app, int argc, char **argv) {
    // The true asks CLI11 for the leftovers of the subcommands too, since a stray word after a
    // verb is held by the verb and not by app.
    std::vector<std::string> left = app.remaining(true);
    std::vector<bool> taken(static_cast<std::size_t>(argc), false);
    std::vector<std::pair<int, std::string>> placed;
    for (std::string &argument : left) {
        // argc stands for not found: it is past the last real index, so such an argument sorts to
        // the end.
        int at = argc;
        // The scan runs downwards without stopping, so it settles on the first free match, and
        // taken gives repeated words a place each. With "list a b a" the first "a" takes index 2
        // and the second takes 4. Index 0, the program's name, is left out.
        for (int i = argc - 1; i > 0; --i) {
            if (!taken[static_cast<std::size_t>(i)] && argument == argv[i]) {
                at = i;
            }
        }
        if (at < argc) {
            taken[static_cast<std::size_t>(at)] = true;
        }
        placed.emplace_back(at, std::move(argument));
    }
    // Being stable keeps arguments that were not found, which share the place argc, in the order
    // CLI11 gave them.
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string text =
        placed.size() > 1 ? "The following arguments were not expected:" : "The following argument was not expected:";
    for (const auto &[at, argument] : placed) {
        text += " " + quorbel::text::visible(argument);
    }
    return text;
}

// CLI11's messages quote the arguments as they are: one is shown as visible() shows
// text, the value it quotes ("Could not convert: --timings = VALUE", "--format: VALUE
// not in {obj,lwo}") cut short on its own, apart from CLI11's words around it.
std::string visibleParseError(std::string_view what) {
    std::size_t from = std::string_view::npos;
    std::size_t to = what.size();
    if (const std::size_t equals = what.find(" = ");
        what.starts_with("Could not convert: ") && equals != std::string_view::npos) {
        from = equals + 3;
    } else if (const std::size_t member = what.rfind(" not in {"); member != std::string_view::npos) {
        from = std::min(what.find(": "), member) + 2;
        to = member;
    }
    if (from == std::string_view::npos || from > to) {
        return quorbel::text::visible(what);
    }
    return quorbel::text::visible(what.substr(0, from)) + quorbel::text::visible(what.substr(from, to - from)) +
           quorbel::text::visible(what.substr(to));
}

// CLI11 tells a repeated option as "At Most 1 required but received 2".
std::string parseErrorText(const CLI::ParseError &error) {
    std::string text = visibleParseError(error.what());
    const std::string repeated = ": At Most 1 required but received ";
    if (const std::size_t at = text.find(repeated); at != std::string::npos) {
        return text.substr(0, at) + " is given " + text.substr(at + repeated.size()) + " times; give it once";
    }
    return text;
}

// --json's help shows its optional value as such, not as CLI11's default "{-}".
class Formatter : public CLI::Formatter {
  public:
    // Lets the base class build the name and then replaces the three characters of the default, so
    // "--json{-}" is shown as "--json[=FILE]". Names without that mark are left as the base class
    // made them.
    std::string make_option_name(const CLI::Option *option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        if (const std::size_t at = name.find("{-}"); at != std::string::npos) {
            name.replace(at, 3, "[=FILE]");
        }
        return name;
    }
};

// An option given an empty value names nothing: it would be passed over without a word.
// The hidden options of validate's worker are the exception: --command "" names the
// checks of loading.
void checkEveryValueGiven(const CLI::App &verb) {
    for (const CLI::Option *option : verb.get_options()) {
        // A count of 0 means the option was not given. An empty group is how CLI11 hides an option
        // from the help, and it is what marks the worker's options here.
        if (option->count() == 0 || option->get_group().empty()) {
            continue;
        }
        // These are the raw texts as given, before CLI11 converts them, so the test works alike
        // for options bound to strings and to other types.
        for (const std::string &value : option->results()) {
            if (value.empty()) {
                const std::string wanted = option->get_type_name().empty() ? "a value" : option->get_type_name();
                // For --module "" the message reads "--module: is empty; give FILE or leave the
                // option out", the type name serving as the hint.
                throw UsageError(option->get_name() + ": is empty; give " + wanted + " or leave the option out");
            }
        }
    }
}

// The verbs' names, and "help" after them when asked for.
std::vector<std::string> verbNameList(bool withHelp = false) {
    const std::span<const verbs::Verb> table = verbs::table();
    std::vector<std::string> names(table.size() + (withHelp ? 1 : 0), "help");
    for (std::size_t i = 0; i < table.size(); ++i) {
        names[i] = table[i].name;
    }
    return names;
}

std::string unknownVerb(const std::string &typed) {
    // Each verb, and help.
    const std::vector<std::string> names = verbNameList(true);
    const std::string hint = quorbel::cli::closest(typed, names);
    return "unknown verb " + quorbel::text::quoted(typed) + " (" + verbs::verbNames() + ")" +
           (hint.empty() ? "" : "; did you mean \"" + hint + "\"?");
}

// A mistyped option among the ones left over: the option of `app` (a verb, or the tool
// before any verb) it is closest to. A short option it lacks ("-V") means the one long
// option of that initial, when there is one.
std::string optionHint(const CLI::App &app, const std::vector<std::string> &left) {
    std::vector<std::string> names;
    for (const CLI::Option *option : app.get_options()) {
        if (!option->get_group().empty()) {
            for (const std::string &name : option->get_lnames()) {
                names.push_back("--" + name);
            }
        }
    }
    for (const std::string &argument : left) {
        std::string hint;
        if (argument.starts_with("--")) {
            hint = quorbel::cli::closest(argument.substr(0, argument.find('=')), names);
        } else if (argument.size() == 2 && argument[0] == '-') {
            std::size_t sameInitial = 0;
            for (const std::string &name : names) {
                if (std::tolower(static_cast<unsigned char>(name[2])) ==
                    std::tolower(static_cast<unsigned char>(argument[1]))) {
                    hint = name;
                    ++sameInitial;
                }
            }
            hint = sameInitial == 1 ? hint : "";
        }
        if (!hint.empty()) {
            return "; did you mean " + hint + "?";
        }
    }
    return "";
}

// The command line as CLI11 is to read it. "help [VERB]" is the tool's or the verb's
// --help. "--json NAME.json" is "--json=NAME.json": --json alone writes standard output,
// so a word after it names its file only when it is plainly one; it is never a verb's
// mesh or command. "--json=" would be read as --json alone.
std::vector<std::string> commandLine(int argc, char **argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && words[0] == "help") {
        if (words.size() > 2) {
            throw UsageError("help: give one verb at most (" + verbs::verbNames() + ")");
        }
        // "help help" tells what help does.
        const std::vector<std::string> names = verbNameList();
        if (words.size() == 2 && words[1] != "help" && std::find(names.begin(), names.end(), words[1]) == names.end()) {
            throw UsageError(unknownVerb(words[1]));
        }
        words = words.size() == 2 ? std::vector<std::string>{words[1], "--help"} : std::vector<std::string>{"--help"};
    }
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--") {
            joined.insert(joined.end(), words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
            break;
        }
        if (words[i] == "--json=") {
            throw UsageError("--json: is empty; give FILE, or - for standard output, or leave the = out");
        }
        if (words[i] == "--json" && i + 1 < words.size() && words[i + 1].ends_with(".json") &&
            !words[i + 1].starts_with("-")) {
            joined.push_back("--json=" + words[++i]);
        } else {
            joined.push_back(words[i]);
        }
    }
    return joined;
}

// The tool's own help tells every verb's syntax; a verb's tells what it takes.
void addVerbs(CLI::App &app, const verbs::Context &context, const std::function<std::string()> &version,
              std::vector<std::pair<CLI::App *, verbs::Run>> &runs) {
    for (const verbs::Verb &verb : verbs::table()) {
        CLI::App *sub = app.add_subcommand(verb.name, verb.summary);
        sub->footer(verbs::notes(&verb) + verbs::exitStatusLines());
        // Asked of a verb, the version is the tool's, before any of the verb's requirements.
        sub->set_version_flag("--version", version);
        runs.emplace_back(sub, verb.setup(*sub, context));
    }
    app.add_subcommand("help", "a verb's options and what it does: quorbel-host help VERB");
}

// CLI11's parse errors as one line, with a hint for a mistyped verb or option.
[[noreturn]] void parseFailed(const CLI::App &app, const CLI::ParseError &error, int argc, char **argv) {
    if (app.get_subcommands().empty()) {
        if (argc > 1 && argv[1][0] != '-') {
            throw UsageError(unknownVerb(argv[1]));
        }
        const std::string give = "give a verb: " + verbs::verbNames() + " (quorbel-host --help tells more)";
        if (argc > 1) {
            const std::string hint = optionHint(app, {argv[1]});
            throw UsageError("unknown option " + quorbel::text::visible(argv[1]) + (hint.empty() ? "; " + give : hint));
        }
        throw UsageError(give);
    }
    if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
        const CLI::App &verb = *app.get_subcommands().front();
        throw UsageError(unexpectedArguments(app, argc, argv) + optionHint(verb, app.remaining(true)));
    }
    throw UsageError(parseErrorText(error));
}

int run(int argc, char **argv) {
    CLI::App app("quorbel-host: runs the Quorbel module's commands through the stand-in host, on mesh files",
                 "quorbel-host");
    app.formatter(std::make_shared<Formatter>());
    app.footer(verbs::notes(nullptr) + verbs::exitStatusLines());
    app.require_subcommand(1);
    const verbs::Context context{executableDirectory(argv[0]), argv[0]};
    const std::function<std::string()> version = [&context] {
        return std::string("quorbel-host ") + QUORBEL_VERSION + "\n" + moduleVersion(context.module(""));
    };
    app.set_version_flag("--version", version);
    std::vector<std::pair<CLI::App *, verbs::Run>> runs;
    addVerbs(app, context, version, runs);
    // The build writes the man pages and the completion's tables from this same app, so
    // that they tell what the tool takes. A user never needs it, and help does not list it.
    if (argc == 3 && std::string_view(argv[1]) == "--write-manual") {
        verbs::writeManual(app, quorbel::cli::pathArgument(argv[2]), QUORBEL_VERSION);
        return quorbel::cli::kExitDone;
    }
    std::vector<std::string> words = commandLine(argc, argv);
    // CLI11 reads a vector from its end.
    std::reverse(words.begin(), words.end());
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion &asked) {
        return app.exit(asked);
    } catch (const CLI::ParseError &error) {
        parseFailed(app, error, argc, argv);
    }
    for (const auto &[verb, work] : runs) {
        if (verb->parsed()) {
            checkEveryValueGiven(*verb);
            return work();
        }
    }
    throw UsageError("give a verb: " + verbs::verbNames() + " (quorbel-host --help tells more)");
}

#if !defined(_WIN32)
// Standard streams that were closed are held open on /dev/null, so that no file the tool
// opens takes their number and receives their text. Gives whether standard output was;
// a closed standard input is marked for readMesh.
bool holdClosedStreams() {
    bool outputClosed = false;
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            outputClosed = outputClosed || stream == 1;
            if (stream == 0) {
                quorbel::cli::markStandardInputClosed();
            }
            // The lowest free number is this one, the ones below being open.
            static_cast<void>(::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY));
        }
    }
    return outputClosed;
}
#endif

// A report that did not reach standard output (a full disk, a closed pipe) is a failure.
int reported(int status, bool outputClosed) {
    std::cout.flush();
    if (outputClosed || !std::cout) {
        tell(std::string("quorbel-host: standard output: cannot be written: ") +
             (outputClosed ? "it is closed" : std::strerror(errno)) + '\n');
        return 1;
    }
    return status;
}

// The arguments as UTF-8 text: on Windows from the wide command line, so that a name
// outside the ANSI code page arrives whole; elsewhere as they are.
int mainUtf8(int argc, char **argv) {
    bool outputClosed = false;
#if !defined(_WIN32)
    outputClosed = holdClosedStreams();
    // A closed pipe is a write error to report, not a signal that ends the program silently.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#endif
    try {
        if (outputClosed) {
            // Every verb reports there, so none would tell what it did.
            throw UsageError("standard output: cannot be written: it is closed");
        }
        return reported(run(argc, argv), outputClosed);
    } catch (const UsageError &error) {
        tell(std::string("quorbel-host: ") + error.what() + '\n');
    } catch (const quorbel::standin::ModuleError &error) {
        tell(std::string("quorbel-host: ") + error.what() + '\n');
    } catch (const std::bad_alloc &) {
        tell("quorbel-host: out of memory\n");
    } catch (const std::exception &error) {
        tell(std::string("quorbel-host: ") + error.what() + '\n');
    }
    return 1;
}

}  // namespace

#if defined(_WIN32)
int main() {
    int argc = 0;
    // The array and its strings are one block owned by this function; LocalFree releases it once
    // the texts have been copied out.
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == nullptr) {
        std::cerr << "quorbel-host: the command line cannot be read\n";
        return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        // A length of -1 makes the call go by the terminating null and count it too, so a
        // one-letter argument "é" needs 3 bytes: two for the letter and one for the null. A result
        // of 0 means failure.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // At least one byte is kept, so that after a failed conversion the text is still a null
        // and becomes an empty argument, leaving the later ones at their places.
        std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), bytes, nullptr, nullptr);
        // Cuts off the terminating null that the conversion wrote into the string, so the 3 bytes
        // of the example become 2.
        text.resize(std::char_traits<char>::length(text.c_str()));
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    // The pointers are taken only when arguments is complete: adding a string could move the
    // earlier ones and leave their pointers dangling. The vector must also outlive the call of
    // mainUtf8.
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    // Ends the array with a null as a C argv has it; argc does not count it.
    argv.push_back(nullptr);
    // Messages name files in UTF-8, as the paths are.
    SetConsoleOutputCP(CP_UTF8);
    return mainUtf8(argc, argv.data());
}
#else
int main(int argc, char **argv) { return mainUtf8(argc, argv); }
#endif
