// quorbel-host validate: the validator's report, as text and as JSON.
#include <algorithm>
#include <initializer_list>
#include <sstream>

#include "cli/json.h"
#include "cli/tool.h"

namespace quorbel::cli {

namespace {

using validator::CheckLine;
using validator::Status;

// Renders a finished validator::Report in two forms: indented text that ends in a verdict, and one
// JSON object. Both walk report.lines in order and leave the report unchanged. A line with an
// empty command belongs to loading the module, so the text calls it "load" and the JSON gives
// null. countStatus feeds the text's verdict, while the JSON takes "passed" from report.passed().
// The JSON is put together piece by piece, so each comma, bracket and brace is the calling code's
// to balance.
int countStatus(const validator::Report &report, std::initializer_list<Status> statuses) {
    return static_cast<int>(std::count_if(report.lines.begin(), report.lines.end(), [&](const CheckLine &line) {
        return std::find(statuses.begin(), statuses.end(), line.status) != statuses.end();
    }));
}

}  // namespace

std::string describeValidation(const validator::Report &report) {
    std::ostringstream text;
    text << "validating " << report.module.string() << ", seed " << report.seed;
    // Tests whether a case was given, not its value, so case 0 is still told as a single case.
    if (report.caseIndex) {
        text << ", case " << *report.caseIndex;
    } else {
        text << ", " << report.runs << " cases per command";
    }
    // Divided as a double to keep the fraction: a count of 1500 prints as 1.5 s.
    text << ", time limit " << static_cast<double>(report.timeout.count()) / 1000.0 << " s\n";
    for (const CheckLine &line : report.lines) {
        const std::string who = line.command.empty() ? "load" : line.command;
        text << "  " << who << ": " << line.name << ": " << validator::statusName(line.status);
        // Load lines and skipped checks get no tally of cases.
        if (!line.command.empty() && line.status != Status::Skipped) {
            text << " (" << line.failures << " of " << line.cases << " cases failed";
            if (line.unstarted > 0) {
                text << ", " << line.unstarted << " could not be started";
            }
            text << ")";
        }
        text << '\n';
        // Only a success stops here; a skipped check goes on, so that its details are still
        // printed.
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
    // These count report lines, not cases. Failures outrank checks that could not be started: two
    // Failed lines and one Harness line end as "FAILED: 2 check(s)". Skipped lines enter neither
    // count.
    const int failed = countStatus(report, {Status::Failed, Status::Crashed, Status::Timeout});
    const int unstarted = countStatus(report, {Status::Harness});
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

std::string validationJson(const validator::Report &report) {
    JsonWriter out;
    out.raw("{").key("schema").integer(kJsonSchema);
    out.raw(",").key("module").string(report.module.string());
    out.raw(",").key("seed").raw(std::to_string(report.seed));
    out.raw(",").key("runs").integer(report.runs);
    out.raw(",").key("case");
    if (report.caseIndex) {
        out.integer(*report.caseIndex);
    } else {
        out.raw("null");
    }
    out.raw(",").key("timeoutSeconds").number(static_cast<double>(report.timeout.count()) / 1000.0);
    out.raw(",").key("passed").boolean(report.passed());
    out.raw(",").key("checks").raw("[");
    // Stays true until the first check object is closed, as the separator before an object depends
    // on it.
    bool first = true;
    for (const CheckLine &line : report.lines) {
        out.comma(first).raw("{").key("command");
        if (line.command.empty()) {
            out.raw("null");
        } else {
            out.string(line.command);
        }
        out.raw(",").key("check").string(line.name);
        out.raw(",").key("status").string(validator::statusName(line.status));
        out.raw(",").key("cases").integer(line.cases);
        out.raw(",").key("failures").integer(line.failures);
        // The key is left out when the count is zero, so a reader has to take its absence as 0.
        if (line.unstarted > 0) {
            out.raw(",").key("unstarted").integer(line.unstarted);
        }
        out.raw(",").key("details").raw("[");
        for (std::size_t i = 0; i < line.details.size(); ++i) {
            out.comma(i == 0).string(line.details[i]);
        }
        out.raw("]");
        // These three keys appear together or not at all.
        if (line.smallestCase) {
            out.raw(",").key("smallestCase").integer(*line.smallestCase);
            out.raw(",").key("caseDescription").string(line.caseDescription);
            out.raw(",").key("replay").string(line.replay);
        }
        out.raw("}");
        first = false;
    }
    out.raw("]}\n");
    return out.text();
}

}  // namespace quorbel::cli
