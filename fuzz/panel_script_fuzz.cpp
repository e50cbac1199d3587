// The scripted user's panel actions: any text is parsed or refused with
// std::invalid_argument, and a parsed script written out again parses to the same actions.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "standin/panels.h"

namespace {

using quorbel::fuzz::require;
using quorbel::standin::PanelAction;

// The script text of an action, in the forms parsePanelScript documents.
std::string scriptOf(const PanelAction &action) {
    switch (action.kind) {
    // Two digits at least: a single digit is the character, not the code.
    case PanelAction::Kind::Key: return "key:0" + std::to_string(action.key);
    case PanelAction::Kind::Set: return "set:" + action.control + "=" + action.value;
    case PanelAction::Kind::Press: return "press:" + action.control;
    case PanelAction::Kind::Cancel: return "cancel";
    }
    return {};
}

bool sameActions(const std::vector<PanelAction> &a, const std::vector<PanelAction> &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].key != b[i].key || a[i].control != b[i].control ||
            a[i].value != b[i].value) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char *>(data), size);
    std::vector<PanelAction> actions;
    try {
        actions = quorbel::standin::parsePanelScript(script);
    } catch (const std::invalid_argument &) {
        return 0;
    }
    for (const PanelAction &action : actions) {
        const bool named = action.kind == PanelAction::Kind::Key || action.kind == PanelAction::Kind::Cancel ||
                           !action.control.empty();
        require(named, "set and press actions name a control");
    }
    std::string again;
    for (const PanelAction &action : actions) {
        again += scriptOf(action) + ";";
    }
    require(sameActions(quorbel::standin::parsePanelScript(again), actions),
            "a parsed script written out parses to the same actions");
    return 0;
}
