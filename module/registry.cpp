#include "module/registry.h"

#include "commands/commands.h"

namespace quorbel {

namespace {

// One class-name text for every record, one tag list per kind of command.
constexpr const char *kCommandClass = QB_CLASS_COMMAND_SEQUENCE;

// "spnt": enabled while points are selected; "Zindeltools": the group the commands are
// filed under.
constexpr QbTagEntry kPointEditingTags[] = {
    {"spnt", QB_TAG_ENABLE, 0},
    {"Zindeltools", QB_TAG_GROUP, 0},
    {nullptr, 0, 0},
};

// The measuring commands change nothing, so they need no enable condition.
constexpr QbTagEntry kMeasuringTags[] = {
    {"Zindeltools", QB_TAG_GROUP, 0},
    {nullptr, 0, 0},
};

// Every command has a case, so a command added to the table without its activation
// does not build.
constexpr QbActivation activationOf(CommandId id) {
    switch (id) {
    case CommandId::SetQuorbel: return activateSetQuorbel;
    case CommandId::SetRightAngle: return activateSetRightAngle;
    case CommandId::SetVecByEllipseAngle: return activateSetVecByEllipseAngle;
    case CommandId::SetDivAngle: return activateSetDivAngle;
    case CommandId::GetLength: return activateGetLength;
    case CommandId::GetAngle: return activateGetAngle;
    case CommandId::MovPntCrvInterpPos: return activateMovPntCrvInterpPos;
    }
    return nullptr;
}

constexpr std::array<QbServerRecord, kCommandCount + 1> serverRecords() {
    std::array<QbServerRecord, kCommandCount + 1> records{};
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const CommandFacts &command = kCommands[i];
        records[i] = {kCommandClass, command.name, activationOf(command.id),
                      command.measuring ? kMeasuringTags : kPointEditingTags};
    }
    return records;
}

}  // namespace

// Made while the module is compiled, so that it is constant data as the host needs.
constinit const std::array<QbServerRecord, kCommandCount + 1> kServerRecords = serverRecords();

}  // namespace quorbel
