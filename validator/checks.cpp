/*
 * Runs one case four times, twice on the module as given and twice after a reload, and turns what
 * the host saw into a verdict. record() plays a run on a host of its own and copies out all that
 * is judged later, because the host ends with the call and the module may be reloaded before the
 * comparison. Checker then holds the first run to the rules, gathers the faults of all four, and
 * compares runs with each other through traceDifference(). Pointers are compared by name, not by
 * address, which is what lets a trace from before the reload match one from after it.
 * encodeVerdict() and decodeVerdict() carry a verdict as lines of text.
 */
#include "validator/checks.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

#include "catalog/facts.h"
#include "standin/system.h"
#include "validator/pointers.h"
#include "validator/report_lines.h"

namespace quorbel::validator {

namespace {

using standin::Call;
using standin::FaultKind;
using standin::Op;
using standin::Position;
using standin::Service;

// Put on the clipboard before each run. A run that reports no value must leave exactly this text
// there.
constexpr const char *kSentinel = "quorbel-host validate: the clipboard before the run";
// Bounds the list of findings only: a failure past the sixteenth still marks its check as
// exercised.
constexpr std::size_t kMaxFindings = 16;

// What is kept of a panel once its host is gone: copies, no pointers into the host.
struct PanelSnapshot {
    std::string title;
    int opens = 0;
    // Zero means the panel was cancelled; empty does not count as a cancel.
    std::optional<int> openResult;
    // Each control's value as the panel opened: the integer and the number.
    std::vector<std::pair<int, double>> atOpen;
};

// One run of a case, as the validator sees it afterwards.
struct RunRecord : Trace {
    // Empty unless the run threw std::invalid_argument; any text here makes the run count as
    // cancelled.
    std::string scriptError;
    std::vector<std::string> faults;
    // Runs parallel to `faults`: entry i is the kind of fault i, and Checker indexes both with one
    // counter, so the two must have the same length.
    std::vector<FaultKind> faultKinds;
    std::vector<std::string> lateCalls;
    std::vector<Position> before;
    std::vector<PanelSnapshot> panels;
    // How often the clipboard was replaced during the run, or empty when either reading of the
    // counter was not available; the checks on it are then skipped.
    std::optional<int> replacements;
    std::optional<int> liveBlocks;

