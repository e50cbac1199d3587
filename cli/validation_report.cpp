// quorbel-host validate: the validator's report, as text and as JSON.
#include "cli/validation_report.h"

#include <algorithm>
#include <initializer_list>
#include <sstream>

#include "cli/json.h"

namespace quorbel::cli {

namespace {

using validator::CheckLine;
using validator::Status;

// Tells the validator's report twice over, as text for the terminal and as a JSON document.
// describeValidation prints a header, one entry for each report line and a verdict drawn from
// countStatus. validationJson opens the outer object and the "checks" array, and hands that array
// to checkJson once per line. Neither changes the report, and both treat an empty command as the
// loading of the module.
int countStatus(const validator::Report &report, std::initializer_list<Status> statuses) {
    return static_cast<int>(std::count_if(report.lines.begin(), report.lines.end(), [&](const CheckLine &line) {
        return std::find(statuses.begin(), statuses.end(), line.status) != statuses.end();
    }));
}

}  // namespace

std::string describeValidation(const validator::Report &report) {
    std::ostringstream text;
    text << "validating " << report.module.string() << ", seed " << report.seed;
    if (report.caseIndex) {
        text << ", case " << *report.caseIndex;
    } else {
        text << ", " << report.runs << " cases per command";
    }
    text << ", time limit " << static_cast<double>(report.timeout.count()) / 1000.0 << " s\n";
    for (const CheckLine &line : report.lines) {
        const std::string who = line.command.empty() ? "load" : line.command;
        text << "  " << who << ": " << line.name << ": " << validator::statusName(line.status);
        // The tally needs a command whose cases were run: with 2 failures in 50 cases it reads "(2
        // of 50 cases failed)".
        if (!line.command.empty() && line.status != Status::Skipped) {
            text << " (" << line.failures << " of " << line.cases << " cases failed";
            if (line.unstarted > 0) {
                text << ", " << line.unstarted << " could not be started";
            }
            text << ")";
        }
        text << '\n';
        // What follows explains a result other than success, and each part is printed only if the
        // line holds it.
        if (line.status == Status::Success) {
            continue;
        }
        if (line.smallestCase) {
            text << "      smallest failing case " << *line.smallestCase << ": " << line.caseDescription << '\n';
        }
        for (const std::string &detail : line.details) {
            text << "      " << detail << '\n';
        }
        if (!line.replay.empty()) {
            text << "      replay: " << line.replay << '\n';
        }
    }
    const int failed = countStatus(report, {Status::Failed, Status::Crashed, Status::Timeout});
    const int unstarted = countStatus(report, {Status::Harness});
    // The order decides the verdict: one failed, crashed or timed-out check makes it FAILED,
    // however many others could not be started.
    if (failed > 0) {
        text << "FAILED: " << failed << " check(s)";
    } else if (unstarted > 0) {
        text << "NOT CHECKED: " << unstarted
             << " check(s) could not be started, a fault of the validator; none failed against the module";
    } else {
        text << "passed: every check held";
    }
    text << " (seed " << report.seed << ")\n";
    return text.str();
}

namespace {

// Adds one object to the array. It goes out of scope on return, before the caller begins the next
// check's object.
void checkJson(JsonWriter::Array &checks, const CheckLine &line) {
    JsonWriter::Object check = checks.object();
    if (line.command.empty()) {
        check.field("command", nullptr);
    } else {
        check.field("command", line.command);
    }
    check.field("check", line.name).field("status", validator::statusName(line.status));
    check.field("cases", line.cases).field("failures", line.failures);
    if (line.unstarted > 0) {
        check.field("unstarted", line.unstarted);
    }
    check.field("details", line.details);
    // Tests for presence, so a smallest case of 0 is written too, along with its description and
    // replay.
    if (line.smallestCase) {
        check.field("smallestCase", *line.smallestCase);
        check.field("caseDescription", line.caseDescription).field("replay", line.replay);
    }
}

}  // namespace

std::string validationJson(const validator::Report &report) {
    JsonWriter json;
    {
        // The inner block ends the lives of checks and then out, in reverse order of declaration,
        // before document() is called. Keep the return outside it, and declare nothing in it that
        // must outlive the array.
        JsonWriter::Object out = json.object();
        out.field("schema", kJsonSchema).field("module", report.module.string());
        out.field("seed", report.seed).field("runs", report.runs).field("case", report.caseIndex);
        out.field("timeoutSeconds", static_cast<double>(report.timeout.count()) / 1000.0);
        out.field("passed", report.passed());
        JsonWriter::Array checks = out.array("checks");
        for (const CheckLine &line : report.lines) {
            checkJson(checks, line);
        }
    }
    return json.document();
}

}  // namespace quorbel::cli
