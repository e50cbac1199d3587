// quorbel-host panel: a command's option panel found by running it on a mesh of the
// tool's own and cancelling; and --panel scripts checked against that panel.
#include "cli/panel_discovery.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "cli/command_lookup.h"
#include "cli/input_error.h"
#include "cli/json.h"
#include "geometry/vector.h"
#include "meshio/mesh_file.h"
#include "text/visible.h"

namespace quorbel::cli {

namespace {

// Eight points in general position, every one selected: past each command's count
// check, so that a command with a panel shows it.
constexpr meshio::Position kProbePoints[] = {{0, 0, 0},   {1, 0, 0},     {1, 1, 0},       {0, 1, 0.5},
                                             {2, 0.3, 1}, {0.5, 2, 0.2}, {1.5, 1.5, 1.2}, {0.2, 0.7, 2}};

// Keys worth trying: the printable ones and the named ones a panel may take.
std::vector<std::uint16_t> probeKeys() {
    // Gives 96 keys: the three named ones, then 0x21 to 0x7E without the semicolon, which is 94
    // less 1. Space (0x20) is left out. discoverPanel runs the command once for each, so a key
    // added here costs a whole run.
    std::vector<std::uint16_t> keys = {QB_KEY_TAB, QB_KEY_ENTER, QB_KEY_RETURN};
    for (std::uint16_t key = 0x21; key < 0x7F; ++key) {
        if (key != ';') {  // ends an action of the script
            keys.push_back(key);
        }
    }
    return keys;
}

// The cast to one character holds only for the printable codes that probeKeys gives; a new named
// key there needs a case of its own here.
std::string keyName(std::uint16_t key) {
    switch (key) {
    case QB_KEY_TAB: return "Tab";
    case QB_KEY_ENTER: return "Enter";
    case QB_KEY_RETURN: return "Return";
    default: return std::string(1, static_cast<char>(key));
    }
}

// These words are also names: openedPanel gives one to a control without a label, and --panel then
// finds the control by it. Changing a word changes what scripts have to say.
const char *typeWord(std::int32_t type) {
    switch (type) {
    case QB_CONTROL_FLOAT: return "float";
    case QB_CONTROL_CHOICE: return "choice";
    case QB_CONTROL_ANGLE: return "angle";
    case QB_CONTROL_BUTTON: return "button";
    default: return "control";
    }
}

double degrees(double radians) { return radians * kDegreesPerRadian; }

// A stream's default precision is six significant digits, so 1234567 reads 1.23457e+06.
// Effect::values holds this text, and two numbers that differ only beyond those digits compare as
// equal there.
std::string numberText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// One run of the command on the probe mesh with the given script; the panel it showed.
struct Probe {
    standin::Host host;
    // Points at a record reached through `host`, so it is good only as long as this Probe lives.
    // Null when the command showed no panel.
    const standin::PanelRecord *panel = nullptr;
};

// Fills a fresh Probe in place. A second call on the same one would add the eight points to its
// mesh again, so each run takes a Probe of its own.
void probe(Probe &run, const standin::LoadedModule &module, const std::string &command,
           std::vector<standin::PanelAction> script) {
    for (const meshio::Position &point : kProbePoints) {
        run.host.mesh().selectPoint(run.host.mesh().addPoint(point));
    }
    // Set before the run, as the script is what answers the panel while the command is running.
    run.host.setPanelScript(std::move(script));
    try {
        static_cast<void>(run.host.run(module, command));
    } catch (const std::invalid_argument &) {
        // A key that closed the panel left the cancel after it unplayed.
    }
    // Only the first panel is looked at, should a command show more than one.
    run.panel = run.host.panels().empty() ? nullptr : run.host.panels().front().get();
}

// Items count from 0: with the items A and B, 1 gives 1 "B". An index outside the list, such as
// -1, gives the bare number; the sign is tested before the cast, which would turn -1 into a huge
// index.
std::string itemText(const PanelControlInfo &control, int item) {
    std::string text = std::to_string(item);
    if (item >= 0 && static_cast<std::size_t>(item) < control.items.size()) {
        text += " \"" + control.items[static_cast<std::size_t>(item)] + "\"";
    }
    return text;
}

std::string controlList(const PanelInfo &panel) {
    std::string text;
    for (const PanelControlInfo &control : panel.controls) {
        text += (text.empty() ? "" : ", ") + std::string("#") + std::to_string(control.number) + " \"" + control.name +
                "\"";
    }
    return text;
}

std::string itemList(const PanelControlInfo &control) {
    std::string text;
    for (std::size_t i = 0; i < control.items.size(); ++i) {
        text += (i == 0 ? "" : ", ") + itemText(control, static_cast<int>(i));
    }
    return text;
}

// Finds a control by "#N", counted from 0, or by its exact name. A name of two characters or more
// that starts with '#' is taken as a number and nothing else, so "#x" finds nothing even where a
// control is labelled so. Of controls with the same name the first is found; the others are
// reached by number. The pointer is into `panel`.
const PanelControlInfo *findControl(const PanelInfo &panel, std::string_view name) {
    if (name.size() > 1 && name.front() == '#') {
        std::size_t number = 0;
        const std::string digits(name.substr(1));
        // At most six digits, so that std::stoul cannot throw for a number out of range.
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return nullptr;
        }
        number = std::stoul(digits);
        return number < panel.controls.size() ? &panel.controls[number] : nullptr;
    }
    for (const PanelControlInfo &control : panel.controls) {
        if (control.name == name) {
            return &control;
        }
    }
    return nullptr;
}

// The panel as it opens, each control named as --panel calls it.
PanelInfo openedPanel(const std::string &command, const standin::PanelRecord &panel) {
    PanelInfo info{command, panel.title, {}, {}};
    for (std::size_t i = 0; i < panel.controls.size(); ++i) {
        const standin::ControlRecord &record = *panel.controls[i];
        PanelControlInfo control;
        control.number = static_cast<int>(i);
        control.label = record.label;
        control.name = record.label;
        control.type = record.typeName;
        control.items = record.items;
        // A control of another type, such as a button, gets neither a value nor an item, and the
        // listings then show no opening state. Angles are turned into degrees here, once; code
        // that reads `value` must not convert it again.
        if (record.typeCode == QB_CONTROL_FLOAT) {
            control.value = record.numberAtOpen;
        } else if (record.typeCode == QB_CONTROL_ANGLE) {
            control.value = degrees(record.numberAtOpen);
        } else if (record.typeCode == QB_CONTROL_CHOICE) {
            control.item = record.integerAtOpen;
        }
        info.controls.push_back(std::move(control));
    }
    // A control without a label answers to its type's word, when no other control
    // could be meant by it.
    for (PanelControlInfo &control : info.controls) {
        if (!control.label.empty()) {
            continue;
        }
        const std::string word = typeWord(panel.controls[static_cast<std::size_t>(control.number)]->typeCode);
        std::size_t sameWord = 0;
        for (const auto &other : panel.controls) {
            // The control counts itself, so a sum of 1 means the word is its alone. One unlabelled
            // choice beside a control labelled "choice" makes 2: the first then keeps its empty
            // name and is told by its number.
            sameWord += (other->label.empty() && typeWord(other->typeCode) == word) || other->label == word ? 1u : 0u;
        }
        if (sameWord == 1) {
            control.name = word;
        }
    }
    return info;
}

// What a run of keys did to the panel as it opened.
struct Effect {
    // Both lists run parallel to PanelInfo::controls, and effectOf sizes them even for a key that
    // was not handled, so they can be indexed without a check.
    std::vector<std::string> controls;  // per control: what the key did to it, or ""
    std::vector<std::string> values;    // per control: its value after the keys
    bool handled = false;
    bool closed = false;
};

// What the last key changed in one control, or "".
std::string controlEffect(const standin::ControlRecord &record, const PanelControlInfo &control,
                          int activationsAtOpen) {
    // An activation is told before a change of value. The texts matter to the code as well:
    // retrySilentKeys and tellLinkedChanges know a change of value by its leading "sets", so a new
    // wording must keep that word first.
    if (record.activations > activationsAtOpen) {
        return "activates it";
    }
    if (record.typeCode == QB_CONTROL_CHOICE && record.integer != record.integerAtOpen) {
        return "sets it to " + itemText(control, record.integer);
    }
    if (record.holdsNumber() && !(record.number == record.numberAtOpen)) {
        return "sets it to " + numberText(record.typeCode == QB_CONTROL_ANGLE ? degrees(record.number) : record.number);
    }
    return "";
}

// The keys pressed in a run of their own, from the panel as it opens.
struct KeyProbe {
    // References, not copies: the module, the command and the panel's description must outlive the
    // KeyProbe, and `info` must keep its controls while keys are being tried.
    const standin::LoadedModule &module;
    const std::string &command;
    const PanelInfo &info;
    // One count per control of `info`, filled by the caller before the first effectOf, which
    // indexes it without a check.
    std::vector<int> activationsAtOpen;

