/*
 * Plays the user of a module's option panels: the script text is parsed into actions, the module
 * builds its panel through C entry points, and opening the panel runs the actions against it. The
 * entry points take opaque handles that are addresses of host records, find their panel system
 * through gCurrentPanels, record the call and then check it. A misuse becomes a fault in the run's
 * record, and the call mostly carries on or answers null or 0. beginRun must come before the
 * activation and endRun after it, since they switch the service table between working entries and
 * traps.
 */
#include "standin/panels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "standin/host.h"
#include "text/visible.h"

namespace quorbel::standin {

namespace {

// The panel system whose host is running an activation: create gets no other context.
PanelSystem *gCurrentPanels = nullptr;

// Strips spaces alone; a tab or line break stays part of the text.
std::string_view trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Accepts a decimal integer with an optional minus sign and nothing around it. from_chars stops at
// the first character it can't use, so "12x" fails the comparison with the end, and a value too
// large for long comes back as an error.
std::optional<long> parseInteger(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Numbers as the user types them: decimal, with "nan" and "inf" as the C library reads.
std::optional<double> parseNumber(const std::string &text) {
    // strtod converts nothing from an empty text and leaves end at its start, which is also its
    // end, so without this test an empty text would read as 0.
    if (text.empty()) {
        return std::nullopt;
    }
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Trailing characters refuse the whole text: "45deg" stops after 45. Leading white space is
    // skipped by strtod and so is allowed.
    if (end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// What a number held as a double reads as through an integer value record: its
// integer part, as a C conversion gives it, and 0 where that has no integer (not a
// number, or out of range).
int integerPart(double value) {
    // A conversion whose truncated result does not fit an int is undefined in C++, hence the test
    // first. The bounds lie one past the int range because truncation goes toward zero:
    // 2147483647.9 still gives 2147483647 and -2147483648.5 gives -2147483648.
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) {
        return 0;
    }
    return static_cast<int>(value);
}

// Whether bytes [from, to) of a record are all zero: the parts of a value record or a
// description that its kind leaves unused must be, as the host may read them.
bool zeroed(const void *record, std::size_t from, std::size_t to) {
    const auto *bytes = static_cast<const unsigned char *>(record);
    return std::all_of(bytes + from, bytes + to, [](unsigned char b) { return b == 0; });
}

// The tags whose value is a pointer. They travel in a record of the integer type, so the type
// alone does not tell where the value lies.
bool pointerTag(int tag) { return tag == QB_CONTROL_EVENT || tag == QB_CONTROL_USER_DATA; }

// Where the value of a record of this type for this tag ends, and the value's start:
// the rest of the record must be zero.
bool valueZeroedElsewhere(const QbValue &value, int tag) {
    // The type takes bytes 0 to 4 and is not checked. A double or a pointer sits at 8 to 16, which
    // leaves 4 to 8 and everything from 16 on to be zero; an integer sits at 4 to 8, so everything
    // from 8 on must be zero.
    constexpr std::size_t kWhole = sizeof(QbValue);
    if (value.type == QB_VALUE_FLOAT || (value.type == QB_VALUE_INT && pointerTag(tag))) {
        return zeroed(&value, 4, 8) && zeroed(&value, 16, kWhole);
    }
    return zeroed(&value, 8, kWhole);
}

// A description's unused bytes past its kind's fields, by the host's layout.
bool descriptionZeroedElsewhere(const QbControlDescription &description) {
    // Each case names the bytes its kind does not use. A choice, for example, has its fields in
    // bytes 8 to 20, so the gap at 4 to 8 and the tail from 20 are tested. A type not listed
    // passes untested.
    constexpr std::size_t kWhole = sizeof(QbControlDescription);
    switch (description.type) {
    case QB_CONTROL_FLOAT: return zeroed(&description, 4, kWhole);
    case QB_CONTROL_CHOICE: return zeroed(&description, 4, 8) && zeroed(&description, 20, kWhole);
    case QB_CONTROL_ANGLE: return zeroed(&description, 16, kWhole);
    case QB_CONTROL_BUTTON: return zeroed(&description, 12, kWhole);
    default: return true;
    }
}

}  // namespace

// Splits at each semicolon, so neither a label nor a value can contain one. "set:Angle=45;
// key:Enter" gives a Set action with the label Angle and the text 45, then a Key action. Whether a
// label or value suits the panel is found out only when play reaches it. The first malformed
// action throws, and the actions read before it are lost.
std::vector<PanelAction> parsePanelScript(std::string_view script) {
    std::vector<PanelAction> actions;
    while (!script.empty()) {
        const std::size_t end = script.find(';');
        const std::string_view action = trim(script.substr(0, end));
        // The rest is taken before the action is looked at, so each continue below still moves on.
        // Without a further semicolon it becomes empty, which ends the loop.
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
        // Empty actions are skipped, so a trailing or doubled semicolon does no harm.
        if (action.empty()) {
            continue;
        }
        const auto bad = [&](const char *why) {
            return std::invalid_argument("panel action " + text::quoted(action) + ": " + why);
        };
        if (action == "cancel") {
            actions.push_back({PanelAction::Kind::Cancel, 0, {}, {}});
            continue;
        }
        // Only the first colon divides verb from rest; later ones belong to the label, the value
        // or the key.
        const std::size_t colon = action.find(':');
        if (colon == std::string_view::npos) {
            throw bad("expected key:, set:, press: or cancel");
        }
        const std::string_view verb = action.substr(0, colon);
        const std::string_view rest = action.substr(colon + 1);
        if (verb == "key") {
            std::optional<long> code;
            if (rest == "Tab") {
                code = QB_KEY_TAB;
            } else if (rest == "Enter") {
                code = QB_KEY_ENTER;
            } else if (rest == "Return") {
                code = QB_KEY_RETURN;
            } else if (rest.size() == 1) {
                // A lone digit is the character and not a code: "key:5" sends 53, while "key:13"
                // sends 13 and "key:05" sends 5. The cast keeps bytes above 127 from turning
                // negative where char is signed. A space or a semicolon has to be given as 32 or
                // 59, because trimming and splitting take the characters away.
                code = static_cast<unsigned char>(rest[0]);
            } else {
                code = parseInteger(rest);
            }
            if (!code || *code < 0 || *code > 0xFFFF) {
                throw bad("a key is a single character, Tab, Enter, Return, or a code from 0 to 65535");
            }
            actions.push_back({PanelAction::Kind::Key, static_cast<std::uint16_t>(*code), {}, {}});
        } else if (verb == "set") {
            // The first equals sign ends the label, so a value may contain more of them but a
            // label may not. The value may be empty here; setByUser decides whether the control
            // takes it. Spaces around the equals sign are kept as part of label and value.
            const std::size_t equals = rest.find('=');
            if (equals == std::string_view::npos || equals == 0) {
                throw bad("expected set:LABEL=VALUE");
            }
            actions.push_back(
                {PanelAction::Kind::Set, 0, std::string(rest.substr(0, equals)), std::string(rest.substr(equals + 1))});
        } else if (verb == "press") {
            if (rest.empty()) {
                throw bad("expected press:LABEL");
            }
            actions.push_back({PanelAction::Kind::Press, 0, std::string(rest), {}});
        } else {
            throw bad("expected key:, set:, press: or cancel");
        }
    }
    return actions;
}

// "#2" means the second control, counted from 1. A name of that form is not tried as a label when
// the number is malformed or out of range, but a single "#" is. Among equal labels the first added
// wins, so the later ones can be reached by number only.
ControlRecord *PanelRecord::find(std::string_view control) const {
    if (control.size() > 1 && control.front() == '#') {
        const std::optional<long> n = parseInteger(control.substr(1));
        if (n && *n >= 1 && static_cast<std::size_t>(*n) <= controls.size()) {
            return controls[static_cast<std::size_t>(*n - 1)].get();
        }
        return nullptr;
    }
    for (const auto &record : controls) {
        if (record->label == control) {
            return record.get();
        }
    }
    return nullptr;
}

// The C entry points of the panel services and the controls.
struct PanelThunks {
    // Only casts the handle. The result must not be read through until usable has found it among
    // this run's panels.
    static PanelRecord *panelOf(QbPanel panel) { return reinterpret_cast<PanelRecord *>(panel); }
    static ControlRecord *controlOf(QbControl *control) {
        // The host field was set by addControl to the record that contains this control.
        return control != nullptr ? static_cast<ControlRecord *>(control->host) : nullptr;
    }
    static PanelSystem *system() { return gCurrentPanels; }

    // Does nothing when no activation is running. Callers record before they check, so that
    // refused calls show up in the record too.
    static void record(Op op, std::array<int, 4> args = {}, int element = kNoElement, int answer = 0) {
        if (PanelSystem *panels = system()) {
            panels->calls_.push_back({op, args, element, {}, answer});
        }
    }

    // Finds the control by address among its panel's controls, since labels may repeat.
    static int controlIndex(const ControlRecord &control) {
        const auto &controls = control.panel->controls;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i].get() == &control) {
                return static_cast<int>(i);
            }
        }
        return kNoElement;
    }

