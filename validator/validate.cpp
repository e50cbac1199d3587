/*
 * Runs a module's loading checks, then its seeded cases, in child processes and turns what they
 * write into one report. validate has a first child do loadWork; decodeLoad reads its text for the
 * loading lines and the command names, and without that text no case runs. runCases then starts
 * caseWork for the chosen commands and hands the outcomes in a fixed order to tellCase, which adds
 * them to the tallies that linesOf turns into report lines. runWorker is the child's side where
 * the program runs itself again, and must do the same work as the tasks' closures.
 */
#include "validator/validate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "catalog/facts.h"
#include "standin/module.h"
#include "standin/system.h"
#include "validator/cases.h"
#include "validator/checks.h"
#include "validator/exports.h"
#include "validator/isolate.h"
#include "validator/report_lines.h"

namespace quorbel::validator {

namespace {

using standin::CommandRecord;
using standin::LoadedModule;
using standin::ModuleError;

// The checks of loading, in the order they are told.
constexpr const char *kLoadChecks[] = {
    "opens with nothing unresolved",
    "exports only _mod_descrip",
    "descriptor: synchronisation word, version, machine",
    "startup gives a token",
    "registry: seven commands, class and tags",
    "registry unchanged over two loads",
};
// The position of a text in kLoadChecks is its check's number, in loadWork's set calls and in the
// "check I" lines alike, so inserting or reordering a text means renumbering those calls.
constexpr std::size_t kLoadCheckCount = std::size(kLoadChecks);

// What the loading child tells, one line each: "check I STATUS DETAIL" and
// "command NAME", then "end".
struct LoadFindings {
    std::vector<std::pair<Status, std::string>> checks;  // by kLoadChecks
    // In registry order, which is also the order in which their cases run and are reported.
    std::vector<std::string> commands;
};

// A newline ends a line of the report protocol, so one inside a name or an error text would split
// its line and make decodeLoad refuse the whole report.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Gives an empty string when the registry is as wanted, else every problem found, joined by "; ".
std::string registryProblem(const std::vector<CommandRecord> &commands) {
    std::ostringstream problems;
    const auto problem = [&](const std::string &text) {
        if (problems.tellp() > 0) {
            problems << "; ";
        }
        problems << text;
    };
    // The registry a module of this project must show, in its order.
    if (commands.size() != kCommands.size()) {
        problem("it lists " + std::to_string(commands.size()) + " commands, not " + std::to_string(kCommands.size()));
    }
    // Compares by position over the part both lists have, so a registry of the wrong length still
    // has its names checked. With one command missing at the front, every later one is told as
    // misplaced.
    for (std::size_t i = 0; i < commands.size() && i < kCommands.size(); ++i) {
        const CommandRecord &command = commands[i];
        const CommandFacts &expected = kCommands[i];
        if (command.name != expected.name) {
            problem("command " + std::to_string(i + 1) + " is \"" + command.name + "\", not \"" + expected.name + "\"");
            // The expected class and tags belong to the command that should stand here, so
            // comparing them with another command's would only add noise.
            continue;
        }
        if (command.className != QB_CLASS_COMMAND_SEQUENCE) {
            problem(command.name + "'s class is \"" + command.className + "\"");
        }
        std::vector<std::pair<std::string, std::uint32_t>> tags;
        for (const standin::TagRecord &tag : command.tags) {
            tags.emplace_back(tag.text, tag.code);
        }
        std::vector<std::pair<std::string, std::uint32_t>> wanted;
        // A command that only measures has no enable condition, so its group is its one tag. The
        // vectors are compared element by element: the enable tag must come before the group tag,
        // and an extra or repeated tag is a problem too.
        if (!expected.measuring) {
            wanted.emplace_back("spnt", QB_TAG_ENABLE);
        }
        wanted.emplace_back("Zindeltools", QB_TAG_GROUP);
        if (tags != wanted) {
            problem(command.name + " has other tags than " +
                    std::string(expected.measuring ? "its group" : "its enable condition and its group"));
        }
    }
    return problems.str();
}

// The four-iterator form of std::equal gives false for lists of different lengths instead of
// reading past the shorter one. Order counts, for commands and for tags.
bool sameRegistry(const std::vector<CommandRecord> &a, const std::vector<CommandRecord> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CommandRecord &x, const CommandRecord &y) {
        return x.name == y.name && x.className == y.className &&
               std::equal(x.tags.begin(), x.tags.end(), y.tags.begin(), y.tags.end(),
                          [](const auto &s, const auto &t) { return s.text == t.text && s.code == t.code; });
    });
}

