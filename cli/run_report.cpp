// quorbel-host run's report: its words, its summary line, the text a user of the host
// would have seen, and the JSON.
#include "cli/run_report.h"

#include <charconv>
#include <sstream>
#include <stdexcept>

#include "catalog/facts.h"
#include "cli/exit_status.h"
#include "cli/json.h"

namespace quorbel::cli {

// Op values other than Error and Warning all fall to "info", so a new kind of message is reported
// as information until it gets a case here.
const char *serviceText(standin::Op service) {
    switch (service) {
    case standin::Op::Error: return "error";
    case standin::Op::Warning: return "warning";
    default: return "info";
    }
}

// Just a count of exactly 1 takes `one`; zero takes `many`, as in "0 points moved".
std::string counted(std::size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

const char *editText(EditEnd edit) {
    switch (edit) {
    case EditEnd::None: return "none";
    case EditEnd::Kept: return "kept";
    case EditEnd::Discarded: return "discarded";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when an enumerator is added without its word.
    return "none";
}

const char *outcomeText(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Done: return "done";
    case RunOutcome::Refused: return "refused";
    case RunOutcome::Cancelled: return "cancelled";
    }
    // Falls on the same side as exitStatus, which counts anything but Done as nothing done.
    return "refused";
}

int exitStatus(const RunReport &report) {
    // Tested ahead of the outcome, whatever that is. runSummary tests in the same order, so the
    // status and the last line tell the same story; change both together.
    if (report.result == QB_RESULT_MISSING_SERVICE) {
        return kExitMissingService;
    }
    return report.outcome == RunOutcome::Done ? kExitDone : kExitNothingDone;
}

std::string pointsMoved(const RunReport &report) {
    return counted(report.pointsChanged, "point moved", "points moved");
}

std::string runSummary(const RunReport &report) {
    if (report.result == QB_RESULT_MISSING_SERVICE) {
        return "nothing changed: a host service the command needs is missing";
    }
    if (report.outcome == RunOutcome::Cancelled) {
        return "nothing changed: the panel was cancelled";
    }
    if (report.outcome == RunOutcome::Refused) {
        return "nothing changed: the command refused";
    }
    // Past the checks above the outcome is Done, so an edit that was not kept, None or Discarded,
    // means the command's work was a measurement.
    if (report.edit != EditEnd::Kept) {
        // A measurement; its value as the clipboard's text reads, shortened, when the
        // clipboard still held it.
        std::string line = "measured";
        if (report.measured) {
            char text[32];
            // Six significant digits, with no locale involved: 12.3456789 gives "12.3457" and
            // 1234567 gives "1.23457e+06". to_chars writes no terminating null, so the text is
            // appended up to `end`.
            const auto [end, error] =
                std::to_chars(text, text + sizeof text, *report.measured, std::chars_format::general, 6);
            static_cast<void>(error);  // six digits fit 32 characters
            line.append(" ").append(text, end);
            // The unit hangs on the command's id; a command that findCommand does not know is told
            // in metres, like the other measurements.
            const CommandFacts *facts = findCommand(report.command);
            line += facts != nullptr && facts->id == CommandId::GetAngle ? " degrees" : " m";
        }
        // Either part may be absent: with both the line reads "measured 2.5 m: the perimeter of
        // polygon 0", with neither just "measured".
        return line + (report.measurement ? ": " + *report.measurement : "");
    }
    std::string line = pointsMoved(report);
    // With 3 points changed and 1 not: "3 points moved; 1 point was moved to where it already
    // was". When no point changed, the line still opens with "0 points moved".
    if (report.pointsUnchanged > 0) {
        line += "; " + counted(report.pointsUnchanged, "point was", "points were") + " moved to where " +
                (report.pointsUnchanged == 1 ? "it already was" : "they already were");
    }
    return line;
}

std::string describeRun(const RunReport &report) {
    std::ostringstream text;
    for (const standin::Message &message : report.messages) {
        text << serviceText(message.service) << ": " << message.first;
        // Tests for presence, not content: a second text that is there but empty still gets its "
        // | ".
        if (message.second) {
            text << " | " << *message.second;
        }
        text << '\n';
    }
    if (report.clipboard) {
        text << "clipboard: " << *report.clipboard << '\n';
    }
    if (report.clipboardChange == ClipboardChange::Other) {
        text << "clipboard: changed by another program during the run\n";
    }
    text << runSummary(report) << '\n';
    return text.str();
}

std::string describeTimings(const RunTimings &timings) {
    std::string line = "timings:";
    // Each call appends to `line` through the captured reference, so the order of the calls is the
    // order of the words. `after` carries the separator, and the last one the newline: unlike
    // runSummary, this line comes back already ended.
    const auto part = [&line](const char *name, double seconds, const char *after) {
        char text[32];
        const auto [end, error] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3);
        static_cast<void>(error);  // a run's seconds fit 32 characters
        line.append(" ").append(name).append(" ").append(text, end).append(" s").append(after);
    };
    part("read", timings.read, ",");
    part("command", timings.command, ",");
    part("write", timings.write, "\n");
    return line;
}

namespace {

// `list` is destroyed on return, before runJson adds its next field to `run`; the other helpers
// keep to the same nesting.
void messagesJson(JsonWriter::Object &run, const std::vector<standin::Message> &messages) {
    JsonWriter::Array list = run.array("messages");
    for (const standin::Message &message : messages) {
        list.object()
            .field("service", serviceText(message.service))
            .field("first", message.first)
            .field("second", message.second);
    }
}

void movesJson(JsonWriter::Object &run, const RunReport &report) {
    // movedFrom is filled only for a JSON report, and the loop below reads it at each move's
    // index. A run without moves passes, as both lists are empty.
    if (report.movedFrom.size() != report.moves.size()) {
        throw std::logic_error("a JSON report of moves needs where the points were (RunOptions::json)");
    }
    JsonWriter::Array list = run.array("moves");
    for (std::size_t i = 0; i < report.moves.size(); ++i) {
        const standin::Move &move = report.moves[i];
        list.object()
            .field("point", move.point)
            .field("from", report.movedFrom[i])
            .field("to", move.position)
            .field("changed", static_cast<bool>(report.moveChanged[i]));
    }
}

void panelJson(JsonWriter::Object &run, const std::optional<PanelReport> &panel) {
    // The key is written even when the run had no panel, so a reader finds "panel" either way.
    if (!panel) {
        run.field("panel", nullptr);
        return;
    }
    JsonWriter::Object object = run.object("panel");
    object.field("title", panel->title).field("accepted", panel->accepted);
    JsonWriter::Array controls = object.array("controls");
    for (const PanelControlValue &control : panel->controls) {
        JsonWriter::Object item = controls.object();
        item.field("number", control.place).field("name", control.name).field("label", control.label);
        item.field("type", control.type);
        // One "value" key serves both kinds: the number when there is one, else the item's text,
        // handed over as an optional that is empty for a button.
        if (control.number) {
            item.field("value", *control.number);
        } else {
            item.field("value", control.item);
        }
    }
}

}  // namespace

std::string runJson(const RunReport &report) {
    JsonWriter json;
    {
        // The inner scope destroys `run` before document() is called below. The fields and the
        // helpers' parts go out in the order of these calls.
        JsonWriter::Object run = json.object();
        run.field("schema", kJsonSchema).field("command", report.command).field("layers", report.layers);
        run.field("result", report.result).field("outcome", outcomeText(report.outcome));
        run.field("edit", editText(report.edit));
        messagesJson(run, report.messages);
        run.field("clipboard", report.clipboard).field("clipboardChange", clipboardChangeText(report.clipboardChange));
        movesJson(run, report);
        panelJson(run, report.panel);
        run.field("mesh", report.mesh).field("measured", report.measured).field("note", report.note);
    }
    return json.document();
}

}  // namespace quorbel::cli