    // One cancelled panel is enough, even if the run opened others that were accepted.
    bool cancelled() const {
        return !scriptError.empty() || std::any_of(panels.begin(), panels.end(), [](const PanelSnapshot &p) {
            return p.openResult && *p.openResult == 0;
        });
    }
};

std::vector<Position> positions(const standin::Mesh &mesh) {
    std::vector<Position> result;
    result.reserve(mesh.points().size());
    for (const standin::MeshPoint &point : mesh.points()) {
        result.push_back(point.position);
    }
    return result;
}

// The order matters. The case is applied before the positions are copied, so that `before` is the
// mesh the command starts from, and everything after the run is read while both host and module
// still exist.
RunRecord record(const standin::LoadedModule &module, const Case &c) {
    standin::Host host;
    applyCase(c, host);
    standin::setClipboardText(kSentinel);
    // Read after the sentinel was written, so that this write is not counted as one of the
    // command's own.
    const std::optional<int> replacementsBefore = standin::clipboardReplacements();
    RunRecord r;
    r.before = positions(host.mesh());
    try {
        host.run(module, c.command);
    } catch (const std::invalid_argument &error) {
        // The scripted user did not fit the panel, which then ended as cancelled.
        r.scriptError = error.what();
    }
    // Reached after a script error too: such a run is still recorded in full and judged as a
    // cancelled one.
    r.result = host.result();
    r.calls = host.calls();
    r.messages = host.messages();
    r.faults = host.faults();
    r.faultKinds = host.faultKinds();
    r.lateCalls = standin::Host::takeLateCalls();
    r.after = positions(host.mesh());
    for (const auto &panel : host.panels()) {
        PanelSnapshot snapshot{panel->title, panel->opens, panel->openResult, {}};
        for (const auto &control : panel->controls) {
            snapshot.atOpen.emplace_back(control->integerAtOpen, control->numberAtOpen);
        }
        r.panels.push_back(std::move(snapshot));
    }
    // Pointers become names here, while the module they may point into is still loaded; the
    // addresses would mean nothing after a reload.
    r.handed = handedPointers(host, module);
    r.clipboard = standin::clipboardText();
    const std::optional<int> replacementsAfter = standin::clipboardReplacements();
    if (replacementsBefore && replacementsAfter) {
        r.replacements = *replacementsAfter - *replacementsBefore;
    }
    // Kept as read, not as a difference like the replacements: reporting() expects exactly zero.
    r.liveBlocks = standin::liveGlobalBlocks();
    return r;
}

// Compares representations, not values: 0.0 and -0.0 differ, though == calls them equal, and a NaN
// matches a NaN of the same bits, though == would not. An untouched point thus counts as unchanged
// whatever it holds.
bool sameBits(const Position &a, const Position &b) {
    return std::bit_cast<std::array<std::uint64_t, 3>>(a) == std::bit_cast<std::array<std::uint64_t, 3>>(b);
}

// The sizes are compared first because this form of std::equal reads as many elements of `b` as
// `a` has.
bool samePositions(const std::vector<Position> &a, const std::vector<Position> &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameBits);
}

// A call's arguments as determinism compares them. Where a call hands over a pointer,
// only its tag and record type are: any record of the value itself is an address, which
// a reload moves. What the pointer designates is compared from the panels instead.
std::array<int, 4> comparedArgs(const Call &call) {
    const int tag = call.args[0];
    switch (call.op) {
    case Op::ControlGet:
    case Op::ControlSet:
        if (tag == QB_CONTROL_EVENT || tag == QB_CONTROL_USER_DATA) {
            return {tag, call.args[1], 0, 0};
        }
        // Every other tag keeps its arguments, which are compared in full.
        break;
    case Op::PanelSet:
        if (tag == QB_PANEL_OPEN_FUNC || tag == QB_PANEL_KEY_FUNC || tag == QB_PANEL_USER_DATA) {
            return {tag, 0, 0, 0};
        }
        break;
    default: break;
    }
    return call.args;
}

// The answer is compared along with the request, so two runs also differ when the host replied
// differently to the same call.
bool sameCall(const Call &a, const Call &b) {
    return a.op == b.op && comparedArgs(a) == comparedArgs(b) && a.element == b.element &&
           sameBits(a.position, b.position) && a.answer == b.answer;
}

// Tells whether two runs offered the user the same starting values. Runs that opened no panel
// count as the same, so they are compared as well.
bool sameAtOpen(const RunRecord &a, const RunRecord &b) {
    if (a.panels.size() != b.panels.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.panels.size(); ++i) {
        const auto &x = a.panels[i].atOpen;
        const auto &y = b.panels[i].atOpen;
        if (x.size() != y.size()) {
            return false;
        }
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (x[k].first != y[k].first ||
                std::bit_cast<std::uint64_t>(x[k].second) != std::bit_cast<std::uint64_t>(y[k].second)) {
                return false;
            }
        }
    }
    return true;
}

// Seventeen significant digits tell any two different doubles apart, so a change in the last bit
// still shows in a finding.
std::string text(const Position &p) {
    std::ostringstream out;
    out.precision(17);
    out << '(' << p[0] << ", " << p[1] << ", " << p[2] << ')';
    return out.str();
}

// Good for one check(), which moves the verdict out. It keeps references to the case and the
// traits, so both must outlive it.
class Checker {
  public:
    Checker(const Case &c, const CommandTraits &traits) : case_(c), traits_(traits) {}

    Verdict check(const RunRecord &first, const RunRecord &second, const RunRecord &third, const RunRecord &fourth) {
        // Getting here means all four runs came back, which is what exercises this check; the
        // class itself raises no finding under it.
        verdict_.exercised[index(Check::Robustness)] = true;
        for (const RunRecord *run : {&first, &second, &third, &fourth}) {
            faults(*run);
        }
        // The rules are applied to the first run alone; a run that departs from it is left to the
        // comparisons below.
        results(first);
        edits(first);
        moves(first);
        services(first);
        panels(first, second);
        reporting(first);
        // Runs 1 and 3 each open a pair and runs 2 and 4 each close one, so whatever a run leaves
        // behind for the next is present on both sides of a comparison.
        determinism(first, third, "1", "3");
        determinism(second, fourth, "2", "4");
        // Twice in a row is the same case only when the panel opened as it did before.
        if (sameAtOpen(first, second)) {
            determinism(first, second, "1", "2");
        }
        // A member is not moved by a plain return, which would copy it.
        return std::move(verdict_);
    }