    static QbPanel create(const char *title, void *reserved) {
        PanelSystem *panels = system();
        if (panels == nullptr) {
            return nullptr;
        }
        // Recorded with answer 0, which stays if creation fails. The answer is changed to 1 at the
        // end through calls_.back(), so nothing between here and there may record another call.
        record(Op::PanelCreate, {reserved != nullptr ? 1 : 0});
        if (reserved != nullptr) {
            panels->fault("create called with a non-null second argument");
        }
        if (panels->createFails_) {
            return nullptr;
        }
        auto panel = std::make_unique<PanelRecord>();
        panel->title = title != nullptr ? title : "";
        // The vector owns the panel through a pointer, so the handle returned below stays valid
        // when later panels make the vector grow.
        panels->panels_.push_back(std::move(panel));
        panels->calls_.back().answer = 1;
        return reinterpret_cast<QbPanel>(panels->panels_.back().get());
    }

    static void destroy(QbPanel handle) {
        PanelSystem *panels = system();
        PanelRecord *panel = panelOf(handle);
        record(Op::PanelDestroy);
        if (panels != nullptr && panels->usable(panel, "destroy")) {
            // The record is marked, not freed, so a later call with the same handle can be
            // reported as use of a destroyed panel, and play can still read the panel after a
            // callback destroyed it.
            panel->destroyed = true;
        }
    }

