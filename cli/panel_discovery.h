// quorbel-host panel's work: a command's option panel found by running it and
// cancelling, and --panel scripts checked against it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/host.h"
#include "standin/module.h"

namespace quorbel::cli {

// A control of a command's panel as it opens, and the keys that act on it.
struct PanelKey {
    std::string key;     // "d", "1", "Tab", "Enter", "Return"
    std::string effect;  // "closes the panel, accepted", "sets it to 2 \"extCA\""
};
struct PanelControlInfo {
    int number = 0;
    std::string name;  // what --panel calls it
    std::string label;
    std::string type;
    std::vector<std::string> items;
    std::optional<double> value;  // a float field's number, an angle in degrees
    std::optional<int> item;      // a choice's item index
    std::vector<PanelKey> keys;
};
struct PanelInfo {
    std::string command;
    std::string title;
    std::vector<PanelControlInfo> controls;
    std::vector<PanelKey> keys;  // the keys that act on the panel as a whole
};

// The panel a command shows, found by running it on a small mesh of its own and
// cancelling; std::nullopt when it shows none. With `keys`, every key is tried in a run
// of its own to find what it does. Throws UsageError for a command the module lacks.
std::optional<PanelInfo> discoverPanel(const standin::LoadedModule &module, const std::string &command, bool keys);
// The --panel script in the stand-in host's terms, checked against the panel: a control
// not in it, or an item not in a choice, is a UsageError that lists the ones there are.
std::vector<standin::PanelAction> resolvePanelScript(const std::string &script, const std::string &command,
                                                     const std::optional<PanelInfo> &panel);
std::string describePanel(const PanelInfo &panel);
std::string panelJson(const std::optional<PanelInfo> &panel, const std::string &command);

}  // namespace quorbel::cli
