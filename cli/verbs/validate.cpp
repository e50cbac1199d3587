// quorbel-host validate: checks the module against the host's protocol.
#include <chrono>
#include <climits>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <regex>

#include "cli/exit_status.h"
#include "cli/validation_report.h"
#include "cli/verbs/options.h"
#include "cli/verbs/verb.h"
#include "text/visible.h"

namespace quorbel::cli::verbs {

namespace {

// About a minute of cases on a desktop machine.
constexpr int kDefaultRuns = 2000;

// The options as typed, shared by the two ways this verb runs: as the validator, and as a worker
// for one case.
struct ValidateOptions {
    // Numbers stay text until they are read, so that an empty string can mean "not given" while 0
    // remains a value for --seed and --case.
    std::string runs, seed, only, caseIndex, timeout, jobs;
    bool quiet = false;
    std::string json;
    std::string module;
    // The program run again for one case, where there is no fork.
    bool worker = false;
    // Read only with --worker. Whether it was given is asked of the option below, which
    // setupValidate() must set before validate() runs.
    std::string workerCommand;
    CLI::Option *workerCommandOption = nullptr;  // given, even empty: "" names the checks of loading
};

// The validator's options from the command line's, but for the module and the seed.
validator::Options validatorOptions(const ValidateOptions &given, const Context &context) {
    // What is not given keeps the validator's own default, except the number of runs, which is set
    // here.
    validator::Options options;
    options.runs = kDefaultRuns;
    options.program = context.program;
    if (!given.runs.empty()) {
        options.runs = parseNumber<int>("--runs", given.runs, 1, 1000000, "a count from 1 to 1000000");
    }
    if (!given.only.empty()) {
        options.only = given.only;
        try {
            // Compiled only to find a bad pattern now, and then dropped; the pattern is passed on
            // as text. An unclosed bracket, for one, becomes an error that names --only.
            static_cast<void>(std::regex(*options.only, std::regex::ECMAScript));
        } catch (const std::regex_error &error) {
            throw UsageError("--only: " + text::quoted(*options.only) +
                             " is not a regular expression: " + error.what());
        }
    }
    if (!given.caseIndex.empty()) {
        // Case 0 is a real case, so "not given" is an unset optional and not a number.
        options.caseIndex = parseNumber<int>("--case", given.caseIndex, 0, INT_MAX, "a case number from 0");
    }
    if (!given.timeout.empty()) {
        const double seconds =
            parseNumber<double>("--timeout", given.timeout, 0.1, 3600.0, "a time from 0.1 to 3600 seconds");
        // Whole milliseconds, with the rest cut off: 2.5 seconds gives 2500, and 1.2345 gives
        // 1234. The range check comes first, so the result is never 0.
        options.timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
    }
    if (!given.jobs.empty()) {
        options.jobs = parseNumber<int>("--jobs", given.jobs, 1, 256, "a count from 1 to 256");
    }
    if (!given.quiet) {
        // Prints only when a command's last case is done, not at each case. With --quiet no
        // callback is set.
        options.progress = [](const std::string &command, int done, int total) {
            if (done == total) {
                std::cerr << "validate: " + command + ": " + std::to_string(done) + " of " + std::to_string(total) +
                                 " cases done\n"
                          << std::flush;
            }
        };
    }
    return options;
}

int report(const validator::Report &report, OutputSet &files, const std::string &json) {
    // When the JSON goes to a file, standard output still gets the text. It has to be handed over
    // before writeReport(), which commits the files.
    if (!json.empty() && json != "-") {
        files.report(describeValidation(report));
    }
    writeReport(files, json.empty() ? describeValidation(report) : validationJson(report), json);
    // Asked first, so a run with both a failed check and one that could not be started exits with
    // kExitCheckFailed.
    if (report.moduleFailed()) {
        return kExitCheckFailed;
    }
    return report.passed() ? kExitDone : kExitNotChecked;
}

int validate(const ValidateOptions &given, const Context &context) {
    // count() tells an empty name that was given from no name at all, which the string alone
    // cannot.
    const bool workerCommandGiven = given.workerCommandOption->count() > 0;
    if (workerCommandGiven && !given.worker) {
        throw UsageError("--command: only validate --worker takes it; --only REGEX picks commands to validate");
    }
    validator::Options options = validatorOptions(given, context);
    std::optional<std::uint64_t> seed;
    // Left unset when not given, because the two ways of running differ: a worker then takes 0,
    // the validator a new random seed.
    if (!given.seed.empty()) {
        seed = parseNumber<std::uint64_t>("--seed", given.seed, 0, UINT64_MAX, "a whole number");
    }
    const std::filesystem::path module = context.module(given.module);
    // A worker returns from here, before the module file is looked for and before any report file
    // is declared. Its exit status is what runWorker() returns.
    if (given.worker) {
        if (!workerCommandGiven) {
            throw UsageError("validate --worker needs --command NAME");
        }
        return validator::runWorker(module, seed.value_or(0), given.workerCommand, options.caseIndex.value_or(0));
    }
    // A file that is not there is a mistake in the command line, not a finding.
    std::error_code error;
    // A directory is refused as well as a missing file. With the error code, a path that cannot be
    // looked at counts as not a file instead of throwing.
    if (!std::filesystem::is_regular_file(module, error)) {
        throw UsageError(text::visible(module) + ": no such module file");
    }
    options.module = module;
    // Declared and checked before the cases run, so that a clash with --json is told at once and
    // not after a long validation.
    OutputSet files = reportFiles(given.json, {{module, "the module (--module)"}});
    options.seed = seed ? *seed : std::random_device{}();
    try {
        // The cases run inside the try, so a pattern in --only that matches no command ends as a
        // usage error, with no report written.
        return report(validator::validate(options), files, given.json);
    } catch (const validator::NoCommandMatched &unmatched) {
        throw UsageError(unmatched.what());
    }
}

}  // namespace

Run setupValidate(CLI::App &verb, const Context &context) {
    auto options = std::make_shared<ValidateOptions>();
    // The default in this help text is written by hand and must be changed along with
    // kDefaultRuns.
    once(verb.add_option("--runs", options->runs, "seeded random cases per command (default 2000)"))->type_name("N");
    once(verb.add_option("--seed", options->seed, "the seed of the cases (default: a new one, printed)"))
        ->type_name("S");
    once(verb.add_option("--only", options->only, "validate only the commands whose names it matches"))
        ->type_name("REGEX");
    once(verb.add_option("--case", options->caseIndex, "run only case K, as a failure's replay does"))->type_name("K");
    once(verb.add_option("--timeout", options->timeout,
                         "each case's time limit, 0.1 to 3600 (default 10); under Wine it counts from "
                         "when the case's worker process is running"))
        ->type_name("SECONDS");
    once(verb.add_option("--jobs", options->jobs,
                         "cases run at once, 1 to 256 (default: the cores it may use); the report is the same at "
                         "any number"))
        ->type_name("N");
    once(verb.add_flag("--quiet", options->quiet, "no progress lines on standard error"));
    addJson(verb, options->json);
    addModule(verb, options->module);
    once(verb.add_flag("--worker", options->worker))->group("");
    // The option is kept, as well as its value, because validate() asks it whether --command was
    // given.
    options->workerCommandOption = once(verb.add_option("--command", options->workerCommand))->group("");
    // Holds the options by shared pointer and the context by reference, as the other verbs do.
    return [options, &context] { return validate(*options, context); };
}

}  // namespace quorbel::cli::verbs