    static QbControl *addControl(QbPanel handle, const char *typeName, const QbControlDescription *description,
                                 const char *label) {
        PanelSystem *panels = system();
        PanelRecord *panel = panelOf(handle);
        record(Op::AddControl, {description != nullptr ? description->type : 0});
        if (panels == nullptr || !panels->usable(panel, "addControl")) {
            return nullptr;
        }
        // A fault here does not refuse the control, nor does a null description: the control is
        // still added, so the run goes on and can show further faults.
        if (description != nullptr && !descriptionZeroedElsewhere(*description)) {
            panels->fault("addControl called with a description not zeroed outside its kind's fields");
        }
        auto control = std::make_unique<ControlRecord>();
        control->typeName = typeName != nullptr ? typeName : "";
        control->label = label != nullptr ? label : "";
        control->panel = panel;
        if (description != nullptr) {
            control->typeCode = description->type;
            switch (description->type) {
            case QB_CONTROL_CHOICE:
                // The list ends at a null pointer. The texts are copied, so the record does not
                // depend on the module's array after this call.
                for (const char *const *item = description->choice.items; item != nullptr && *item != nullptr; ++item) {
                    control->items.emplace_back(*item);
                }
                break;
            case QB_CONTROL_ANGLE:
                control->angleWidth = description->angle.width;
                control->angleMinimum = description->angle.minimum;
                control->angleMaximum = description->angle.maximum;
                break;
            case QB_CONTROL_BUTTON:
                control->buttonWidth = description->button.width;
                control->buttonHeight = description->button.height;
                break;
            default: break;
            }
        } else {
            panels->fault("addControl called without a description");
        }
        // The module receives the control embedded in the record, and its host field leads back to
        // that record. Both addresses survive the move into the vector below, because only the
        // owning pointer moves.
        control->control.get = get;
        control->control.set = set;
        control->control.host = control.get();
        trapReservedSlots(control->control);
        panel->controls.push_back(std::move(control));
        panels->calls_.back().element = static_cast<int>(panel->controls.size() - 1);
        return &panel->controls.back()->control;
    }

