// The values the option panels remember: module-wide, set when the module is loaded,
// changed only when a panel is accepted, never saved, lost when the module is unloaded.
#pragma once

namespace quorbel {

struct RememberedSettings {
    double quorbelLength = 0.01;               // metres
    int quorbelInitialChoice = 1;              // 0 "1stSet", 1 "Recent"
    double rightAngleAngle = 0.0;              // radians
    int rightAngleMode = 0;                    // index into the mode list
    double ellipseAngle = 0.7853981633974483;  // radians: 45 degrees
};

// One record for the module; activations run one at a time, so it needs no lock.
RememberedSettings &rememberedSettings();

}  // namespace quorbel
