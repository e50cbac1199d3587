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

}  // namespace

// In the order the host lists the commands.
const QbServerRecord kServerRecords[] = {
    {kCommandClass, "SetQuorbel", activateSetQuorbel, kPointEditingTags},
    {kCommandClass, "SetRightAngle", activateSetRightAngle, kPointEditingTags},
    {kCommandClass, "SetVecByEllipseAngle", activateSetVecByEllipseAngle, kPointEditingTags},
    {kCommandClass, "SetDivAngle", activateSetDivAngle, kPointEditingTags},
    {kCommandClass, "GetLength", activateGetLength, kMeasuringTags},
    {kCommandClass, "GetAngle", activateGetAngle, kMeasuringTags},
    {kCommandClass, "MovPntCrvInterpPos", activateMovPntCrvInterpPos, kPointEditingTags},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace quorbel