    static void setPanel(QbPanel handle, int tag, void *value) {
        PanelSystem *panels = system();
        PanelRecord *panel = panelOf(handle);
        // For the tags in this range value points to an int, read here so that the record can hold
        // it; a null pointer counts as 0. For the callbacks and the user data value is itself the
        // thing to store and is not read through.
        const bool integerTag = tag >= QB_PANEL_LEFT && tag <= QB_PANEL_HEIGHT;
        const int integer = integerTag && value != nullptr ? *static_cast<const int *>(value) : 0;
        record(Op::PanelSet, {tag, integer});
        if (panels == nullptr || !panels->usable(panel, "set")) {
            return;
        }
        switch (tag) {
        case QB_PANEL_LEFT: panel->left = integer; break;
        case QB_PANEL_TOP: panel->top = integer; break;
        case QB_PANEL_WIDTH: panel->width = integer; break;
        case QB_PANEL_HEIGHT: panel->height = integer; break;
        case QB_PANEL_OPEN_FUNC: panel->openFunc = reinterpret_cast<QbPanelOpenFunc>(value); break;
        case QB_PANEL_KEY_FUNC: panel->keyFunc = reinterpret_cast<QbPanelKeyFunc>(value); break;
        case QB_PANEL_USER_DATA: panel->userData = value; break;
        default: panels->fault("panel set with unknown tag " + std::to_string(tag)); break;
        }
    }

    static int open(QbPanel handle, int flags) {
        PanelSystem *panels = system();
        PanelRecord *panel = panelOf(handle);
        record(Op::PanelOpen, {flags});
        if (panels == nullptr || !panels->usable(panel, "open")) {
            return 0;
        }
        // play runs the module's callbacks, which record calls of their own, so the open is no
        // longer the last entry when it returns. An index is kept instead of a reference because
        // the growing vector may move its entries.
        const std::size_t call = panels->calls_.size() - 1;
        const int result = panels->play(*panel);
        panels->calls_[call].answer = result;
        return result;
    }

    static void close(QbPanel handle) {
        PanelSystem *panels = system();
        PanelRecord *panel = panelOf(handle);
        record(Op::PanelClose);
        if (panels == nullptr || !panels->usable(panel, "close")) {
            return;
        }
        // A panel counts as open from the start of play until play sets openResult, so a close is
        // accepted only from a callback made during the open. Before the first open or after one
        // has returned it is a fault.
        if (!panel->openResult && panel->opens > 0) {
            panel->closed = true;
        } else {
            panels->fault("close called on a panel that is not open");
        }
    }

    static bool usableControl(ControlRecord *control, const char *operation) {
        PanelSystem *panels = system();
        if (panels == nullptr) {
            return false;
        }
        if (control == nullptr) {
            panels->fault(std::string("control ") + operation + " on a control the host did not hand out");
            return false;
        }
        return panels->usable(control->panel, operation);
    }