    // Runs the command anew, presses the keys in order and cancels, so nothing carries over from
    // one call to the next. The result is the panel's state after the last key, compared with how
    // it opened.
    Effect effectOf(const std::vector<std::uint16_t> &keysPressed) const {
        std::vector<standin::PanelAction> script;
        script.reserve(keysPressed.size() + 1);
        for (const std::uint16_t key : keysPressed) {
            script.push_back({standin::PanelAction::Kind::Key, key, {}, {}});
        }
        script.push_back({standin::PanelAction::Kind::Cancel, 0, {}, {}});
        Probe run;
        probe(run, module, command, std::move(script));
        Effect effect;
        effect.controls.assign(info.controls.size(), "");
        effect.values.assign(info.controls.size(), "");
        // The last key must have been both played and handled. If the first of two keys closes the
        // panel, one key is recorded where two were pressed, and the result stays empty with
        // `handled` false. Whether an earlier key was handled is not looked at.
        if (run.panel == nullptr || run.panel->keys.size() != keysPressed.size() ||
            run.panel->keys.back().second == 0) {
            return effect;
        }
        effect.handled = true;
        effect.closed = run.panel->closed;
        // Bounded by both lists, as this run's panel need not have as many controls as the one
        // first opened.
        for (std::size_t i = 0; i < run.panel->controls.size() && i < info.controls.size(); ++i) {
            const standin::ControlRecord &record = *run.panel->controls[i];
            if (record.typeCode == QB_CONTROL_CHOICE) {
                effect.values[i] = itemText(info.controls[i], record.integer);
            } else if (record.holdsNumber()) {
                effect.values[i] =
                    numberText(record.typeCode == QB_CONTROL_ANGLE ? degrees(record.number) : record.number);
            }
            effect.controls[i] = controlEffect(record, info.controls[i], activationsAtOpen[i]);
        }
        return effect;
    }
};

// A key that seems to change nothing (it sets what is already set) is tried after a
// key that changed a control first.
void retrySilentKeys(const KeyProbe &keys, std::vector<std::pair<std::uint16_t, Effect>> &effects) {
    const std::size_t count = keys.info.controls.size();
    // Entries are changed while the list is walked: a text filled in for one key makes it a key
    // that sets something for the ones after it. For each control the first other key that shows a
    // difference decides, as the text is then no longer empty.
    for (auto &[key, effect] : effects) {
        if (effect.closed ||
            std::any_of(effect.controls.begin(), effect.controls.end(), [](const auto &e) { return !e.empty(); })) {
            continue;
        }
        for (const auto &[other, otherEffect] : effects) {
            for (std::size_t i = 0; i < count && other != key; ++i) {
                if (!effect.controls[i].empty() || !otherEffect.controls[i].starts_with("sets")) {
                    continue;
                }
                // Say a choice opens at item 0, "b" sets 1 and "a" sets 0. Alone, "a" shows
                // nothing; after "b" the choice stands at 0 instead of b's 1, so "a" is told as
                // setting 0. A key that does nothing leaves b's 1 and stays silent.
                const Effect both = keys.effectOf({other, key});
                if (both.handled && both.values[i] != otherEffect.values[i]) {
                    effect.controls[i] = "sets it to " + both.values[i];
                }
            }
        }
    }
}

// A key that changes a choice and, with it, a number tells the choice's change: the
// number is the value that goes with the new item (SetQuorbel's "a" shows the length of
// 1stSet or Recent), not a value to read off the tool's own mesh. A choice that a second
// press brings back is switched between the two items.
void tellLinkedChanges(const KeyProbe &keys, std::vector<std::pair<std::uint16_t, Effect>> &effects) {
    const std::vector<PanelControlInfo> &controls = keys.info.controls;
    for (auto &[key, effect] : effects) {
        for (std::size_t c = 0; c < controls.size(); ++c) {
            if (!controls[c].item || !effect.controls[c].starts_with("sets")) {
                continue;
            }
            const std::string opening = itemText(controls[c], *controls[c].item);
            // From item 0, a key that goes to 1 and at the second press back to 0 is a switch; one
            // that goes on to 2 is not. The first test leaves out keys told by retrySilentKeys,
            // whose own value is still the opening one. If the second press is not handled its
            // value is "", which never equals an item's text.
            if (effect.values[c] != opening && keys.effectOf({key, key}).values[c] == opening) {
                effect.controls[c] = "switches it between " + opening + " and " + effect.values[c];
            }
            // Rewrites each number the same key set. The new text still begins with "sets", so
            // when a key sets two choices, the later one is the one named.
            for (std::size_t n = 0; n < controls.size(); ++n) {
                if (controls[n].value && effect.controls[n].starts_with("sets")) {
                    effect.controls[n] = "sets it to the value of #" + std::to_string(controls[c].number) + " \"" +
                                         controls[c].name + "\"'s new item";
                }
            }
        }
    }
}

// A key is listed under each control it affects. One that closes the panel is listed for the panel
// as well, even if it also changed a control; one that was handled without either is listed for
// the panel alone.
void tellKeys(PanelInfo &info, const std::vector<std::pair<std::uint16_t, Effect>> &effects) {
    for (const auto &[key, effect] : effects) {
        bool told = false;
        for (std::size_t i = 0; i < info.controls.size(); ++i) {
            if (!effect.controls[i].empty()) {
                info.controls[i].keys.push_back({keyName(key), effect.controls[i]});
                told = true;
            }
        }
        if (effect.closed) {
            info.keys.push_back({keyName(key), "closes the panel, accepted"});
        } else if (!told) {
            info.keys.push_back({keyName(key), "handled, changing no control"});
        }
    }
}

}  // namespace