  private:
    static std::size_t index(Check check) { return static_cast<std::size_t>(check); }

    // Adds a finding unless the list is full or already holds the same check and text: one fault
    // met in all four runs is listed once. The check is marked as exercised either way.
    void fail(Check check, std::string text) {
        verdict_.exercised[index(check)] = true;
        if (verdict_.findings.size() < kMaxFindings &&
            std::none_of(verdict_.findings.begin(), verdict_.findings.end(),
                         [&](const Finding &f) { return f.check == check && f.text == text; })) {
            verdict_.findings.push_back({check, std::move(text)});
        }
    }
    void exercise(Check check) { verdict_.exercised[index(check)] = true; }

    // False when nothing was withdrawn, and also when the withdrawn service is not among the
    // command's needs, as Panels is not: traitsOf() leaves it out and services() asks for it
    // separately.
    bool withdrawnNeeded() const {
        return case_.withdrawn &&
               std::find(traits_.needs.begin(), traits_.needs.end(), *case_.withdrawn) != traits_.needs.end();
    }

    // Files each fault the host noted under the check that its kind belongs to. Late faults go
    // with the edits, as do the late calls below.
    void faults(const RunRecord &r) {
        for (std::size_t i = 0; i < r.faults.size(); ++i) {
            switch (r.faultKinds[i]) {
            case FaultKind::Edit:
            case FaultKind::Late: fail(Check::Edits, r.faults[i]); break;
            case FaultKind::Move: fail(Check::Moves, r.faults[i]); break;
            case FaultKind::Service: fail(Check::Services, r.faults[i]); break;
            case FaultKind::Panel: fail(Check::Panels, r.faults[i]); break;
            case FaultKind::Result: fail(Check::Results, r.faults[i]); break;
            case FaultKind::Message: fail(Check::Reporting, r.faults[i]); break;
            }
        }
        for (const std::string &late : r.lateCalls) {
            fail(Check::Edits, late + ", while no activation ran");
        }
    }

    void results(const RunRecord &r) {
        exercise(Check::Results);
        // Judged by the answers in the trace, not by what the case set up: a command that did not
        // try to begin an edit was not refused one, and is not expected to return 2.
        const bool editRefused = std::any_of(r.calls.begin(), r.calls.end(), [](const Call &call) {
            return (call.op == Op::EditBegin || call.op == Op::EditBeginEx) && call.answer == 0;
        });
        const bool expectMissing = withdrawnNeeded() || editRefused;
        // Only two pairings fail: a missing service reported without cause, and success despite
        // one. Any other result passes here.
        if (r.result == QB_RESULT_MISSING_SERVICE && !expectMissing) {
            fail(Check::Results, "returned 2 with every service it needs offered and its edit begun");
        } else if (r.result == QB_RESULT_OK && expectMissing) {
            fail(Check::Results, withdrawnNeeded() ? "returned 0 without a service it needs"
                                                   : "returned 0 though its edit could not be begun");
        }
    }

    void edits(const RunRecord &r) {
        exercise(Check::Edits);
        // The rules below bind measuring commands only; for the others, this check rests on the
        // faults the host noted.
        if (!traits_.measuring) {
            return;
        }
        for (const Call &call : r.calls) {
            if (call.op == Op::Done && call.args[0] == QB_DONE_KEEP) {
                fail(Check::Edits, "a measuring command kept its edit");
            } else if (call.op == Op::PntMove) {
                fail(Check::Edits, "a measuring command moved a point");
            }
        }
    }