    // Value records the host's way: an integer at 4 with its default at 8, a double at 8
    // with its default at 16, a pointer at 8. The record's type says which kind the
    // caller gave; the whole record is the caller's to hand over zeroed.
    static void get(QbControl *handle, int tag, QbValue *value) {
        ControlRecord *control = controlOf(handle);
        record(Op::ControlGet, {tag, value != nullptr ? value->type : 0},
               control != nullptr ? controlIndex(*control) : kNoElement);
        if (!usableControl(control, "get") || value == nullptr) {
            return;
        }
        // A get expects everything past the type to be zero, since the host fills in the rest. The
        // fault does not stop the answer.
        if (!zeroed(value, 4, sizeof(QbValue))) {
            system()->fault("control get with a value record not zeroed past its type");
        }
        // Pointer tags are answered whatever type the record gives.
        if (pointerTag(tag)) {
            value->pointer.value =
                tag == QB_CONTROL_EVENT ? reinterpret_cast<void *>(control->event) : control->userData;
            return;
        }
        if (tag == QB_CONTROL_VALUE && value->type == QB_VALUE_FLOAT) {
            value->number.value = control->holdsNumber() ? control->number : control->integer;
            value->number.defaultValue = 0.0;
            return;
        }
        int integer = 0;
        switch (tag) {
        case QB_CONTROL_VALUE:
            // A number control read as an integer loses its fraction: 2.9 gives 2, and a value
            // that is not a number gives 0.
            integer = control->holdsNumber() ? integerPart(control->number) : control->integer;
            break;
        // A position or width that was not set reads as 0.
        case QB_CONTROL_LEFT: integer = control->left.value_or(0); break;
        case QB_CONTROL_TOP: integer = control->top.value_or(0); break;
        case QB_CONTROL_WIDTH: integer = control->width.value_or(0); break;
        default: system()->fault("control get with unknown tag " + std::to_string(tag)); return;
        }
        value->integer.value = integer;
        value->integer.defaultValue = 0;
    }

    static void set(QbControl *handle, int tag, QbValue *value) {
        ControlRecord *control = controlOf(handle);
        // The integer goes into the call record only for a plain integer record; a double or a
        // pointer is recorded as 0 beside its tag and type.
        const bool integerRecord = value != nullptr && value->type == QB_VALUE_INT && !pointerTag(tag);
        const int integer = integerRecord ? value->integer.value : 0;
        record(Op::ControlSet, {tag, value != nullptr ? value->type : 0, integer},
               control != nullptr ? controlIndex(*control) : kNoElement);
        if (!usableControl(control, "set") || value == nullptr) {
            return;
        }
        // An unknown type ends the call here, as it would not be known which field holds the
        // value.
        if (value->type != QB_VALUE_INT && value->type != QB_VALUE_FLOAT) {
            system()->fault("control set with a value record of type " + std::to_string(value->type));
            return;
        }
        if (!valueZeroedElsewhere(*value, tag)) {
            system()->fault("control set with a value record not zeroed outside its value");
        }
        const bool floatRecord = value->type == QB_VALUE_FLOAT;
        switch (tag) {
        case QB_CONTROL_VALUE:
            // The control's own kind decides what is stored, and the record's type only how the
            // value is read, so an integer 3 given to a number control becomes 3.0 and 2.9 given
            // to an integer one becomes 2.
            if (control->holdsNumber()) {
                control->number = floatRecord ? value->number.value : value->integer.value;
            } else {
                control->integer = floatRecord ? integerPart(value->number.value) : value->integer.value;
            }
            break;
        case QB_CONTROL_LEFT: control->left = integer; break;
        case QB_CONTROL_TOP: control->top = integer; break;
        case QB_CONTROL_WIDTH: control->width = integer; break;
        case QB_CONTROL_EVENT: control->event = reinterpret_cast<QbControlEventFunc>(value->pointer.value); break;
        case QB_CONTROL_USER_DATA: control->userData = value->pointer.value; break;
        // Activations are counted; the record's value is ignored.
        case QB_CONTROL_ACTIVATE: ++control->activations; break;
        default: system()->fault("control set with unknown tag " + std::to_string(tag)); break;
        }
    }
};

// The panel services and controls between runs: every entry records a late call.
struct PanelTraps {
    // The traps answer as a refused call would, with null or 0, and touch neither the panel nor
    // the control they are handed.
    static QbPanel create(const char *, void *) {
        lateCall("create");
        return nullptr;
    }
    static void destroy(QbPanel) { lateCall("destroy"); }
    static QbControl *addControl(QbPanel, const char *, const QbControlDescription *, const char *) {
        lateCall("addControl");
        return nullptr;
    }
    static void setPanel(QbPanel, int, void *) { lateCall("panel set"); }
    static int open(QbPanel, int) {
        lateCall("open");
        return 0;
    }
    static void close(QbPanel) { lateCall("close"); }
    static void get(QbControl *, int, QbValue *) { lateCall("control get"); }
    static void set(QbControl *, int, QbValue *) { lateCall("control set"); }
};

