// quorbel-host validate: the validator's report, as text and as JSON.
#include <algorithm>
#include <sstream>

#include "cli/json.h"
#include "cli/tool.h"

namespace quorbel::cli {

namespace {

using validator::CheckLine;
using validator::Status;

int failedChecks(const validator::Report &report) {
    return static_cast<int>(std::count_if(report.lines.begin(), report.lines.end(), [](const CheckLine &line) {
        return line.status != Status::Success && line.status != Status::Skipped;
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
        if (!line.command.empty() && line.status != Status::Skipped) {
            text << " (" << line.failures << " of " << line.cases << " cases failed)";
        }
        text << '\n';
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
    const int failed = failedChecks(report);
    text << (failed == 0 ? "passed: every check held" : "FAILED: " + std::to_string(failed) + " check(s)") << " (seed "
         << report.seed << ")\n";
    return text.str();
}

std::string validationJson(const validator::Report &report) {
    JsonWriter out;
    out.raw("{").key("module").string(report.module.string());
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
        out.raw(",").key("details").raw("[");
        for (std::size_t i = 0; i < line.details.size(); ++i) {
            out.comma(i == 0).string(line.details[i]);
        }
        out.raw("]");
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