// Without `keys` the command is run once. With it, there is one more run for each key tried, and
// further runs of two keys for those that need them. Empty when the command shows no panel.
std::optional<PanelInfo> discoverPanel(const standin::LoadedModule &module, const std::string &command, bool keys) {
    checkCommandKnown(module, command);
    Probe opened;
    probe(opened, module, command, {{standin::PanelAction::Kind::Cancel, 0, {}, {}}});
    if (opened.panel == nullptr) {
        return std::nullopt;
    }
    PanelInfo info = openedPanel(command, *opened.panel);
    if (!keys) {
        return info;
    }
    KeyProbe probes{module, command, info, {}};
    // The run that only cancelled is the baseline, so activations that come with opening or
    // cancelling are not put down to a key.
    for (const auto &control : opened.panel->controls) {
        probes.activationsAtOpen.push_back(control->activations);
    }
    std::vector<std::pair<std::uint16_t, Effect>> effects;
    for (const std::uint16_t key : probeKeys()) {
        Effect effect = probes.effectOf({key});
        if (effect.handled) {
            effects.emplace_back(key, std::move(effect));
        }
    }
    // The order counts: the retry fills in "sets" texts that the next step looks for, and that
    // step may reword them to "switches", which the retry would no longer recognise. tellKeys
    // comes last, as it copies the finished texts into `info`, which the probes refer to.
    retrySilentKeys(probes, effects);
    tellLinkedChanges(probes, effects);
    tellKeys(info, effects);
    return info;
}

