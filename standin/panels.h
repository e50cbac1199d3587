// The stand-in host's panel system: it keeps every panel and control a module builds,
// answers their get and set, and plays a scripted user while a panel is open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/host_api.h"

namespace quorbel::standin {

struct Call;

// One action of the scripted user.
struct PanelAction {
    enum class Kind {
        Key,     // the panel's key handler gets `key`
        Set,     // `control` is set to `value` as the user would, then its event fires
        Press,   // `control`'s event fires, as a button press
        Cancel,  // the panel closes, not accepted
    };
    Kind kind;
    std::uint16_t key = 0;
    // The control's label, or "#N" for the N-th control of the panel, counted from 1.
    std::string control;
    // A choice's item text or index from 0, a float field's number, an angle in degrees.
    std::string value;
};

// Parses "ACTION;ACTION;...": "key:C" (a single character, "Tab", "Enter", "Return" for
// the host's own Return code, or a decimal code of two or more digits), "set:LABEL=VALUE", "press:LABEL", "cancel".
// Empty actions are skipped. Throws std::invalid_argument naming the action at fault.
std::vector<PanelAction> parsePanelScript(std::string_view script);

struct ControlRecord {
    std::string typeName;  // as passed to addControl
    std::int32_t typeCode = 0;
    std::string label;
    std::vector<std::string> items;  // a choice's item texts
    std::int32_t buttonWidth = 0;
    std::int32_t buttonHeight = 0;
    std::int32_t angleWidth = 0;
    std::int32_t angleMinimum = 0;  // degrees
    std::int32_t angleMaximum = 0;
    std::optional<int> left, top, width;
    // The value (tag 4): an index for choices and buttons, else a double (radians for
    // angles). Holds the last value set, by the module or by the scripted user.
    int integer = 0;
    double number = 0;
    void *userData = nullptr;
    QbControlEventFunc event = nullptr;
    int activations = 0;  // tag 21 sets: the field took the keyboard focus
    // The value as the panel opened, before the user touched it: what the module set.
    int integerAtOpen = 0;
    double numberAtOpen = 0;

    bool holdsNumber() const { return typeCode == QB_CONTROL_FLOAT || typeCode == QB_CONTROL_ANGLE; }

    QbControl control{};  // what the module holds; control.host is this record
    struct PanelRecord *panel = nullptr;
};

struct PanelRecord {
    std::string title;
    std::vector<std::unique_ptr<ControlRecord>> controls;
    std::optional<int> left, top, width, height;
    QbPanelOpenFunc openFunc = nullptr;
    QbPanelKeyFunc keyFunc = nullptr;
    void *userData = nullptr;
    int opens = 0;
    int openFlags = 0;
    std::optional<int> openResult;
    bool closed = false;  // close was called while open
    bool destroyed = false;
    // Keys the scripted user pressed and whether the key handler handled each.
    std::vector<std::pair<std::uint16_t, int>> keys;

    // Null when no control has that label ("#N": the N-th).
    ControlRecord *find(std::string_view control) const;
};

class PanelSystem {
  public:
    using FaultSink = std::function<void(std::string)>;

    PanelSystem(std::vector<Call> &calls, FaultSink fault);
    PanelSystem(const PanelSystem &) = delete;
    PanelSystem &operator=(const PanelSystem &) = delete;

    // The services record handed to the module.
    QbPanelServices *services() { return &services_; }

    void setScript(std::vector<PanelAction> script) { script_ = std::move(script); }
    void setCreateFails(bool fails) { createFails_ = fails; }

    // Called by the host around each activation: makes this the panel system that the
    // services reach, and after it reports panels left undestroyed.
    void beginRun();
    void endRun();

    // The panels of the current or last run, in creation order.
    const std::vector<std::unique_ptr<PanelRecord>> &panels() const { return panels_; }

    // Why the script did not fit the last run's panel (an unknown control, a value the
    // control cannot take); empty when it fitted.
    const std::string &scriptError() const { return scriptError_; }

  private:
    friend struct PanelThunks;

    void fault(std::string text) { fault_(std::move(text)); }
    void checkServicesIntact();
    static void fillServices(QbPanelServices &services, bool traps);
    void setTraps(bool traps);
    bool usable(const PanelRecord *panel, const char *operation);
    int play(PanelRecord &panel);
    void setByUser(ControlRecord &control, const std::string &value);

    std::vector<Call> &calls_;
    FaultSink fault_;
    QbPanelServices services_{};
    std::vector<PanelAction> script_;
    bool createFails_ = false;
    std::vector<std::unique_ptr<PanelRecord>> panels_;
    // The previous run's panels, kept one run longer with their controls' entries made
    // traps, so that a control kept past its run is caught rather than reaching freed
    // memory.
    std::vector<std::unique_ptr<PanelRecord>> retired_;
    std::string scriptError_;
};

}  // namespace quorbel::standin