    void moves(const RunRecord &r) {
        exercise(Check::Moves);
        const std::set<int> selected(case_.selectedPoints.begin(), case_.selectedPoints.end());
        std::set<int> moved;
        for (const Call &call : r.calls) {
            // A move that names no element has no index to look up in the selection.
            if (call.op != Op::PntMove || call.element == standin::kNoElement) {
                continue;
            }
            if (selected.count(call.element) == 0) {
                fail(Check::Moves, "moved point " + std::to_string(call.element) + ", which is not selected");
            }
            // insert() reports false in `second` when the point was there already, which makes
            // this its second move.
            if (!moved.insert(call.element).second) {
                fail(Check::Moves, "moved point " + std::to_string(call.element) + " twice");
            }
        }
        // Compares the meshes themselves, so a change counts even when no move in the trace
        // accounts for it. A different number of points is a change too.
        const bool changed = !samePositions(r.before, r.after);
        if (changed && r.cancelled()) {
            fail(Check::Moves, "the mesh changed though the panel was cancelled");
        }
        if (changed && r.result == QB_RESULT_MISSING_SERVICE) {
            fail(Check::Moves, "the mesh changed though the activation returned 2");
        }
        // Stops at the shorter mesh, as only points present both before and after can be compared.
        for (std::size_t i = 0; i < r.after.size() && i < r.before.size(); ++i) {
            if (selected.count(static_cast<int>(i)) == 0 && !sameBits(r.before[i], r.after[i])) {
                fail(Check::Moves, "unselected point " + std::to_string(i) + " changed from " + text(r.before[i]) +
                                       " to " + text(r.after[i]));
            }
            // Looks at every point, moved or not, so a coordinate that was not finite to begin
            // with is reported too.
            if (!std::isfinite(r.after[i][0]) || !std::isfinite(r.after[i][1]) || !std::isfinite(r.after[i][2])) {
                fail(Check::Moves, "point " + std::to_string(i) + " ended at " + text(r.after[i]));
            }
        }
    }

    void services(const RunRecord &r) {
        exercise(Check::Services);
        if (!case_.withdrawn) {
            return;
        }
        // A withdrawn panel service does not oblige the command to return 2, since results() goes
        // by the needs alone, but the mesh must stay as it was all the same.
        const bool needed = withdrawnNeeded() || (traits_.panel && *case_.withdrawn == Service::Panels);
        if (needed && !samePositions(r.before, r.after)) {
            fail(Check::Services,
                 std::string("the mesh changed with \"") + standin::serviceName(*case_.withdrawn) + "\" withdrawn");
        }
    }

    void panels(const RunRecord &first, const RunRecord &second) {
        if (first.panels.empty()) {
            return;
        }
        exercise(Check::Panels);
        // Only a cancel obliges the next run to open as before; after an accepted panel the values
        // may differ. If a control opened at 3, the user entered 5 and cancelled, it must open at
        // 3 again.
        if (!first.cancelled() || second.panels.empty() || first.panels.size() != second.panels.size()) {
            return;
        }
        for (std::size_t i = 0; i < first.panels.size(); ++i) {
            const auto &was = first.panels[i].atOpen;
            const auto &now = second.panels[i].atOpen;
            for (std::size_t k = 0; k < was.size() && k < now.size(); ++k) {
                if (was[k].first != now[k].first ||
                    std::bit_cast<std::uint64_t>(was[k].second) != std::bit_cast<std::uint64_t>(now[k].second)) {
                    std::ostringstream out;
                    out.precision(17);
                    out << "after a cancelled panel, control #" << k + 1 << " of \"" << first.panels[i].title
                        << "\" opened at " << now[k].first << " / " << now[k].second << ", not at " << was[k].first
                        << " / " << was[k].second;
                    fail(Check::Panels, out.str());
                }
            }
        }
    }

    void reporting(const RunRecord &r) {
        exercise(Check::Reporting);
        const standin::Message *copied = nullptr;
        int copies = 0;
        for (const standin::Message &message : r.messages) {
            // Only an Info message with a second text matters here: that text says how the copy
            // went, and the first one is the value.
            if (message.service != Op::Info || !message.second) {
                continue;
            }
            if (*message.second == "Copied") {
                copied = &message;
                ++copies;
            } else if (*message.second == "ClipBoardErr") {
                fail(Check::Reporting, "the copy failed though the clipboard was free");
            }
        }
        if (copies > 1) {
            fail(Check::Reporting, "reported " + std::to_string(copies) + " values in one run");
        }
        if (copied != nullptr) {
            // An empty clipboard reading differs from any text, so it fails here and is shown as
            // "(nothing)".
            if (r.clipboard != copied->first) {
                fail(Check::Reporting, "reported \"" + copied->first + "\" but the clipboard holds \"" +
                                           r.clipboard.value_or("(nothing)") + "\"");
            }
            if (r.replacements && *r.replacements != 1) {
                fail(Check::Reporting,
                     "a measurement replaced the clipboard " + std::to_string(*r.replacements) + " times");
            }
            const std::string &value = copied->first;
            double parsed = 0;
            // from_chars ignores the locale and skips no leading space, and `end` must reach the
            // end of the text: "1.5 mm" parses as 1.5 but stops at the space, so it fails.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
            if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
                fail(Check::Reporting, "the reported text \"" + value + "\" does not read back as a number");
            }
        } else {
            if (r.clipboard != std::optional<std::string>(kSentinel)) {
                fail(Check::Reporting, "the clipboard changed though nothing was reported");
            }
            // Catches a clipboard that was emptied and given the same text again, which the
            // comparison above cannot show.
            if (r.replacements && *r.replacements != 0) {
                fail(Check::Reporting, "the clipboard was emptied though nothing was reported");
            }
        }
        if (r.liveBlocks && *r.liveBlocks != 0) {
            fail(Check::Reporting, std::to_string(*r.liveBlocks) + " global memory block(s) left allocated");
        }
    }

    // `a` is the earlier run and becomes "then" in the finding, `b` becomes "now": run 3 differs
    // from run 1 at call 5 (... then, ... now).
    void determinism(const RunRecord &a, const RunRecord &b, const char *aName, const char *bName) {
        exercise(Check::Determinism);
        if (const std::optional<std::string> difference = traceDifference(a, b)) {
            fail(Check::Determinism, std::string("run ") + bName + " differs from run " + aName + " " + *difference);
        }
    }

    const Case &case_;
    const CommandTraits &traits_;
    Verdict verdict_;
};

}  // namespace