PanelSystem::PanelSystem(std::vector<Call> &calls, FaultSink fault) : calls_(calls), fault_(std::move(fault)) {
    // The table starts out trapped, so a call before the first run is recorded as late.
    trapReservedSlots(services_);
    setTraps(true);
}

// The one place that pairs entries with their functions, used for the live table and for the
// expected one in checkServicesIntact. An entry added to one set alone would be missing from that
// comparison or from the traps.
void PanelSystem::fillServices(QbPanelServices &services, bool traps) {
    services.create = traps ? PanelTraps::create : PanelThunks::create;
    services.destroy = traps ? PanelTraps::destroy : PanelThunks::destroy;
    services.addControl = traps ? PanelTraps::addControl : PanelThunks::addControl;
    services.set = traps ? PanelTraps::setPanel : PanelThunks::setPanel;
    services.open = traps ? PanelTraps::open : PanelThunks::open;
    services.close = traps ? PanelTraps::close : PanelThunks::close;
}

void PanelSystem::setTraps(bool traps) { fillServices(services_, traps); }

void PanelSystem::beginRun() {
    // The previous run's panels are kept for one more run, so a control pointer the module held on
    // to still reaches a live record, whose entries are traps by then. The panels of the run
    // before that are freed here.
    retired_ = std::move(panels_);
    panels_.clear();
    scriptError_.clear();
    // Cleared so that what the last activation stored in these two fields does not reach the next
    // one.
    services_.userData = nullptr;
    services_.globalLookup = nullptr;
    setTraps(false);
    gCurrentPanels = this;
}

// The module writes the services' user-data and global-lookup fields and nothing else:
// a write anywhere else lands on the host's own operations.
void PanelSystem::checkServicesIntact() {
    // Builds the table as it was handed out and compares it slot by slot, up to the first field
    // the module may write. A slot is named by its byte offset: with 8-byte pointers the second
    // one is 8. Comparing bytes treats entries of different function types alike.
    QbPanelServices expected{};
    trapReservedSlots(expected);
    fillServices(expected, false);
    constexpr std::size_t kSlotSize = sizeof(void *);
    for (std::size_t offset = 0; offset < offsetof(QbPanelServices, userData); offset += kSlotSize) {
        if (std::memcmp(reinterpret_cast<const char *>(&services_) + offset,
                        reinterpret_cast<const char *>(&expected) + offset, kSlotSize) != 0) {
            fault("the module wrote over panel services slot " + std::to_string(offset));
        }
    }
    // Mended, so that the write does not outlive its run.
    expected.userData = services_.userData;
    expected.globalLookup = services_.globalLookup;
    services_ = expected;
}

void PanelSystem::endRun() {
    // Must come before setTraps, which would overwrite the entries and so hide what the module
    // wrote there.
    checkServicesIntact();
    gCurrentPanels = nullptr;
    setTraps(true);
    for (const auto &panel : panels_) {
        if (!panel->destroyed) {
            fault("panel \"" + panel->title + "\" was not destroyed");
        }
        // The controls carry their own get and set, separate from the services table, so each must
        // be trapped as well.
        for (const auto &control : panel->controls) {
            control->control.get = PanelTraps::get;
            control->control.set = PanelTraps::set;
        }
    }
}

// Compares addresses without reading through the pointer, so null or an invented handle can be
// reported. A panel of the previous run is in retired_ and no longer in panels_, and so counts as
// not handed out. The destroyed flag is read only once the panel is known.
bool PanelSystem::usable(const PanelRecord *panel, const char *operation) {
    const bool known = std::any_of(panels_.begin(), panels_.end(), [&](const auto &p) { return p.get() == panel; });
    if (!known) {
        fault(std::string(operation) + " on a panel the host did not hand out");
        return false;
    }
    if (panel->destroyed) {
        fault(std::string(operation) + " on a destroyed panel");
        return false;
    }
    return true;
}

