// The invariants the validator holds every command to, checked over the stand-in
// host's record of a case run four times: twice, then twice more after a reload.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/host.h"
#include "standin/module.h"
#include "validator/cases.h"

namespace quorbel::validator {

enum class Check : std::uint8_t {
    Results,      // the activation's result
    Edits,        // edits begun, ended once, nothing outside them
    Moves,        // what moves and where to
    Services,     // look-ups, and a run with a service withdrawn
    Panels,       // panels and controls, and the remembered settings
    Reporting,    // the clipboard, the messages, global memory
    Determinism,  // the same case gives the same calls
    Robustness,   // the case ran to its end: no crash, no hang
};
inline constexpr std::size_t kCheckCount = 8;
inline constexpr std::array<Check, kCheckCount> kChecks = {
    Check::Results, Check::Edits,     Check::Moves,       Check::Services,
    Check::Panels,  Check::Reporting, Check::Determinism, Check::Robustness,
};
const char *checkName(Check check);

// What the validator knows of a command beyond its record: the services without which
// it must return 2, whether it only measures, whether it shows an option panel.
struct CommandTraits {
    std::vector<standin::Service> needs;
    bool measuring = false;
    bool panel = false;
};
CommandTraits traitsOf(std::string_view command);

struct Finding {
    Check check;
    std::string text;
};

struct Verdict {
    std::vector<Finding> findings;
    // The checks this case gave something to check; Robustness always.
    std::array<bool, kCheckCount> exercised{};
};

// A pointer the module handed the host in a run (a panel's handlers and user data, a
// control's event and user data), as PointerNames names it.
struct HandedPointer {
    std::string what;  // e.g. "control #2 of \"Quorbel\": event"
    std::string name;
};

// What the panels of the host's last run of `module` hold of the module's pointers.
std::vector<HandedPointer> handedPointers(const standin::Host &host, const standin::LoadedModule &module);

// What the determinism check compares of one run: what a rerun of the same case must
// repeat bit for bit, with the module's pointers by name rather than by address.
struct Trace {
    int result = 0;
    std::vector<standin::Call> calls;
    std::vector<standin::Message> messages;
    std::vector<standin::Position> after;
    std::optional<std::string> clipboard;
    std::vector<HandedPointer> handed;
};

// How `now` differs from `then` ("at call 3 (pntMove then, pntMove now)", "in its
// result"), or std::nullopt when it does not.
std::optional<std::string> traceDifference(const Trace &then, const Trace &now);

// Runs the case four times on `module` (reloading it from `path` halfway, so that the
// remembered settings start again) and checks every invariant. `module` is the loaded
// module after the reload.
Verdict runCase(std::unique_ptr<standin::LoadedModule> &module, const std::filesystem::path &path, const Case &c);

// The verdict as text that crosses a pipe, and back.
std::string encodeVerdict(const Verdict &verdict);
std::optional<Verdict> decodeVerdict(std::string_view text);

}  // namespace quorbel::validator