// Lists the pointers in a fixed order, panel by panel and then control by control, because
// traceDifference() pairs the two lists by index. The label says where a pointer was handed over,
// and the name stands for its value.
std::vector<HandedPointer> handedPointers(const standin::Host &host, const standin::LoadedModule &module) {
    PointerNames names(module);
    std::vector<HandedPointer> handed;
    const auto hand = [&](std::string what, const void *pointer) {
        handed.push_back({std::move(what), names(pointer)});
    };
    for (const auto &panel : host.panels()) {
        const std::string title = "\"" + panel->title + "\"";
        hand("panel " + title + ": open handler", reinterpret_cast<const void *>(panel->openFunc));
        hand("panel " + title + ": key handler", reinterpret_cast<const void *>(panel->keyFunc));
        hand("panel " + title + ": user data", panel->userData);
        for (std::size_t k = 0; k < panel->controls.size(); ++k) {
            const standin::ControlRecord &control = *panel->controls[k];
            const std::string which = "control #" + std::to_string(k + 1) + " of " + title;
            hand(which + ": event", reinterpret_cast<const void *>(control.event));
            hand(which + ": user data", control.userData);
        }
    }
    return handed;
}

// Returns the first difference found, as a phrase to follow "differs from run 1", or nothing when
// the traces agree. The order decides which one is named when several things differ.
std::optional<std::string> traceDifference(const Trace &then, const Trace &now) {
    if (then.result != now.result) {
        return "in its result";
    }
    // The shared calls are compared before the counts, so the earliest call that parts ways is
    // named. With 10 calls against 12, a differing fourth call gives "at call 4"; only if the
    // first 10 agree is the count reported.
    const std::size_t common = std::min(then.calls.size(), now.calls.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!sameCall(then.calls[i], now.calls[i])) {
            return "at call " + std::to_string(i + 1) + " (" + standin::opName(then.calls[i].op) + " then, " +
                   standin::opName(now.calls[i].op) + " now)";
        }
    }
    if (then.calls.size() != now.calls.size()) {
        return "in its number of calls (" + std::to_string(then.calls.size()) + " then, " +
               std::to_string(now.calls.size()) + " now)";
    }
    // Given both ends, std::equal also returns false when the numbers of messages differ.
    const bool sameMessages =
        std::equal(then.messages.begin(), then.messages.end(), now.messages.begin(), now.messages.end(),
                   [](const auto &x, const auto &y) {
                       return x.service == y.service && x.first == y.first && x.second == y.second;
                   });
    if (!sameMessages) {
        return "in its messages";
    }
    if (!samePositions(then.after, now.after)) {
        return "in the mesh it left";
    }
    if (then.clipboard != now.clipboard) {
        return "in what it put on the clipboard";
    }
    const std::size_t handed = std::min(then.handed.size(), now.handed.size());
    for (std::size_t i = 0; i < handed; ++i) {
        const HandedPointer &was = then.handed[i];
        const HandedPointer &is = now.handed[i];
        if (was.what != is.what || was.name != is.name) {
            return "in " + is.what + " (" + was.name + " then, " + is.name + " now)";
        }
    }
    if (then.handed.size() != now.handed.size()) {
        return "in the number of pointers it handed over (" + std::to_string(then.handed.size()) + " then, " +
               std::to_string(now.handed.size()) + " now)";
    }
    return std::nullopt;
}