// The loading checks, done where a crash in the module cannot reach the validator.
std::string loadWork(const std::filesystem::path &path) {
    // Every check starts as skipped, so whichever stage throws, the checks after it already have
    // their status and decodeLoad still finds a line for each.
    std::vector<std::pair<Status, std::string>> checks(kLoadCheckCount, {Status::Skipped, "loading stopped before"});
    std::string commandLines;
    const auto set = [&](std::size_t check, Status status, std::string detail = {}) {
        checks[check] = {status, std::move(detail)};
    };

    // Read from the file before anything is loaded, so this check is told even when the module
    // then fails to open.
    const Exports exports = exportedNames(path);
    if (!exports.error.empty()) {
        set(1, Status::Failed, exports.error);
    } else if (exports.names != std::vector<std::string>{QB_MODULE_DESCRIPTOR_SYMBOL}) {
        std::string names;
        for (const std::string &name : exports.names) {
            names += (names.empty() ? "" : ", ") + name;
        }
        set(1, Status::Failed, "it exports " + (names.empty() ? std::string("nothing") : names));
    } else {
        set(1, Status::Success);
    }

    bool firstLoaded = false;
    try {
        std::vector<CommandRecord> first;
        {
            // Constructing the module goes through opening, descriptor and startup, and a failure
            // there leaves by ModuleError; reaching the next line is therefore what proves checks
            // 0, 2 and 3.
            const LoadedModule module(path);
            set(0, Status::Success);
            set(2, Status::Success);
            set(3, Status::Success);
            const std::string problem = registryProblem(module.commands());
            set(4, problem.empty() ? Status::Success : Status::Failed, problem);
            // Copied because the module object is destroyed at the end of this block, before the
            // second load begins. Comparing two loads that overlap would not test a fresh start.
            first = module.commands();
            for (const CommandRecord &command : module.commands()) {
                // Collected before the second load, so the commands are listed, and their cases
                // run, even when that load fails.
                commandLines += "command " + oneLine(command.name) + "\n";
            }
        }
        firstLoaded = true;
        const LoadedModule again(path);
        set(5, sameRegistry(first, again.commands()) ? Status::Success : Status::Failed,
            sameRegistry(first, again.commands()) ? "" : "the second load lists other commands or tags");
    } catch (const ModuleError &error) {
        // The second load throws into the same handler and overwrites what the first one set: if
        // it fails to open, check 0 turns from Success to Failed, checks 2 to 4 keep their result
        // and check 5 stays skipped.
        switch (error.stage()) {
        case ModuleError::Stage::Open: set(0, Status::Failed, error.what()); break;
        case ModuleError::Stage::Descriptor:
            set(0, Status::Success);
            set(2, Status::Failed, error.what());
            break;
        case ModuleError::Stage::Startup:
            set(0, Status::Success);
            set(2, Status::Success);
            set(3, Status::Failed, error.what());
            break;
        case ModuleError::Stage::Registry:
            // A registry error alone does not tell which load it came from. From the first it
            // belongs to check 4, from the second to check 5, with check 4 keeping the first
            // load's result.
            if (!firstLoaded) {
                set(0, Status::Success);
                set(2, Status::Success);
                set(3, Status::Success);
                set(4, Status::Failed, error.what());
            } else {
                set(5, Status::Failed, error.what());
            }
            break;
        }
    }

    // Written in the form decodeLoad reads, e.g. "check 4 Failed it lists 6 commands, not 7". The
    // status must be a single word, since it is read up to the next blank; the detail is the rest
    // of the line.
    std::string out;
    for (std::size_t i = 0; i < kLoadCheckCount; ++i) {
        out +=
            "check " + std::to_string(i) + ' ' + statusName(checks[i].first) + ' ' + oneLine(checks[i].second) + '\n';
    }
    return out + commandLines + "end\n";
}