// Checks the script's controls and items against the panel before the real run, and rewrites each
// control to the host's numbering. The parser's errors come first, and an empty script passes even
// for a command without a panel.
std::vector<standin::PanelAction> resolvePanelScript(const std::string &script, const std::string &command,
                                                     const std::optional<PanelInfo> &panel) {
    std::vector<standin::PanelAction> actions;
    try {
        actions = standin::parsePanelScript(script);
    } catch (const std::invalid_argument &error) {
        throw InputError(Input::Panel, error.what());
    }
    if (actions.empty()) {
        return actions;
    }
    if (!panel) {
        throw InputError(Input::Panel, command + " shows no panel");
    }
    for (standin::PanelAction &action : actions) {
        // Only these two kinds name a control; keys and cancels go through as they are.
        if (action.kind != standin::PanelAction::Kind::Set && action.kind != standin::PanelAction::Kind::Press) {
            continue;
        }
        const PanelControlInfo *control = findControl(*panel, action.control);
        if (control == nullptr) {
            throw InputError(Input::Panel, command + "'s panel has no control " + text::quoted(action.control) +
                                               " (its controls: " + controlList(*panel) + ")");
        }
        const std::string shown =
            command + "'s control #" + std::to_string(control->number) + " \"" + control->name + "\"";
        if (action.kind == standin::PanelAction::Kind::Set) {
            if (control->type == "ButtonControl") {
                throw InputError(Input::Panel, shown + " is a button: press it (press:" + control->name + ")");
            }
            // For a control with items, the value may be an item's exact text or its index from 0:
            // with three items "2" passes and "3" does not. The value is only checked and goes on
            // as written. A control without items gets no check of its value here.
            if (!control->items.empty()) {
                const std::string &value = action.value;
                bool known = std::find(control->items.begin(), control->items.end(), value) != control->items.end();
                if (!known && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
                    // The length is tested first, so that std::stoul never meets a number too long
                    // for it.
                    known = value.size() < 6 && std::stoul(value) < control->items.size();
                }
                if (!known) {
                    std::string message = shown;
                    message.append(" has no item ").append(text::quoted(value)).append(" (its items: ");
                    throw InputError(Input::Panel, message.append(itemList(*control)).append(")"));
                }
            }
        }
        // The stand-in host counts its "#N" from 1. Appended: GCC 12 takes "#" + text
        // for an overlapping copy (-Wrestrict).
        std::string place = "#";
        // Control 0 becomes "#1". Names are replaced too, as one made from a type's word is known
        // only to this code and not to the host.
        place += std::to_string(control->number + 1);
        action.control = std::move(place);
    }
    return actions;
}