// These words are also the format of an encoded finding: decodeVerdict() looks them up and splits
// at the first space, so each must be distinct and hold no space.
const char *checkName(Check check) {
    switch (check) {
    case Check::Results: return "results";
    case Check::Edits: return "edits";
    case Check::Moves: return "moves";
    case Check::Services: return "services";
    case Check::Panels: return "panels";
    case Check::Reporting: return "reporting";
    case Check::Determinism: return "determinism";
    case Check::Robustness: return "robustness";
    }
    return "?";
}

CommandTraits traitsOf(std::string_view command) {
    const CommandFacts *facts = findCommand(command);
    if (facts == nullptr) {
        // A command without facts is taken to need messages only, to measure nothing and to open
        // no panel, so the rules for measuring and for panels do not apply to it.
        return {{Service::Messages}, false, false};
    }
    CommandTraits traits{{}, facts->measuring, facts->panel};
    if (facts->showsMessages) {
        traits.needs.push_back(Service::Messages);
    }
    // A measuring command asks the selection mode before it does anything.
    if (facts->measuring) {
        traits.needs.push_back(Service::StateQuery);
    }
    return traits;
}

// `module` must be loaded on entry and is replaced by a fresh load. If that load throws, the
// pointer is left null.
Verdict runCase(std::unique_ptr<standin::LoadedModule> &module, const std::filesystem::path &path, const Case &c) {
    const RunRecord first = record(*module, c);
    const RunRecord second = record(*module, c);
    // The old module goes before the new one is loaded: a system loader asked for a library that
    // is still loaded commonly hands back the same image, with its static data as the earlier runs
    // left it.
    module.reset();
    module = std::make_unique<standin::LoadedModule>(path);
    const RunRecord third = record(*module, c);
    const RunRecord fourth = record(*module, c);
    // The temporary traits live until the end of this whole statement, and so outlast the Checker
    // that refers to them.
    return Checker(c, traitsOf(c.command)).check(first, second, third, fourth);
}

// One line of flags, one line for each finding, then "end". The flags stand in the order of the
// `exercised` array, which decodeVerdict() relies on.
std::string encodeVerdict(const Verdict &verdict) {
    std::string out = "exercised ";
    for (const bool exercised : verdict.exercised) {
        out += exercised ? '1' : '0';
    }
    out += '\n';
    for (const Finding &finding : verdict.findings) {
        std::string line = finding.text;
        // A finding must stay on one line to be read back, so its line breaks become spaces and
        // are not restored by decoding.
        std::replace(line.begin(), line.end(), '\n', ' ');
        out += std::string(checkName(finding.check)) + ' ' + line + '\n';
    }
    out += "end\n";
    return out;
}

std::optional<Verdict> decodeVerdict(std::string_view text) {
    Verdict verdict;
    bool first = true;
    const bool read = readReportLines(text, [&](std::string_view line) {
        if (first) {
            constexpr std::string_view kPrefix = "exercised ";
            // The length must match exactly, so a line with a flag too few or too many is refused
            // rather than read in part.
            if (!line.starts_with(kPrefix) || line.size() != kPrefix.size() + kCheckCount) {
                return false;
            }
            for (std::size_t i = 0; i < kCheckCount; ++i) {
                verdict.exercised[i] = line[kPrefix.size() + i] == '1';
            }
            first = false;
            return true;
        }
        // Only the first space separates: "moves moved point 3 twice" gives the moves check and
        // the text "moved point 3 twice".
        const std::size_t space = line.find(' ');
        const auto check = std::find_if(kChecks.begin(), kChecks.end(),
                                        [&](Check c) { return line.substr(0, space) == checkName(c); });
        // Without a space, substr() above takes the whole line, so a bare "moves" would match a
        // name; the test for npos refuses it.
        if (space == std::string_view::npos || check == kChecks.end()) {
            return false;
        }
        verdict.findings.push_back({*check, std::string(line.substr(space + 1))});
        return true;
    });
    // The exercised line comes first: an "end" before it is no verdict.
    if (!read || first) {
        return std::nullopt;
    }
    return verdict;
}

}  // namespace quorbel::validator