// A child that could not be started never began its work, so starting it again tells
// the same case; a machine short of processes for a moment (Wine's process creation
// fails now and then under load) is not left to decide a check.
constexpr int kStartAttempts = 3;

// One at a time through an Isolator: each outcome is there as soon as its task starts.
class OneAtATime final : public Children {
  public:
    explicit OneAtATime(const Isolator &isolate) : isolate_(isolate) {}
    int capacity() const override { return 1; }
    void start(std::size_t id, const Task &task) override {
        // The task runs to its end inside start, and its outcome is kept for the next wait. There
        // is room for one only, which capacity() of 1 keeps the callers to.
        ended_.emplace(id, isolate_(task.work, task.workerArguments, task.limit));
    }
    std::pair<std::size_t, Outcome> wait() override {
        // value() throws std::bad_optional_access when nothing was started, so a wait without a
        // start does not pass for an outcome.
        std::pair<std::size_t, Outcome> ended = std::move(ended_.value());
        ended_.reset();
        return ended;
    }

  private:
    const Isolator &isolate_;
    std::optional<std::pair<std::size_t, Outcome>> ended_;
};

// Runs one task alone, which is why the id can be 0 and the outcome's id is ignored. Only a
// Harness outcome is tried again: a crash or a timeout is a result and is kept. After the last
// attempt the Harness outcome itself is returned.
Outcome started(Children &children, const Task &task) {
    Outcome outcome;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        children.start(0, task);
        outcome = children.wait().second;
        if (outcome.status != Outcome::Status::Harness) {
            break;
        }
    }
    return outcome;
}

// Harness is left out because the work never ran, and Skipped because nothing was checked; neither
// says anything against the module.
bool againstModule(Status status) {
    return status == Status::Failed || status == Status::Crashed || status == Status::Timeout;
}

// The statuses a loading child can tell; Harness is the parent's to give.
std::optional<Status> parseStatus(std::string_view text) {
    for (const Status status : {Status::Success, Status::Failed, Status::Crashed, Status::Timeout, Status::Skipped}) {
        if (text == statusName(status)) {
            return status;
        }
    }
    return std::nullopt;
}

// Gives nothing unless the text is read up to "end" and every check has been told, so a child that
// died while writing cannot pass with half a report.
std::optional<LoadFindings> decodeLoad(std::string_view text) {
    LoadFindings findings;
    findings.checks.assign(kLoadCheckCount, {Status::Skipped, ""});
    std::vector<bool> told(kLoadCheckCount, false);
    const bool read = readReportLines(text, [&](std::string_view line) {
        if (line.starts_with("command ")) {
            findings.commands.emplace_back(line.substr(8));
            return true;
        }
        // "check I STATUS DETAIL"
        std::istringstream fields{std::string(line)};
        std::string word;
        std::size_t index = 0;
        std::string status;
        // The index is checked here, before it is used on the two vectors below. An unknown word
        // or status refuses the whole text, not just this line.
        if (!(fields >> word >> index >> status) || word != "check" || index >= kLoadCheckCount ||
            !parseStatus(status)) {
            return false;
        }
        std::string detail;
        // Skips the blank after the status; when nothing follows, the detail stays empty, and
        // validate then adds no detail to the line.
        std::getline(fields >> std::ws, detail);
        findings.checks[index] = {*parseStatus(status), detail};
        told[index] = true;
        return true;
    });
    if (!read || std::find(told.begin(), told.end(), false) != told.end()) {
        return std::nullopt;
    }
    return findings;
}

std::string caseWork(const std::filesystem::path &path, std::uint64_t seed, const std::string &command, int index) {
    // The parent calls makeCase with the same three values to size and describe a failing case, so
    // only the verdict has to cross the pipe.
    const Case c = makeCase(seed, command, index);
    // Held by pointer because runCase replaces the module when it reloads it halfway.
    auto module = std::make_unique<LoadedModule>(path);
    return encodeVerdict(runCase(module, path, c));
}

// A word the shell passes on as it is.
std::string shellWord(const std::string &word) {
    // An empty word is not plain: unquoted it would vanish from the command line. The cast is
    // needed because isalnum is undefined for negative char values, as in non-ASCII names.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
               std::string_view("/._-+=:,@").find(c) != std::string_view::npos;
    });
    if (plain) {
        return word;
    }
