// SetRightAngle: square the corners of point triples, or align later points with the
// first corner's plane or normal, in the mode chosen in the panel.
#include <array>
#include <cstdint>
#include <cstdio>

#include "catalog/messages.h"
#include "catalog/panels.h"
#include "commands/commands.h"
#include "geometry/right_angle.h"
#include "geometry/selected_point.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/panel.h"
#include "host/point_command.h"

namespace quorbel {

namespace {

constexpr const CommandFacts &kFacts = factsOf(CommandId::SetRightAngle);
constexpr const char *kTooFewForCorner = messages::set_right_angle::kTooFewForCorner;

namespace texts = panels::set_right_angle;
static_assert(texts::kModeCount == kRightAngleModeCount, "one item for each mode");

// What the panel remembers while the module stays loaded: set when it is loaded, so a
// reload starts afresh, and changed only when the panel is accepted.
struct Remembered {
    double angle = texts::kInitialAngle;  // radians
    int mode = texts::kInitialMode;
};
Remembered gRemembered;

struct PanelWork {
    QbControl *mode;
    QbControl *angle;
    PanelPosition position;
};

int onKey(PanelWork &work, std::uint16_t key) {
    if (key == QB_KEY_TAB) {
        // Only "nearCB" sends the focus to the angle field.
        if (controlInt(work.mode, QB_CONTROL_VALUE) == 0) {
            activateControl(work.angle);
        }
        return 1;
    }
    if (key >= '1' && key < '1' + kRightAngleModeCount) {
        setControlInt(work.mode, QB_CONTROL_VALUE, key - '1');
        return 1;
    }
    return 0;
}

// On acceptance the mode and the negated angle field become the run's and the
// remembered ones: the field opens next time showing the negation of what it held.
int runOptionPanel(QbGlobalLookup global, int &r_mode, double &r_phi) {
    PanelWork work{};
    const auto build = [&](QbPanelServices &services, QbPanel panel) {
        const QbControlDescription modes = choiceDescription(texts::kModeItems);
        const QbControlDescription angle = angleDescription();
        work.mode = services.addControl(panel, "ChoiceControl", &modes, texts::kModeLabel);
        work.angle = services.addControl(panel, "AngleControl", &angle, texts::kAngleLabel);
        setControlInt(work.mode, QB_CONTROL_VALUE, gRemembered.mode);
        setControlFloat(work.angle, QB_CONTROL_VALUE, gRemembered.angle);
    };
    const auto accept = [&] {
        r_mode = controlInt(work.mode, QB_CONTROL_VALUE);
        gRemembered.mode = r_mode;
        r_phi = rotCBTurn(controlFloat(work.angle, QB_CONTROL_VALUE));
        gRemembered.angle = r_phi;
    };
    return runPanel(global, texts::kTitle, work, panelKeys<PanelWork, onKey>, build, accept);
}

}  // namespace

int activateSetRightAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    PointCommand<SelectedPoint> command(global, context, kFacts);
    int modeIndex = 0;
    double phi = 0.0;
    if (!command.begin() || !command.panelAccepted(runOptionPanel(global, modeIndex, phi))) {
        return command.result();
    }
    // A mode index that names no mode moves nothing.
    RightAngleMode mode{};
    if (!rightAngleModeAt(mode, modeIndex)) {
        return command.refuseSilently();
    }
    // The corner modes need a point after the first corner: counted before the scan, and
    // delivered by it.
    if (tooFewForCorner(mode, command.counted())) {
        return command.refuse(kTooFewForCorner);
    }
    if (!command.gather()) {
        return command.result();
    }
    // Computed once into the records and checked before the first move, so that the edit
    // is never left half done.
    SelectedPoint *points = command.records();
    const int count = command.count();
    switch (squarePoints(mode, points, count, phi)) {
    case RightAngleResult::Placed: break;
    case RightAngleResult::TooFewForCorner: return command.refuse(kTooFewForCorner);
    case RightAngleResult::OutOfRange: return command.refuse(kOutOfRange);
    }
    forEachSquaredPoint(
        mode, count, [&](int point) { command.edit().move(hostPointId(points[point].id), positionOf(points[point])); });
    if (mode == RightAngleMode::RotCB) {
        char text[32];
        static_cast<void>(
            std::snprintf(text, sizeof text, messages::set_right_angle::kRotatedFormat, phi * kDegreesPerRadian));
        command.messages().info(text, nullptr);
    }
    command.edit().keep();
    return QB_RESULT_OK;
}

}  // namespace quorbel
