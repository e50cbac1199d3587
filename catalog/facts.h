// What each command is, in the one table that the module's registry, its commands'
// starts, the validator and the benchmarks read. Plain constant data over the standard
// library alone, so that any of them may include it without the host layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorbel {

// The commands, in the order the host lists them: an index into kCommands.
enum class CommandId : std::uint8_t {
    SetQuorbel,
    SetRightAngle,
    SetVecByEllipseAngle,
    SetDivAngle,
    GetLength,
    GetAngle,
    MovPntCrvInterpPos,
};

struct CommandFacts {
    CommandId id;
    const char *name;  // as the host lists and runs it
    // Changes nothing and reports a value, measured by the selection mode: it needs the
    // state query as well as the messages, and no enable condition.
    bool measuring;
    bool panel;          // shows an option panel
    bool showsMessages;  // one that shows none never looks them up
    // The fewest selected points it works on (in points mode, for a measuring command),
    // and what info shows when fewer are selected or delivered: null when that refusal
    // is silent.
    int minimum;
    const char *tooFew;
    const char *noMemory;  // shown by error when the records cannot be had; null: silent
    int minimumEdges;      // the fewest selected edges, in edges mode; 0 with no edges mode
    // Reads the command argument, in polygons mode alone: GetLength's curve samples per
    // span. The others never read it.
    bool readsArgument = false;
};

inline constexpr std::array<CommandFacts, 7> kCommands = {{
    {.id = CommandId::SetQuorbel,
     .name = "SetQuorbel",
     .measuring = false,
     .panel = true,
     .showsMessages = true,
     .minimum = 2,
     .tooFew = "need 2 or more",
     .noMemory = "err",
     .minimumEdges = 0},
    {.id = CommandId::SetRightAngle,
     .name = "SetRightAngle",
     .measuring = false,
     .panel = true,
     .showsMessages = true,
     .minimum = 3,
     .tooFew = "need 3 or more",
     .noMemory = "err",
     .minimumEdges = 0},
    {.id = CommandId::SetVecByEllipseAngle,
     .name = "SetVecByEllipseAngle",
     .measuring = false,
     .panel = true,
     .showsMessages = true,
     .minimum = 4,
     .tooFew = "need 4 or more",
     .noMemory = "err",
     .minimumEdges = 0},
    {.id = CommandId::SetDivAngle,
     .name = "SetDivAngle",
     .measuring = false,
     .panel = false,
     .showsMessages = true,
     .minimum = 4,
     .tooFew = "need 4 or more",
     .noMemory = "err",
     .minimumEdges = 0},
    {.id = CommandId::GetLength,
     .name = "GetLength",
     .measuring = true,
     .panel = false,
     .showsMessages = true,
     .minimum = 2,
     .tooFew = "need 2 pnts or more",
     .noMemory = "err",
     .minimumEdges = 1,
     .readsArgument = true},
    {.id = CommandId::GetAngle,
     .name = "GetAngle",
     .measuring = true,
     .panel = false,
     .showsMessages = true,
     .minimum = 3,
     .tooFew = nullptr,
     .noMemory = nullptr,
     .minimumEdges = 2},
    // The four control points of its span, and at least one point to move.
    {.id = CommandId::MovPntCrvInterpPos,
     .name = "MovPntCrvInterpPos",
     .measuring = false,
     .panel = false,
     .showsMessages = false,
     .minimum = 5,
     .tooFew = nullptr,
     .noMemory = nullptr,
     .minimumEdges = 0},
}};

inline constexpr std::size_t kCommandCount = kCommands.size();

constexpr const CommandFacts &factsOf(CommandId id) { return kCommands[static_cast<std::size_t>(id)]; }

// The command of that name; null for a name that is none of ours.
constexpr const CommandFacts *findCommand(std::string_view name) {
    for (const CommandFacts &facts : kCommands) {
        if (name == facts.name) {
            return &facts;
        }
    }
    return nullptr;
}

namespace command_facts_detail {
constexpr bool inIdOrder() {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        if (static_cast<std::size_t>(kCommands[i].id) != i) {
            return false;
        }
    }
    return true;
}
}  // namespace command_facts_detail
static_assert(command_facts_detail::inIdOrder(), "factsOf indexes kCommands by id");

}  // namespace quorbel