#if defined(_WIN32)
    // cmd.exe's quoting; a Windows path cannot hold a double quote.
    return "\"" + word + "\"";
#else
    std::string out = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new quote opened: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
#endif
}

// Makes a name match only itself as a pattern: a+b becomes a\+b, where the bare plus would mean
// one or more of a.
std::string escapeRegex(const std::string &name) {
    std::string out;
    for (const char c : name) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// What the cases of one command found, check by check.
struct Tally {
    // Counts the cases that gave this check something to check, not all that ran, so it can differ
    // between the checks of one command.
    int cases = 0;
    int failures = 0;
    Status failure = Status::Failed;
    // The index of the smallest failing case so far, empty while none has failed. smallestSize,
    // details and failure belong to that case and are set together with it.
    std::optional<int> smallest;
    std::size_t smallestSize = 0;
    std::vector<std::string> details;
};

// The cases whose child process could not be started: no check saw them.
struct Unstarted {
    // Counts cases, not attempts: a case comes here once, after its last attempt. first and detail
    // are those of the first such case in case order.
    int count = 0;
    int first = 0;
    std::string detail;
};

// One command's cases, told one by one in their order.
struct CommandCases {
    std::string command;
    std::vector<int> indices;
    std::array<Tally, kCheckCount> tallies;
    Unstarted unstarted;
    // Counts unstarted cases too, so that progress reaches the full number of indices.
    int told = 0;
};

// The closure and the worker arguments must name the same case, since a Children may use either.
// The closure holds options and command by reference, so both must stay in place while the task
// can still be used.
Task caseTask(const Options &options, const std::string &command, int index) {
    return {[&options, &command, index] { return caseWork(options.module, options.seed, command, index); },
            {"validate", "--worker", "--module", options.module.string(), "--seed", std::to_string(options.seed),
             "--case", std::to_string(index), "--command", command},
            options.timeout};
}

// What the case's child told, or how it ended, as the checks' findings.
Verdict verdictOf(const Outcome &outcome) {
    Verdict verdict;
    if (outcome.status == Outcome::Status::Completed) {
        if (std::optional<Verdict> decoded = decodeVerdict(outcome.output)) {
            return std::move(*decoded);
        }
        // A child that ended normally but whose text does not decode did not carry its case
        // through, so it counts as a robustness failure and not as a case without findings.
        verdict.exercised[static_cast<std::size_t>(Check::Robustness)] = true;
        verdict.findings.push_back({Check::Robustness, "the case told no verdict: " + oneLine(outcome.output)});
        return verdict;
    }
    verdict.exercised[static_cast<std::size_t>(Check::Robustness)] = true;
    // Anything but a timeout reads as a crash here. That holds because tellCase deals with Harness
    // outcomes before it calls this.
    std::string text = outcome.status == Outcome::Status::Timeout ? "it hung: " : "it crashed: ";
    text += outcome.detail;
    if (!outcome.output.empty()) {
        text += " (" + oneLine(outcome.output.substr(0, 200)) + ")";
    }
    verdict.findings.push_back({Check::Robustness, text});
    return verdict;
}

// Adds one outcome to the command's tallies. It must be called in case order: which case is kept
// among equals, and which unstarted one is first, depend on it.
void tellCase(const Options &options, CommandCases &cases, int index, const Outcome &outcome) {
    const auto told = [&] {
        if (options.progress) {
            options.progress(cases.command, ++cases.told, static_cast<int>(cases.indices.size()));
        }
    };
    if (outcome.status == Outcome::Status::Harness) {
        // An unstarted case touches no tally, so it raises neither the cases nor the failures of a
        // check.
        if (cases.unstarted.count++ == 0) {
            cases.unstarted.first = index;
            cases.unstarted.detail = outcome.detail;
        }
        told();
        return;
    }
    const Verdict verdict = verdictOf(outcome);
    const Status failure = outcome.status == Outcome::Status::Timeout   ? Status::Timeout
                           : outcome.status == Outcome::Status::Crashed ? Status::Crashed
                                                                        : Status::Failed;
    // Drawn again only for a case that broke a check: most break none.
    std::optional<std::size_t> size;
    for (std::size_t i = 0; i < kCheckCount; ++i) {
        Tally &tally = cases.tallies[i];
        if (!verdict.exercised[i]) {
            continue;
        }
        ++tally.cases;
        std::vector<std::string> found;
        for (const Finding &finding : verdict.findings) {
            if (static_cast<std::size_t>(finding.check) == i) {
                found.push_back(finding.text);
            }
        }
        if (found.empty()) {
            continue;
        }
        ++tally.failures;
        if (!size) {
            // Worked out at most once for a case, however many checks it broke.
            size = caseSize(makeCase(options.seed, cases.command, index));
        }
        // The strict comparison keeps the earlier of two equal cases: after case 3 of size 5, case
        // 7 of size 5 changes nothing, but case 9 of size 4 takes its place.
        if (!tally.smallest || *size < tally.smallestSize) {
            tally.smallest = index;
            tally.smallestSize = *size;
            tally.details = std::move(found);
            // How the child ended says something about robustness only; a finding of another check
            // is a plain failure.
            tally.failure = kChecks[i] == Check::Robustness ? failure : Status::Failed;
        }
    }
    told();
}

// Runs every case of every command, as many at once as the children hold. Each is told
// in the order of commands and cases, whichever ended first, so that the report, and its
// smallest failing case among cases of one size, is the same at any number of children.
void runCases(const Options &options, Children &children, std::vector<CommandCases> &commands) {
    // A place in this list is the task's id, and also its place in ended and attempts. With two
    // commands of three cases each, id 3 is the second command's case 0.
    std::vector<std::pair<std::size_t, int>> order;  // the command and the case
    for (std::size_t c = 0; c < commands.size(); ++c) {
        for (const int index : commands[c].indices) {
            order.emplace_back(c, index);
        }
    }
    std::vector<std::optional<Outcome>> ended(order.size());
    std::vector<int> attempts(order.size(), 0);
    std::deque<std::size_t> again;  // cases whose child could not be started, started first
    std::size_t fresh = 0;
    std::size_t told = 0;
    int running = 0;
    while (told < order.size()) {
        // Fills the free places before waiting. While a case is untold, one is running, queued or
        // still fresh, so with a capacity of at least 1 the wait below has a child to wait for.
        while (running < children.capacity() && (!again.empty() || fresh < order.size())) {
            std::size_t id = fresh;
            if (!again.empty()) {
                id = again.front();
                again.pop_front();
            } else {
                ++fresh;
            }
            ++attempts[id];
            const auto &[c, index] = order[id];
            children.start(id, caseTask(options, commands[c].command, index));
            ++running;
        }
        auto [id, outcome] = children.wait();
        --running;
        // Attempts are counted when a case starts, so its third Harness outcome falls through and
        // is told as final. That bounds the retries and lets the outer loop end.
        if (outcome.status == Outcome::Status::Harness && attempts[id] < kStartAttempts) {
            again.push_back(id);
            continue;
        }
        ended[id] = std::move(outcome);
        // Tells the unbroken run of ended cases from the first untold one. If case 2 ends first it
        // is held; case 0 is told when it ends, and once case 1 ends, 1 and 2 are told together.
        for (; told < order.size() && ended[told]; ++told) {
            tellCase(options, commands[order[told].first], order[told].second, *ended[told]);
            // Frees the outcome's text, so that only outcomes waiting for an earlier case take up
            // memory.
            ended[told].reset();
        }
    }
}

std::vector<CheckLine> linesOf(const Options &options, const CommandCases &cases) {
    const std::string &command = cases.command;
    const Unstarted &unstarted = cases.unstarted;
    std::vector<CheckLine> lines;
    for (std::size_t i = 0; i < kCheckCount; ++i) {
        const Tally &tally = cases.tallies[i];
        CheckLine line;
        line.command = command;
        line.name = checkName(kChecks[i]);
        line.cases = tally.cases;
        line.failures = tally.failures;
        if (tally.smallest) {
            line.status = tally.failure;
            line.details = tally.details;
            line.smallestCase = tally.smallest;
            line.caseDescription = describeCase(makeCase(options.seed, command, *tally.smallest));
            // The seed and the case index rebuild the same case, and the anchored, escaped name
            // keeps --only from also choosing commands whose names merely contain this one.
            line.replay = shellWord(options.program) + " validate --module " + shellWord(options.module.string()) +
                          " --seed " + std::to_string(options.seed) + " --case " + std::to_string(*tally.smallest) +
                          " --only " + shellWord("^" + escapeRegex(command) + "$");
        }
        // A case that could not be started ran no check. It shows on robustness, the check
        // of whether a case ran to its end, but apart from the module's failures.
        if (kChecks[i] == Check::Robustness && unstarted.count > 0) {
            line.unstarted = unstarted.count;
            const std::string more =
                unstarted.count > 1 ? " and " + std::to_string(unstarted.count - 1) + " more" : std::string();
            line.details.push_back("case " + std::to_string(unstarted.first) + more +
                                   " could not be started: " + unstarted.detail);
            // A failure the module did show outranks a case that never ran. The detail above is
            // added either way.
            if (!tally.smallest) {
                line.status = Status::Harness;
            }
        } else if (!tally.smallest && tally.cases == 0) {
            line.status = Status::Skipped;
            // Tells a check that cannot apply to this command from one that could have but found
            // nothing to look at in these cases.
            const bool noPanel = kChecks[i] == Check::Panels && !traitsOf(command).panel;
            line.details.emplace_back(noPanel ? "the command shows no panel" : "no case gave it anything to check");
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

// Apart from Harness, which a loading child does not send, these words cross the pipe and are
// matched by parseStatus, so each must stay a single word.
const char *statusName(Status status) {
    switch (status) {
    case Status::Success: return "Success";
    case Status::Failed: return "Failed";
    case Status::Crashed: return "Crashed";
    case Status::Timeout: return "Timeout";
    case Status::Skipped: return "Skipped";
    case Status::Harness: return "Could not start";
    }
    return "?";
}

// Not the opposite of moduleFailed: a report whose only trouble is a Harness line has neither
// passed nor failed the module.
bool Report::passed() const {
    return std::all_of(lines.begin(), lines.end(), [](const CheckLine &line) {
        return line.status == Status::Success || line.status == Status::Skipped;
    });
}

bool Report::moduleFailed() const {
    return std::any_of(lines.begin(), lines.end(), [](const CheckLine &line) { return againstModule(line.status); });
}

Report validate(const Options &options) {
    // A jobs value of zero or less means one child for each usable processor. The pool lives until
    // the report is done, and its destructor ends any child left if validate throws.
    Pool pool(options.jobs > 0 ? options.jobs : usableCores());
    return validate(options, pool);
}

Report validate(const Options &options, const Isolator &isolate) {
    OneAtATime children(isolate);
    return validate(options, children);
}

Report validate(const Options &options, Children &children) {
    Report report{options.module, options.seed, options.runs, options.caseIndex, options.timeout, {}};

    // The empty --command is what tells runWorker to do the loading work instead of a case.
    const Outcome loaded =
        started(children, {[&] { return loadWork(options.module); },
                           {"validate", "--worker", "--module", options.module.string(), "--command", ""},
                           options.timeout});
    std::optional<LoadFindings> findings;
    if (loaded.status == Outcome::Status::Completed) {
        findings = decodeLoad(loaded.output);
    }
    for (std::size_t i = 0; i < kLoadCheckCount; ++i) {
        CheckLine line;
        line.name = kLoadChecks[i];
        line.cases = 1;
        if (findings) {
            line.status = findings->checks[i].first;
            if (!findings->checks[i].second.empty()) {
                line.details.push_back(findings->checks[i].second);
            }
        } else {
            // Without findings, every loading line gets the same status and reason, since it is
            // not known which check the child had reached.
            switch (loaded.status) {
            case Outcome::Status::Completed:
                // The child ended by itself but its report was cut or garbled; this is held
                // against the module as a crash.
                line.status = Status::Crashed;
                line.details.push_back("loading told nothing readable: " + oneLine(loaded.output));
                break;
            case Outcome::Status::Crashed:
                line.status = Status::Crashed;
                line.details.push_back("loading crashed: " + loaded.detail);
                break;
            case Outcome::Status::Timeout:
                line.status = Status::Timeout;
                line.details.push_back("loading hung: " + loaded.detail);
                break;
            case Outcome::Status::Harness:
                line.status = Status::Harness;
                line.details.push_back("loading could not be started: " + loaded.detail);
                break;
            }
        }
        line.failures = againstModule(line.status) ? 1 : 0;
        if (line.status == Status::Harness) {
            // Nothing was checked, so the line counts no case and no failure, only one unstarted.
            line.cases = 0;
            line.unstarted = 1;
        }
        report.lines.push_back(std::move(line));
    }
    // The command names come from the loading child, so without its report there is nothing to
    // run. A failed check alone does not stop here: the commands it listed still run.
    if (!findings) {
        return report;
    }

    std::vector<std::string> chosen;
    if (options.only) {
        // An invalid pattern throws std::regex_error from here. regex_search matches anywhere in a
        // name, so a pattern that should choose one command needs ^ and $.
        const std::regex only(*options.only, std::regex::ECMAScript);
        std::copy_if(findings->commands.begin(), findings->commands.end(), std::back_inserter(chosen),
                     [&](const std::string &command) { return std::regex_search(command, only); });
        // A module that lists no commands has failed its registry check: that is the finding.
        if (chosen.empty() && !findings->commands.empty()) {
            std::string names;
            for (const std::string &command : findings->commands) {
                names += (names.empty() ? "" : ", ") + command;
            }
            throw NoCommandMatched("--only: \"" + *options.only + "\" matches none of the module's commands (" + names +
                                   ")");
        }
    } else {
        chosen = findings->commands;
    }
    std::vector<CommandCases> commands;
    for (const std::string &command : chosen) {
        // The reference is good only for this turn of the loop, as the next emplace_back may move
        // the elements. The vector must be complete before runCases, whose tasks refer to the
        // names in it.
        CommandCases &cases = commands.emplace_back();
        cases.command = command;
        if (options.caseIndex) {
            // A given case index replaces the whole range, so options.runs has no effect then.
            cases.indices.push_back(*options.caseIndex);
        } else {
            for (int k = 0; k < options.runs; ++k) {
                cases.indices.push_back(k);
            }
        }
    }
    runCases(options, children, commands);
    for (const CommandCases &cases : commands) {
        std::vector<CheckLine> lines = linesOf(options, cases);
        report.lines.insert(report.lines.end(), std::make_move_iterator(lines.begin()),
                            std::make_move_iterator(lines.end()));
    }
    return report;
}

int runWorker(const std::filesystem::path &module, std::uint64_t seed, const std::string &command, int index) {
#if defined(_WIN32)
    // The verdict crosses the pipe as it is, without line endings rewritten.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const auto write = [](std::string_view text) {
        // Flushed each time, because the parent counts the time limit from the moment it sees
        // kWorkerRunning; left in the buffer, that line would arrive only with the verdict.
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    };
    // Cases run side by side and each is judged on what it finds on the clipboard, so each
    // has one of its own; where it cannot, the case does not begin.
    if (!command.empty()) {
        // Done before kWorkerRunning is written, so setting up the clipboard takes nothing from
        // the case's time. Loading runs no case and skips it.
        if (const std::optional<std::string> why = standin::useOwnClipboard()) {
            static_cast<void>(std::fprintf(stderr, "quorbel-host validate --worker: %s\n", why->c_str()));
            return kWorkerNoClipboard;
        }
    }
    if (!write(kWorkerRunning)) {
        return kWorkerCouldNotWrite;
    }
    std::string output;
    int status = 0;
    try {
        output = command.empty() ? loadWork(module) : caseWork(module, seed, command, index);
    } catch (const std::exception &error) {
        // This line is not one that decodeLoad accepts and no "end" follows, so an exception while
        // loading cannot be read as a report.
        output = std::string("exception ") + error.what() + "\n";
        status = 3;
    }
    // A failed write outranks the work's own status, since the parent then does not have the whole
    // output.
    return write(output) ? status : kWorkerCouldNotWrite;
}

}  // namespace quorbel::validator