std::string describePanel(const PanelInfo &panel) {
    std::ostringstream text;
    text << panel.command << ": panel \"" << panel.title << "\", " << panel.controls.size() << " controls\n";
    for (const PanelControlInfo &control : panel.controls) {
        text << "  #" << control.number << " \"" << control.name << "\"";
        // The two differ only where openedPanel put the type's word in place of an empty label.
        if (control.label != control.name) {
            text << " (no label)";
        }
        text << ": " << control.type;
        if (control.item) {
            text << ", initially " << itemText(control, *control.item);
        } else if (control.value) {
            // The value is in degrees already; only the unit is added.
            text << ", initially " << numberText(*control.value) << (control.type == "AngleControl" ? " degrees" : "");
        }
        text << '\n';
        if (!control.items.empty()) {
            text << "      items: " << itemList(control) << '\n';
        }
        for (const PanelKey &key : control.keys) {
            text << "      key " << key.key << ": " << key.effect << '\n';
        }
    }
    for (const PanelKey &key : panel.keys) {
        text << "  key " << key.key << ": " << key.effect << '\n';
    }
    return text.str();
}

namespace {

void keysJson(JsonWriter::Object &owner, const std::vector<PanelKey> &keys) {
    JsonWriter::Array list = owner.array("keys");
    for (const PanelKey &key : keys) {
        list.object().field("key", key.key).field("effect", key.effect);
    }
}

void controlJson(JsonWriter::Array &controls, const PanelControlInfo &control) {
    JsonWriter::Object item = controls.object();
    item.field("number", control.number).field("name", control.name).field("label", control.label);
    item.field("type", control.type).field("items", control.items);
    // "initial" is an item's index for a choice and a number for a float or an angle, the latter
    // in degrees; a reader tells them apart by "type".
    if (control.item) {
        item.field("initial", *control.item);
    } else {
        item.field("initial", control.value);
    }
    keysJson(item, control.keys);
}

}  // namespace

std::string panelJson(const std::optional<PanelInfo> &panel, const std::string &command) {
    JsonWriter json;
    {
        // The writer's objects live in a block of their own, so they are destroyed before
        // document() is called below. In the same way the array of controls ends before the
        // panel's "keys" are begun.
        JsonWriter::Object out = json.object();
        out.field("schema", kJsonSchema).field("command", command);
        // A command without a panel still gives a whole document, with "panel" null; its name
        // therefore comes as a parameter and not from the panel.
        if (!panel) {
            out.field("panel", nullptr);
        } else {
            JsonWriter::Object shown = out.object("panel");
            shown.field("title", panel->title);
            {
                JsonWriter::Array controls = shown.array("controls");
                for (const PanelControlInfo &control : panel->controls) {
                    controlJson(controls, control);
                }
            }
            keysJson(shown, panel->keys);
        }
    }
    return json.document();
}

}  // namespace quorbel::cli