void PanelSystem::setByUser(ControlRecord &control, const std::string &value) {
    const auto bad = [&](const char *what) {
        return std::invalid_argument("panel control \"" + control.label + "\" (" + control.typeName +
                                     "): " + text::quoted(value) + " is not " + what);
    };
    switch (control.typeCode) {
    case QB_CONTROL_CHOICE: {
        // The item's exact text goes before the index. With the items "1", "2" and "3", the value
        // "2" picks the second item, index 1; "0" matches no text and so picks index 0.
        const auto item = std::find(control.items.begin(), control.items.end(), value);
        if (item != control.items.end()) {
            control.integer = static_cast<int>(item - control.items.begin());
        } else if (const std::optional<long> index = parseInteger(value);
                   index && *index >= 0 && static_cast<std::size_t>(*index) < control.items.size()) {
            control.integer = static_cast<int>(*index);
        } else {
            throw bad("one of its items or an item index");
        }
        break;
    }
    // Both kinds take the typed text as a double, "nan" and "inf" included, so a script can hand
    // the module such values. For an angle, 45 is stored as about 0.7854.
    case QB_CONTROL_FLOAT:
    case QB_CONTROL_ANGLE: {
        const std::optional<double> number = parseNumber(value);
        if (!number) {
            throw bad("a number");
        }
        // The user types degrees; the angle control holds radians.
        control.number = control.typeCode == QB_CONTROL_ANGLE ? *number * (std::numbers::pi / 180.0) : *number;
        break;
    }
    default: throw bad("settable: it is a button");
    }
}

// Runs one open from start to end: the module's open callback, the script, then the result, 1 for
// accepted and 0 for cancelled. A script that runs out without a cancel accepts the panel, and so
// does a panel closed by its own callback.
int PanelSystem::play(PanelRecord &panel) {
    if (panel.opens++ > 0) {
        fault("panel \"" + panel.title + "\" opened twice");
    }
    // Takes the flags from the open call just recorded. This must come before openFunc, whose own
    // calls would then be the last entries.
    panel.openFlags = calls_.back().args[0];
    if (panel.openFunc != nullptr) {
        panel.openFunc(reinterpret_cast<QbPanel>(&panel), panel.userData);
    }
    // Taken after the open callback, so values the module sets there count as the starting ones
    // and not as changes by the user.
    for (const auto &control : panel.controls) {
        control->integerAtOpen = control->integer;
        control->numberAtOpen = control->number;
    }
    int result = 1;
    for (const PanelAction &action : script_) {
        // Tested before each action because the callback of the one before may have closed or
        // destroyed the panel; the remaining actions are then dropped.
        if (panel.closed || panel.destroyed) {
            break;
        }
        if (action.kind == PanelAction::Kind::Cancel) {
            result = 0;
            break;
        }
        if (action.kind == PanelAction::Kind::Key) {
            // Without a key function the key is noted as not handled, with 0. Keys change no
            // control here; what they do is up to the module's callback.
            const int handled = panel.keyFunc != nullptr
                                    ? panel.keyFunc(reinterpret_cast<QbPanel>(&panel), panel.userData, action.key)
                                    : 0;
            panel.keys.emplace_back(action.key, handled);
            continue;
        }
        ControlRecord *control = panel.find(action.control);
        // A script that does not fit the panel ends it as cancelled; the host reports
        // the error once the activation has returned, so nothing unwinds through it.
        if (control == nullptr) {
            scriptError_ = "panel \"" + panel.title + "\" has no control \"" + action.control + "\"";
            result = 0;
            break;
        }
        if (action.kind == PanelAction::Kind::Set) {
            try {
                setByUser(*control, action.value);
            } catch (const std::invalid_argument &error) {
                scriptError_ = error.what();
                result = 0;
                // Leaves the loop over the script, so the control's event function is not called
                // for a value that was refused.
                break;
            }
        }
        // Reached by a set after its value is stored, so the callback reads the new value, and by
        // a press, which changes no value itself.
        if (control->event != nullptr) {
            control->event(&control->control, control->userData);
        }
    }
    // Setting the result is also what ends the open state that close tests for.
    panel.openResult = result;
    return result;
}

}  // namespace quorbel::standin
